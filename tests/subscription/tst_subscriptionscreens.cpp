/*
 * Loads small QML documents into one offscreen scene, saves pictures of them and checks what the
 * items show and what they do to the controller. A test first prepares the service and the
 * controller through the fixture, then loads its document, and then waits: settleUntil() for the
 * scene to settle, until() for steps that need the fake clock. Fixture, engine and scene last for
 * the whole run, while the document and the message collector are renewed around each test. Most
 * tests also fail on any QML message collected on the way.
 */
#include "look/toast.h"
#include "peers/pairingpeer.h"
#include "peers/qmlshots.h"
#include "platform/systemshare.h"
#include "subscription/qrcode.h"
#include "subscription/qrscanner.h"
#include "subscription/sharing.h"
#include "subscription/subscriptionfixture.h"
#include "subscription/subscriptiontext.h"

#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

namespace {

// 2^30 bytes. The 64-bit type matters: products such as 50 * kGiB are far beyond a 32-bit int.
constexpr qint64 kGiB = 1073741824;

// Wraps the body in a root item whose controller property is filled by load() from
// withController(). Bodies refer to it as root.controller; without the properties it stays
// undefined.
QByteArray scene(const QByteArray& body)
{
    return "import QtQuick\nimport Vorn.Look\nimport Vorn.Subscription\nItem {\n    id: root\n"
           "    property var controller\n"
        + body + "\n}\n";
}

// Builds the header that carries the account's traffic and expiry. A nullopt leaves its field out
// altogether, which is how an unlimited account is played: usage(3 * kGiB / 2, nullopt, nullopt)
// gives "upload=0; download=1610612736".
HttpHeaders usage(qint64 used, std::optional<qint64> total, std::optional<qint64> expire)
{
    QByteArray value = "upload=0; download=" + QByteArray::number(used);
    if (total)
        value += "; total=" + QByteArray::number(*total);
    if (expire)
        value += "; expire=" + QByteArray::number(*expire);
    return { { "subscription-userinfo", value } };
}

// The request object behind an open sheet. Closing it with a value stands for the user's choice in
// the sheet; a null sheet gives null.
QObject* requestOf(QQuickItem* sheet)
{
    return sheet ? sheet->property("sheet").value<QObject*>() : nullptr;
}

} // namespace

// The subscription screens rendered offscreen in their states, and the
// three ways in (link, QR image, pairing) run through the real sheets.
class TestSubscriptionScreens : public QObject {
    Q_OBJECT

    std::unique_ptr<SubscriptionFixture> m_fx;
    std::unique_ptr<QQmlEngine> m_engine;
    // Declared after the engine it renders with, so it is destroyed before it.
    std::unique_ptr<ShotScene> m_scene;
    // Collects the QML messages of the running test only; init() makes a new one.
    std::unique_ptr<QmlMessages> m_messages;
    // Holds the QR picture and the share folder, and is deleted with the test object.
    QTemporaryDir m_dir;

    // Takes the controller the fixture has at this moment, so call it after make() or
    // subscribed().
    QVariantMap withController()
    {
        return { { QStringLiteral("controller"), QVariant::fromValue(&m_fx->controller()) } };
    }
    // The shared scene crashes on a document with errors: check it first.
    QQuickItem* load(const QByteArray& body, QSize size, const QVariantMap& properties = {})
    {
        // Compiled with the engine the scene uses, so the same imports resolve. On errors the text
        // goes to the log and the caller gets null, which its QVERIFY turns into a failure.
        QQmlComponent check(m_engine.get());
        check.setData(body, QUrl(QStringLiteral("qrc:/shot.qml")));
        if (!check.isReady()) {
            qWarning().noquote() << check.errorString();
            return nullptr;
        }
        return m_scene->load(body, size, properties);
    }
    // Starts at the window's content item, above the loaded root, so sheets placed elsewhere in
    // the window are found too.
    QQuickItem* find(const QString& name) { return findItem(m_scene->window()->contentItem(), name); }
    // The expiry field is in whole seconds. It is taken from the fake clock, which
    // SubscriptionText is also given, so "in 40 minutes" means the same to both.
    qint64 nowSeconds() const { return m_fx->clock().nowMs() / 1000; }
    // A failed check returns only from this helper: the test is marked as failed, but its
    // remaining lines still run.
    void noWarnings()
    {
        const QStringList lines = m_messages->take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }
    bool until(const std::function<bool()>& condition, Millis limit = 30s)
    {
        return m_fx->advanceUntil(condition, limit, 50ms);
    }
    AppController& subscribedWith(const HttpHeaders& headers)
    {
        return m_fx->subscribed(
            { QStringLiteral("Германия"), QStringLiteral("Нидерланды"), QStringLiteral("Финляндия") }, headers);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // No camera is wanted: the scanner reads pictures without asking the media backend for devices.
        qputenv("VORN_QR_SOURCE", "image");
        // Made after the variable above is set, so that whatever reads it later finds it in place.
        m_fx = std::make_unique<SubscriptionFixture>();
        QVERIFY2(m_fx->ready(), qPrintable(m_fx->problem()));
        m_engine = std::make_unique<QQmlEngine>();
        prepareQmlEngine(*m_engine);
        // The singletons exist once their modules are imported.
        QQmlComponent imports(m_engine.get());
        imports.setData("import QtQuick\nimport Vorn.Look\nimport Vorn.Subscription\nQtObject {}", QUrl());
        // The object is only needed to trigger the imports and is dropped at the end of the
        // function; the singletons belong to the engine and stay.
        std::unique_ptr<QObject> importer(imports.create());
        QVERIFY(importer);
        SubscriptionText::of(*m_engine)->setClock(&m_fx->clock());
        // Keeps the shared picture inside the temporary folder.
        ShareService::of(*m_engine)->setDirectory(m_dir.filePath(QStringLiteral("share")));
        m_scene = std::make_unique<ShotScene>(*m_engine, QStringLiteral("subscription"));
    }
    void init()
    {
        m_messages = std::make_unique<QmlMessages>();
        // Undoes the dark row of page(), since the scene is shared.
        m_scene->setDark(false);
    }
    void cleanup()
    {
        // The document goes while the collector still exists, and before the next test makes a
        // controller that the old bindings know nothing about.
        m_scene->clear();
        m_messages.reset();
    }

    void page_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("dark");
        QTest::newRow("empty") << "empty" << false;
        QTest::newRow("unlimited") << "unlimited" << false;
        QTest::newRow("near-expiry") << "near-expiry" << false;
        // The same account as the row above. The picture gets a "-dark" suffix so that it does not
        // replace the light one.
        QTest::newRow("near-expiry-dark") << "near-expiry" << true;
        QTest::newRow("expired") << "expired" << false;
    }
    void page()
    {
        QFETCH(QString, state);
        QFETCH(bool, dark);
        if (state == u"empty") {
            m_fx->make();
        } else if (state == u"unlimited") {
            subscribedWith(usage(3 * kGiB / 2, std::nullopt, std::nullopt));
        } else if (state == u"near-expiry") {
            // 9.5 of 10 GiB used and 40 minutes left. The multiplication comes first because 95 /
            // 10 in integers would drop the half; 95 * kGiB / 10 is exactly 10200547328 bytes.
            HttpHeaders headers = usage(95 * kGiB / 10, 10 * kGiB, nowSeconds() + 40 * 60);
            headers.append(std::pair<QByteArray, QByteArray>("announce", "Скидка 20 % на год до конца недели"));
            subscribedWith(headers);
        } else {
            // Only 2 of 50 GiB are used, so it is the date an hour ago, not the traffic, that
            // makes this account expired.
            subscribedWith(usage(2 * kGiB, 50 * kGiB, nowSeconds() - 3600));
        }
        m_scene->setDark(dark);
        QVERIFY(load(scene("SubscriptionPage { anchors.fill: parent; controller: root.controller }"), QSize(412, 915),
            withController()));
        m_scene->shot(QStringLiteral("page"), state + (dark ? QStringLiteral("-dark") : QString()), 1300);
        noWarnings();
        const bool empty = state == u"empty";
        // With a subscription the tile may be absent or merely hidden; both count as not shown.
        QCOMPARE(find(QStringLiteral("emptyAddTile")) != nullptr && find(QStringLiteral("emptyAddTile"))->isVisible(),
            empty);
        // Without a subscription there is no expiry to check. Both near-expiry rows expect the
        // same badge text, since the theme must not change it.
        if (!empty) {
            QQuickItem* badge = find(QStringLiteral("expiryBadge"));
            QVERIFY(badge);
            const QString expected = state == u"unlimited" ? QStringLiteral("активна")
                : state == u"expired"                      ? QStringLiteral("истекла")
                                                           : QStringLiteral("скоро закончится");
            QCOMPARE(badge->property("text").toString(), expected);
        }
    }

    // "Изменить ссылку": the paste button carries its tooltip, and a saved
    // link is reported in a plain 4 s snack bar, not the toast.
    void changeLinkPasteAndSnackBar()
    {
        subscribedWith(usage(3 * kGiB / 2, std::nullopt, std::nullopt));
        QQuickItem* root = load(scene("SubscriptionPage { anchors.fill: parent; controller: root.controller }"),
            QSize(412, 915), withController());
        QVERIFY(root);
        // Looked up among the root's QObject children, which works while the dialog is closed. The
        // paste button is searched for in the scene only after open(), and may take a moment to
        // appear.
        auto* dialog = root->findChild<QObject*>(QStringLiteral("changeLinkDialog"));
        QVERIFY(dialog);
        QMetaObject::invokeMethod(dialog, "open");
        QQuickItem* paste = nullptr;
        QVERIFY(
            settleUntil(m_scene->window(), [&] { return (paste = find(QStringLiteral("pasteButton"))) != nullptr; }));
        QCOMPARE(paste->property("tooltip").toString(), QStringLiteral("Вставить"));
        m_scene->shot(QStringLiteral("change-link"), QStringLiteral("dialog"), 600);
        // Raises the dialog's report directly. No link is entered or stored here; only the page's
        // reaction to it is tested.
        QMetaObject::invokeMethod(dialog, "saved");
        ToastHost* host = ToastHost::of(*m_engine);
        QVERIFY(host->isShown() && host->isPlain());
        QCOMPARE(host->message(), QStringLiteral("Ссылка подписки изменена"));
        noWarnings();
    }

    void addByLinkThroughTheSheet()
    {
        AppController& controller = m_fx->make();
        // The service must have its answer ready before the link is entered, because the flow
        // fetches the locations from it.
        m_fx->serve({ QStringLiteral("Германия") });
        QVERIFY(load(scene("AddSubscriptionFlow { id: flow; objectName: \"flow\"; anchors.fill: parent; "
                           "controller: root.controller }"),
            QSize(412, 915), withController()));
        QMetaObject::invokeMethod(find(QStringLiteral("flow")), "start");
        QQuickItem* sheet = nullptr;
        QVERIFY(settleUntil(
            m_scene->window(), [&] { return (sheet = find(QStringLiteral("addSubscriptionSheet"))) != nullptr; }));
        m_scene->shot(QStringLiteral("add-sheet"), QStringLiteral("phone"), 600);
        noWarnings();
        // An ordinary text passed to close() is taken as the link, while the marker strings in the
        // tests below lead to the scanner and to the pairing. The spaces around the link play a
        // careless paste.
        QMetaObject::invokeMethod(requestOf(sheet), "close",
            Q_ARG(QVariant, QStringLiteral("  ") + SubscriptionFixture::link() + QStringLiteral(" ")));
        // A location can only come from a fetched subscription, so this waits for the download as
        // well as for the link. The stored link must then be free of the spaces.
        QVERIFY(until([&] { return controller.locationCount() == 1; }));
        QCOMPARE(controller.settings().subscriptionUrl(), std::optional(SubscriptionFixture::link()));
    }

    void addByQrImage()
    {
        // The image stand-in of the camera reads this picture.
        const QString file = m_dir.filePath(QStringLiteral("code.png"));
        // The 320-pixel code is drawn 40 pixels in, which leaves a white margin of 40 on each side
        // of the 400-pixel picture. QR readers need such a margin to find the code.
        QImage image(400, 400, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The block ends the painter before the image is saved.
            QPainter painter(&image);
            painter.translate(40, 40);
            paintPlainQr(painter, 320, encodeQrMatrix(SubscriptionFixture::link()), 0, Qt::black);
        }
        QVERIFY(image.save(file));
        qputenv("VORN_QR_IMAGE", file.toUtf8());
        // Runs on an early return from a failed check too. Otherwise scanner() would find this
        // picture instead of having nothing to read.
        const auto unset = qScopeGuard([] { qunsetenv("VORN_QR_IMAGE"); });

        AppController& controller = m_fx->make();
        m_fx->serve({ QStringLiteral("Германия"), QStringLiteral("Польша") });
        QVERIFY(load(
            scene("AddSubscriptionFlow { objectName: \"flow\"; anchors.fill: parent; controller: root.controller }"),
            QSize(412, 915), withController()));
        QMetaObject::invokeMethod(find(QStringLiteral("flow")), "start");
        QQuickItem* sheet = nullptr;
        QVERIFY(settleUntil(
            m_scene->window(), [&] { return (sheet = find(QStringLiteral("addSubscriptionSheet"))) != nullptr; }));
        QMetaObject::invokeMethod(requestOf(sheet), "close", Q_ARG(QVariant, QStringLiteral("__scan_qr__")));
        // Covers the whole way: the scanner opens, reads the link from the picture, and the flow
        // adds it and loads both locations.
        QVERIFY(until([&] { return controller.locationCount() == 2; }));
        noWarnings();
    }

    void phonePrompt()
    {
        AppController& controller = m_fx->make();
        // The tab property lets the test change the prompt's tabIndex from outside, through the
        // binding.
        QVERIFY(load(scene("property int tab: 0\n Rectangle { anchors.fill: parent; color: Theme.surface }\n"
                           " AddSubscriptionPrompt { objectName: \"prompt\"; anchors.bottom: parent.bottom; "
                           "anchors.bottomMargin: 80; controller: root.controller; tabIndex: root.tab }"),
            QSize(412, 915), withController()));
        QQuickItem* prompt = find(QStringLiteral("prompt"));
        // The prompt appears and leaves by changing its height, so a height above 60 counts as
        // shown and exactly 0 as gone.
        QVERIFY(settleUntil(m_scene->window(), [&] { return prompt->height() > 60; }));
        m_scene->shot(QStringLiteral("prompt"), QStringLiteral("home-tab"), 600);
        noWarnings();
        // Other tabs and a stored link take it away.
        m_scene->root()->setProperty("tab", 1);
        QVERIFY(settleUntil(m_scene->window(), [&] { return prompt->height() == 0; }));
        // Brought back before the link is stored, so that the next collapse can only be caused by
        // the link.
        m_scene->root()->setProperty("tab", 0);
        QVERIFY(settleUntil(m_scene->window(), [&] { return prompt->height() > 60; }));
        controller.settings().setSubscriptionUrl(SubscriptionFixture::link());
        // The link was written straight into the settings; this makes the controller announce a
        // change, so that the bindings look again.
        controller.notify();
        QVERIFY(settleUntil(m_scene->window(), [&] { return prompt->height() == 0; }));
    }

    void scanner()
    {
        m_fx->make();
        // Pictures are the scanner's source in this run and none is set here, so it has to report
        // that it is unavailable.
        QVERIFY(load(scene("QrScannerScreen { anchors.fill: parent }"), QSize(412, 915)));
        m_scene->shot(QStringLiteral("scanner"), QStringLiteral("no-camera"), 300);
        noWarnings();
        QCOMPARE(find(QStringLiteral("scannerError"))->property("text").toString(), QrScannerState::kUnavailableText);
    }

    void pairingStages()
    {
        AppController& controller = m_fx->make();
        PairingPeer& peer = m_fx->standIn().pairing();
        // A start that is never answered holds the panel in its loading stage while the picture is
        // taken.
        peer.startReply(StandInReply::silence());
        QVERIFY(load(scene("TelegramPairingPanel { objectName: \"panel\"; width: parent.width; "
                           "controller: root.controller }\n"
                           " Rectangle { z: -1; anchors.fill: parent; color: Theme.surfaceContainerLow }"),
            QSize(412, 915), withController()));
        m_scene->shot(QStringLiteral("pairing"), QStringLiteral("loading"), 300);
        QVERIFY(!find(QStringLiteral("panel"))->property("tvLayout").toBool());
        noWarnings();
        Q_UNUSED(controller);
    }

    void pairingSheetEndToEnd()
    {
        AppController& controller = m_fx->make();
        // Set up before the confirmation, because the flow loads the subscription as soon as it is
        // handed the link.
        m_fx->serve({ QStringLiteral("Германия") });
        PairingPeer& peer = m_fx->standIn().pairing();
        peer.startWith(QStringLiteral("482913"));
        peer.setStatus(QStringLiteral("pending"));
        QVERIFY(load(
            scene("AddSubscriptionFlow { objectName: \"flow\"; anchors.fill: parent; controller: root.controller }"),
            QSize(412, 915), withController()));
        QMetaObject::invokeMethod(find(QStringLiteral("flow")), "start");
        QQuickItem* sheet = nullptr;
        QVERIFY(settleUntil(
            m_scene->window(), [&] { return (sheet = find(QStringLiteral("addSubscriptionSheet"))) != nullptr; }));
        QMetaObject::invokeMethod(requestOf(sheet), "close", Q_ARG(QVariant, QStringLiteral("__telegram__")));
        QQuickItem* pairing = nullptr;
        // The sheet appears only some time after the choice, and its code later still, so each
        // pass looks the sheet up again and reads the code only once it is there.
        QVERIFY(until([&] {
            pairing = find(QStringLiteral("pairingSheet"));
            return pairing
                && pairing->property("pairingState").value<QObject*>()->property("code").toString()
                == QStringLiteral("482913");
        }));
        m_scene->shot(QStringLiteral("pairing"), QStringLiteral("waiting"), 900);
        peer.setStatus(QStringLiteral("confirmed"), SubscriptionFixture::link());
        // The stage is read as a number through the property: 1 is waiting, 2 success and 3
        // failed. The clock stops once success is seen, so the picture below is taken before the
        // pause that precedes the handover has run out.
        QVERIFY(
            until([&] { return pairing->property("pairingState").value<QObject*>()->property("stage").toInt() == 2; }));
        m_scene->shot(QStringLiteral("pairing"), QStringLiteral("success"), 700);
        // Moves the clock past that pause; the location shows that the link was handed over and
        // loaded.
        QVERIFY(until([&] { return controller.locationCount() == 1; }));
        noWarnings();
    }

    // A window too narrow for the TV row shows the standard column even where
    // the panel links by itself.
    void pairingNarrowWithLink()
    {
        m_fx->make();
        m_fx->standIn().pairing().startReply(StandInReply::silence());
        QVERIFY(load(scene("TelegramPairingPanel { objectName: \"panel\"; width: parent.width; "
                           "controller: root.controller; onLinked: function(link) {} }\n"
                           " Rectangle { z: -1; anchors.fill: parent; color: Theme.surfaceContainerLow }"),
            QSize(412, 915), withController()));
        m_scene->shot(QStringLiteral("pairing"), QStringLiteral("narrow-loading"), 300);
        // pairingTv() also handles the link but has 1920 pixels of width instead of 412, and gets
        // the TV row. Together the two tests show that the width decides as well.
        QVERIFY(!find(QStringLiteral("panel"))->property("tvLayout").toBool());
        noWarnings();
    }

    void pairingFailed()
    {
        m_fx->make();
        // The refusal leads to the failed stage without a code ever being shown.
        m_fx->standIn().pairing().startReply(StandInReply::json(429, { { "detail", "slow" } }));
        QVERIFY(load(scene("TelegramPairingPanel { objectName: \"panel\"; width: parent.width; "
                           "controller: root.controller }\n"
                           " Rectangle { z: -1; anchors.fill: parent; color: Theme.surfaceContainerLow }"),
            QSize(412, 915), withController()));
        QQuickItem* panel = find(QStringLiteral("panel"));
        QVERIFY(
            until([&] { return panel->property("pairingState").value<QObject*>()->property("stage").toInt() == 3; }));
        m_scene->shot(QStringLiteral("pairing"), QStringLiteral("failed"), 700);
        noWarnings();
    }

    void pairingTv()
    {
        m_fx->make();
        m_fx->standIn().pairing().startWith(QStringLiteral("482913"));
        m_fx->standIn().pairing().setStatus(QStringLiteral("pending"));
        // The test sets no TV flag: the row comes from the wide window together with the onLinked
        // handler.
        QVERIFY(load(scene("TelegramPairingPanel { objectName: \"panel\"; anchors.centerIn: parent; "
                           "width: parent.width; controller: root.controller; onLinked: function(l) {} }"),
            QSize(1920, 1080), withController()));
        QQuickItem* panel = find(QStringLiteral("panel"));
        QVERIFY(
            until([&] { return panel->property("pairingState").value<QObject*>()->property("stage").toInt() == 1; }));
        m_scene->shot(QStringLiteral("pairing"), QStringLiteral("tv-waiting"), 900);
        // Read from across the room: the TV row's type is larger than the sheet's.
        QCOMPARE(shownPixelSize(panel, QStringLiteral("Ждём подтверждения в боте")), 21);
        QCOMPARE(shownPixelSize(panel, QStringLiteral("/add 482913")), 28);
        noWarnings();
    }

    void shareSheet()
    {
        auto recording = std::make_unique<RecordingSystemShare>();
        // The service takes ownership of the recorder below, so this plain pointer is kept to read
        // the results. It is valid as long as the service keeps that recorder.
        RecordingSystemShare* shares = recording.get();
        ShareService::of(*m_engine)->setShare(std::move(recording));
        m_fx->make();
        // The link is pasted into a QML string literal, so it must not contain a quote or a
        // backslash.
        QVERIFY(load(scene("ShareSubscriptionSheet { objectName: \"share\"; width: parent.width; link: \""
                         + SubscriptionFixture::link().toUtf8()
                         + "\" }\n"
                           " Rectangle { z: -1; anchors.fill: parent; color: Theme.surfaceContainerLow }"),
            QSize(412, 915)));
        m_scene->shot(QStringLiteral("share-sheet"), QStringLiteral("phone"), 1400);
        noWarnings();

        QQuickItem* card = find(QStringLiteral("qrCard"));
        QVERIFY(card);
        auto* state = find(QStringLiteral("share"))->findChild<ShareSheetState*>();
        QVERIFY(state);
        // share() returns before the work is done. The second call meets a busy state and must be
        // dropped, which is why one recorded share is expected after two calls.
        state->share(card);
        state->share(card); // a second tap while one runs starts nothing
        // Waits in real time; the fake clock is not moved for this.
        QVERIFY(QTest::qWaitFor([&] { return !state->busy(); }));
        QCOMPARE(shares->shares().size(), 1);
        const auto& shared = shares->shares().first();
        QCOMPARE(shared.text, SubscriptionFixture::link());
        QCOMPARE(shared.files.size(), 1);
        const auto& file = shared.files.first();
        QCOMPARE(QFileInfo(file.path).fileName(), kSharedQrFileName);
        QCOMPARE(QFileInfo(file.path).absolutePath(), QDir(ShareService::of(*m_engine)->directory()).absolutePath());
        // Masks out everything but the read and write bits of group and others, and expects none
        // of them: only the owner may read the picture, which holds the subscription link. The
        // permissions were recorded during the share, as the file no longer exists here.
        QCOMPARE(file.permissions & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());
        QVERIFY(!QFile::exists(file.path)); // gone after the share
        // Decoded from the recorded bytes for the same reason. Reading the code back proves that
        // the exported picture can be scanned and carries the exact link.
        const QImage picture = QImage::fromData(file.bytes, "PNG");
        QCOMPARE(picture.size(), QSize(756, 756)); // the 252-point card at 3 pixels a point
        QCOMPARE(decodeQrTexts(picture), QStringList { SubscriptionFixture::link() });
    }

    void homeCards_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("limited") << "limited";
        QTest::newRow("low") << "low";
        QTest::newRow("unlimited") << "unlimited";
    }
    void homeCards()
    {
        QFETCH(QString, state);
        // The limited account has used 4 of 10 GiB; its extra hour keeps the time left above
        // twelve full days even if the clock moves on a little. The low one has used 9.9 of 10
        // GiB, leaving about 102 MiB and five hours. The last has neither a total nor an expiry.
        if (state == u"limited")
            subscribedWith(usage(4 * kGiB, 10 * kGiB, nowSeconds() + 12 * 86400 + 3600));
        else if (state == u"low")
            subscribedWith(usage(99 * kGiB / 10, 10 * kGiB, nowSeconds() + 5 * 3600));
        else
            subscribedWith(usage(2 * kGiB, std::nullopt, std::nullopt));
        // The traffic card is fed through SubscriptionState, while the status card is given the
        // controller itself. The chip has fixed values, 1 byte used of 100, so it does not depend
        // on the row.
        QVERIFY(load(scene(R"(
    SubscriptionState { id: sub; controller: root.controller }
    Column {
        x: 40; y: 40; spacing: 24
        SubscriptionStatusCard { width: 380; controller: root.controller; onTap: function() {} }
        SubscriptionTrafficCard { width: 420; usedBytes: sub.usedBytes; totalBytes: sub.totalBytes; expiresAt: sub.expiresAt; onTap: function() {} }
        TrafficLeftChip { usedBytes: 1; totalBytes: 100 }
    })"),
            QSize(1280, 800), withController()));
        m_scene->shot(QStringLiteral("home-cards"), state, 500);
        noWarnings();
    }
};

QTEST_MAIN(TestSubscriptionScreens)
#include "tst_subscriptionscreens.moc"
