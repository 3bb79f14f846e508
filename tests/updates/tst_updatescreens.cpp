/*
 * Tests the update card and the update sheet at two levels: their state objects alone, for texts,
 * stages and closing, and the QML built on them, for screenshots, button tones and spacing. The
 * controller's fetch function is replaced in most card tests, so answers come from the test, and
 * time moves when the fixture's clock is advanced. One QML engine and one scene serve all tests;
 * init() clears the scene and sets up the controller as version 1.4.2. Tests that load QML end by
 * checking that no messages were logged.
 */
#include "peers/eventwait.h"
#include "updatefixture.h"
#include "updates/screens/updatescard.h"
#include "updates/screens/updatesheet.h"

#include "look/sheetpresenter.h"
#include "peers/qmlshots.h"
#include "platform/qmlengine.h"
#include "shell/navigation.h"

#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <qcorosignal.h>

using namespace vorn;
using namespace vorn::test;

namespace {

// VornButtonTone's values as QML numbers them.
constexpr int kFilledTone = 0;
// Compared with the tone property read as an int, so a change in the order of that enum has to be
// repeated here.
constexpr int kTextTone = 3;

// Builds an update without any feed. The notes mix a heading, list marks, bold and a <br>, so the
// sheet has something to clean.
AppUpdate release(const QString& version, qint64 size = 60'000'000, std::optional<qint64> patchSize = {})
{
    AppUpdate update;
    update.version = version;
    update.downloadUrl = ReleasePeer::fileUrl(QStringLiteral("vorn-%1-macos.dmg").arg(version));
    update.size = size;
    update.notes = QStringLiteral("## Что нового\n- Быстрее подключение\n- **Новые** локации<br>и исправления");
    // Tests whether a size was given, not its value: a patch of 0 bytes would still be attached.
    if (patchSize)
        update.patch
            = OtaPatch { *patchSize, QStringLiteral("https://x/p"), QString(64, u'a'), QString(64, u'b'), size };
    return update;
}

// Holds a seam's answer until released.
class Gate : public QObject {
    Q_OBJECT
public:
    // The signal is not remembered. It resumes a coroutine that is already waiting, so the check
    // must be started before open() is called.
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// The controller is a required property, so load() has to pass it when the scene is created. The
// object name is what card() searches for.
const QByteArray kCardScene = R"(
import QtQuick
import Vorn.Look
import Vorn.Updates
Item {
    required property var controller
    Rectangle { anchors.fill: parent; color: Theme.surface }
    UpdatesSection {
        objectName: "card"
        controller: parent.controller
        x: 40; y: 40
        width: 560
    }
}
)";

// Just a background: the sheet is put over it by showUpdateDialog(), and its items are searched
// from the window's content item, not from this root.
const QByteArray kSheetHost = R"(
import QtQuick
import Vorn.Look
Item {
    Rectangle { anchors.fill: parent; color: Theme.surface }
}
)";

} // namespace

class TestUpdateScreens : public QObject {
    Q_OBJECT

    std::unique_ptr<UpdateFixture> m_fx;
    // Declared before the scene, which holds a reference to it, so the scene is destroyed first.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<ShotScene> m_scene;
    // Gathers QML messages: init() throws away what is there, noWarnings() takes what has come
    // since.
    QmlMessages m_messages;

    // Looked up at each call rather than kept, because a test may call m_fx->make() again and then
    // needs the controller as it is afterwards.
    AppController& controller() { return *m_fx->controller; }

    // Gives null when the item is missing or its state property holds another type, so callers
    // verify the pointer before use.
    UpdatesSectionState* card()
    {
        QQuickItem* item = findItem(m_scene->root(), QStringLiteral("card"));
        return item ? item->property("state").value<UpdatesSectionState*>() : nullptr;
    }

    // Returns null on a compile error, with the reason in the log, so the caller's QVERIFY fails
    // instead of the process ending.
    QQuickItem* loadCard()
    {
        { // Qt 6.4 crashes making a component that did not compile: report it instead.
            QQmlComponent probe(m_engine.get());
            probe.setData(kCardScene, QUrl(QStringLiteral("qrc:/shot.qml")));
            if (!probe.isReady()) {
                qWarning().noquote() << probe.errorString();
                return nullptr;
            }
        }
        // Passed as a plain QObject pointer, which a var property in QML accepts.
        return m_scene->load(kCardScene, QSize(1280, 800),
            { { QStringLiteral("controller"), QVariant::fromValue<QObject*>(&controller()) } });
    }

    // QVERIFY2 returns from this helper and not from the test that called it, so the tests call it
    // as their last step.
    void noWarnings()
    {
        const QStringList lines = m_messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fx = std::make_unique<UpdateFixture>();
        m_engine = std::make_unique<QQmlEngine>();
        prepareQmlEngine(*m_engine);
        m_scene = std::make_unique<ShotScene>(*m_engine, QStringLiteral("updates"));
    }
    void init()
    {
        // The scene goes first, since its items are bound to the controller that make() is about
        // to set up anew.
        m_scene->clear();
        m_fx->make(QStringLiteral("1.4.2"));
        m_scene->setDark(false);
        // Last, so that messages from clearing the old scene are not charged to the next test.
        m_messages.take();
    }
    void cleanupTestCase()
    {
        // The scene's items were created by the engine, so they go before it.
        m_scene.reset();
        m_engine.reset();
    }

    void releaseNotesCleaned_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("shown");
        // The <br> right after a line break adds no blank line, and the run of four breaks shrinks
        // to two, which leaves one blank line.
        QTest::newRow("marks, tag, list, breaks, bold") << "## Новое\n<br>- пункт\n\n\n\n**жирно**"
                                                        << "Новое\n• пункт\n\nжирно";
        // Other tags vanish without a trace, while <br> becomes a line break in any case and in
        // its self-closing form.
        QTest::newRow("tags and a self-closing break") << "<p>раз<BR/>два</p>"
                                                       << "раз\nдва";
        QTest::newRow("star list with indent") << "  * один\n* два"
                                               << "• один\n• два";
        QTest::newRow("white space only") << " \n\t "
                                          << "";
    }
    void releaseNotesCleaned()
    {
        QFETCH(QString, notes);
        QFETCH(QString, shown);
        QCOMPARE(cleanReleaseNotes(notes), shown);
    }

    void sheetTexts()
    {
        // A megabyte here is 1024 * 1024 bytes: 3670016 / 1048576 = 3.5.
        QCOMPARE(formatMegabytes(3670016), QStringLiteral("3.5 МБ"));
        UpdateDialogState patched(controller(), release(QStringLiteral("2.0.0"), 60'000'000, 3670016));
        QCOMPARE(patched.sizeText(), QStringLiteral("3.5 МБ")); // the patch, not the package
        // An unknown size of 0 gives no text at all, not "0 МБ".
        UpdateDialogState none(controller(), release(QStringLiteral("2.0.0"), 0));
        QCOMPARE(none.sizeText(), QString());
        QVERIFY(!none.downloading());
        // Zero is a download that has started, unlike std::nullopt, which means none is running;
        // it shows a text without a percentage.
        controller().setUpdateProgress(0.0);
        QCOMPARE(none.progressText(), QStringLiteral("Скачиваем…"));
        controller().setUpdateProgress(0.456);
        QCOMPARE(none.progressText(), QStringLiteral("45%")); // truncated here
        // While a progress is set the sheet must stay; clearing it below allows closing again.
        QVERIFY(!none.canClose());
        controller().setUpdateProgress(std::nullopt);
        QVERIFY(none.canClose());
    }

    void sheetActions()
    {
        controller().setLastError(QStringLiteral("старая ошибка")); // from something else
        UpdateDialogState state(controller(), release(QStringLiteral("2.0.0")));
        // Created before the first action, as a spy counts just the signals sent after it. The
        // count adds up over both actions: 1 after installing, 2 after skipping.
        QSignalSpy closes(&state, &UpdateDialogState::closeRequested);
        // Nothing to download: the sheet still closes, an old error does not keep it.
        awaitTask(state.installNow());
        QCOMPARE(closes.size(), 1);
        // Skipping closes the sheet and also stores the version, so the choice is kept in the
        // settings.
        state.skip();
        QCOMPARE(closes.size(), 2);
        QCOMPARE(controller().settings().skippedUpdate(), QStringLiteral("2.0.0"));
    }

    void sheetStaysOpenOnItsOwnFailure()
    {
        m_fx->releases().publishFeed(nlohmann::ordered_json::array({ ReleasePeer::release(QStringLiteral("2.0.0"),
            nlohmann::ordered_json::array({ ReleasePeer::asset(QStringLiteral("vorn-2.0.0-macos.dmg"),
                ReleasePeer::fileUrl(QStringLiteral("vorn-2.0.0-macos.dmg")), 100) })) }));
        // The controller has to learn of the release through a real check; with that, installNow()
        // has something to download and can fail by itself, unlike in sheetActions().
        const auto found = awaitTask(controller().checkForUpdate());
        QVERIFY(found);
        UpdateDialogState state(controller(), *found);
        QSignalSpy closes(&state, &UpdateDialogState::closeRequested);
        awaitTask(state.installNow()); // no checksum list: fails
        QCOMPARE(closes.size(), 0);
        // Only the start is compared, because the cause of the failure follows it.
        QVERIFY(controller().lastErrorText().startsWith(QStringLiteral("Не удалось скачать обновление: ")));
    }

    void cardTexts()
    {
        UpdatesSectionState state;
        state.setController(&controller());
        QCOMPARE(state.statusText(), QStringLiteral("Версия 1.4.2"));
        QVERIFY(state.autoCheckRead());
        QCOMPARE(state.autoCheckSubtitle(), QStringLiteral("vorn сам предложит новую версию"));
        // The switch writes through to the settings, and the subtitle follows from there.
        state.toggleAutoCheck(false);
        QVERIFY(!controller().settings().autoUpdate());
        QCOMPARE(state.autoCheckSubtitle(), QStringLiteral("Только по кнопке «Проверить»"));

        // An empty running version stands for a build that does not know its own; the card then
        // asks a question instead of naming a version.
        m_fx->make(QString());
        UpdatesSectionState versionless;
        versionless.setController(&controller());
        QCOMPARE(versionless.statusText(), QStringLiteral("Есть ли новая версия"));
        QVERIFY(!UpdatesSectionState().autoCheckRead()); // unread: shown on, inactive
    }

    void cardCheckFlow_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("stage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("sheets");
        QTest::newRow("up to date") << "none" << int(UpdateStage::latest) << "Последняя версия · 1.4.2" << 0;
        QTest::newRow("found") << "2.0.0" << int(UpdateStage::found) << "Вышла 2.0.0" << 1;
        QTest::newRow("failed") << "fail" << int(UpdateStage::error) << "Не удалось проверить" << 0;
    }
    void cardCheckFlow()
    {
        QFETCH(QString, answer);
        QFETCH(int, stage);
        QFETCH(QString, text);
        QFETCH(int, sheets);
        // The answer is captured by value and no co_await comes before the end, so the task is
        // finished by the time the call returns.
        controller().seams().fetchLatestRelease
            = [answer](QString, std::optional<QString>) -> QCoro::Task<std::optional<AppUpdate>> {
            // A throw inside a coroutine is kept in the task and thrown again where it is awaited,
            // just as a failed request would be.
            if (answer == u"fail")
                throw std::runtime_error("HTTP 503");
            if (answer == u"none")
                co_return std::nullopt;
            co_return release(answer);
        };
        UpdatesSectionState state;
        int opened = 0;
        // Replaces the real sheet with a counter, so the flow needs no window.
        state.setSheetOpener([&](AppUpdate) -> QCoro::Task<> {
            ++opened;
            co_return;
        });
        state.setController(&controller());
        // QCoro starts a task at the call and runs it up to its first suspension, so the card is
        // already checking in the next line. Awaiting it here would block, as the clock has not
        // been moved.
        auto running = state.runCheck();
        QCOMPARE(state.stage(), UpdateStage::checking);
        QCOMPARE(state.statusText(), QStringLiteral("Ищем новую версию…"));
        QVERIFY(state.busy());
        // The answer came at once, the spinner stays 900 ms.
        m_fx->clock.advance(899ms);
        QCOMPARE(state.stage(), UpdateStage::checking);
        m_fx->clock.advance(1ms);
        QTest::qWait(1);
        QCOMPARE(int(state.stage()), stage);
        QCOMPARE(state.statusText(), text);
        QCOMPARE(opened, sheets);
        if (stage == UpdateStage::found) {
            awaitTask(state.runCheck()); // opens the sheet again, no new check
            QCOMPARE(opened, 2);
            controller().setUpdateProgress(0.456);
            // The card rounds, so 0.456 is 46% here, while the sheet cuts the same value to 45%.
            QCOMPARE(state.statusText(), QStringLiteral("Скачиваем 2.0.0 · 46%"));
            QVERIFY(state.busy());
            controller().setUpdateProgress(std::nullopt);
        }
        if (stage == UpdateStage::latest) {
            // The card falls back to idle 4 s after an answer. The second check starts at 3 s and
            // ends at 3.9 s, so a first timer left running would fire 100 ms later. Still being
            // "latest" 3.5 s after the second answer proves it was cancelled; 500 ms more complete
            // the new 4 s.
            m_fx->clock.advance(3s);
            auto again = state.runCheck(); // cancels the return to idle
            m_fx->clock.advance(900ms);
            QTest::qWait(1);
            m_fx->clock.advance(3500ms);
            QCOMPARE(state.stage(), UpdateStage::latest);
            m_fx->clock.advance(500ms);
            QCOMPARE(state.stage(), UpdateStage::idle);
            QCOMPARE(state.statusText(), QStringLiteral("Версия 1.4.2"));
        }
    }

    void cardStartsFoundWithAKnownRelease()
    {
        controller().seams().fetchLatestRelease
            = [](QString, std::optional<QString>) -> QCoro::Task<std::optional<AppUpdate>> {
            co_return release(QStringLiteral("2.1.0"));
        };
        awaitTask(controller().checkForUpdate());
        UpdatesSectionState state;
        // Taking the controller is enough: the release it already knows is shown as found, without
        // a check from the card.
        state.setController(&controller());
        QCOMPARE(state.stage(), UpdateStage::found);
        QCOMPARE(state.statusText(), QStringLiteral("Вышла 2.1.0"));
    }

    void pendingUpdateOpensOneSheet()
    {
        MainShellState shell;
        shell.initState(controller());
        QList<QString> shown;
        shell.setUpdatePresenter([&](const AppUpdate& update) { shown.append(update.version); });
        controller().seams().fetchLatestRelease
            = [](QString, std::optional<QString>) -> QCoro::Task<std::optional<AppUpdate>> {
            co_return release(QStringLiteral("2.2.0"));
        };
        awaitTask(controller().autoCheckForUpdate());
        QVERIFY(!controller().hasPendingUpdate()); // taken at once
        QVERIFY(shown.isEmpty()); // shown after the current frame
        // Presenting is put off to the event loop, so it has to turn once before the sheet shows
        // up.
        QTest::qWait(1);
        // Comparing the whole list also proves that the update was not presented twice.
        QCOMPARE(shown, QList<QString> { QStringLiteral("2.2.0") });
    }

    void cardScreens_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void cardScreens()
    {
        QFETCH(bool, dark);
        m_scene->setDark(dark);
        const QString mode = dark ? QStringLiteral("-dark") : QString();
        Gate gate;
        QString answer = QStringLiteral("none");
        // Captured by reference, so assigning to answer steers the next check. It is read after
        // the gate opens.
        controller().seams().fetchLatestRelease
            = [&](QString, std::optional<QString>) -> QCoro::Task<std::optional<AppUpdate>> {
            // Keeps the check unfinished while the "checking" shot is taken.
            co_await qCoro(&gate, &Gate::opened);
            if (answer == u"fail")
                throw std::runtime_error("HTTP 503");
            if (answer == u"none")
                co_return std::nullopt;
            co_return release(answer);
        };
        QVERIFY(loadCard());
        UpdatesSectionState* state = card();
        QVERIFY(state);
        // No sheet may cover the card in the "found" shot.
        state->setSheetOpener([](AppUpdate) -> QCoro::Task<> { co_return; });
        m_scene->shot(QStringLiteral("updates-card"), QStringLiteral("idle") + mode);
        state->check();
        m_scene->shot(QStringLiteral("updates-card"), QStringLiteral("checking") + mode);
        gate.open();
        // Both are needed to leave "checking": the answer from the gate and the 900 ms that the
        // spinner lasts.
        m_fx->clock.advance(900ms);
        m_scene->shot(QStringLiteral("updates-card"), QStringLiteral("latest") + mode);
        // Lets "latest" run out, so the next check starts from idle. After the error below there
        // is no such wait: a check can start straight from it.
        m_fx->clock.advance(4s);
        answer = QStringLiteral("fail");
        state->check();
        gate.open();
        m_fx->clock.advance(900ms);
        QCOMPARE(state->stage(), UpdateStage::error);
        m_scene->shot(QStringLiteral("updates-card"), QStringLiteral("error") + mode);
        answer = QStringLiteral("2.0.0");
        state->check();
        gate.open();
        m_fx->clock.advance(900ms);
        QCOMPARE(state->stage(), UpdateStage::found);
        m_scene->shot(QStringLiteral("updates-card"), QStringLiteral("found") + mode, 800);
        // Filled: the found update's button takes the primary colours.
        QCOMPARE(findItem(m_scene->root(), QStringLiteral("checkButton"))->property("tone").toInt(), kFilledTone);
        controller().setUpdateProgress(0.456);
        // QML bindings are evaluated anew on a change signal, whereas the tests that call the
        // getters directly read the new progress without one.
        controller().notify();
        m_scene->shot(QStringLiteral("updates-card"), QStringLiteral("downloading") + mode);
        // The bar stands clear of the status above and the divider below.
        {
            QQuickItem* bar = findItem(m_scene->root(), QStringLiteral("updatesProgress"));
            QQuickItem* divider = findItem(m_scene->root(), QStringLiteral("updatesDivider"));
            QQuickItem* status = findItem(m_scene->root(), QStringLiteral("updatesStatus"));
            QVERIFY(bar && divider && status);
            // Items may have different parents, so edges are compared in scene coordinates. A bar
            // ending at y = 188 above a divider at y = 200 has a gap of 12 and just passes.
            const QRectF shown = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
            const double line = divider->mapToScene(QPointF()).y();
            const double text = status->mapRectToScene(QRectF(0, 0, status->width(), status->height())).bottom();
            QVERIFY2(line - shown.bottom() >= 12, qPrintable(QString::number(line - shown.bottom())));
            QVERIFY2(shown.top() - text >= 12, qPrintable(QString::number(shown.top() - text)));
        }
        controller().setUpdateProgress(std::nullopt);
        controller().notify();
        noWarnings();
    }

    void sheetScreens_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void sheetScreens()
    {
        QFETCH(bool, dark);
        m_scene->setDark(dark);
        const QString mode = dark ? QStringLiteral("-dark") : QString();
        QQuickItem* host = m_scene->load(kSheetHost, QSize(1280, 800));
        QVERIFY(host);
        bool closed = false;
        // The closure is kept in a variable because the coroutine reads its captures again after
        // the sheet closes, when it sets closed.
        auto showing = [&]() -> QCoro::Task<> {
            co_await showUpdateDialog(host, controller(), release(QStringLiteral("2.0.0")));
            closed = true;
        };
        auto first = showing();
        QVERIFY(isUpdateDialogOpen());
        // A second request while it is open shows nothing.
        bool secondDone = false;
        // This closure is a temporary, usable by the coroutine just until it first suspends. That
        // suffices, as the call returns at once while a sheet is open, which secondDone confirms.
        auto second = [&]() -> QCoro::Task<> {
            co_await showUpdateDialog(host, controller(), release(QStringLiteral("3.0.0")));
            secondDone = true;
        }();
        QVERIFY(secondDone);
        QCOMPARE(SheetPresenter::of(*m_engine)->openCount(), 1);
        m_scene->shot(QStringLiteral("update-sheet"), QStringLiteral("offered") + mode, 900);
        // The two secondary actions must not compete with the install button, so both take the
        // plain text tone.
        for (const char* name : { "laterButton", "skipButton" })
            QCOMPARE(findItem(host->window()->contentItem(), QString::fromLatin1(name))->property("tone").toInt(),
                kTextTone);
        controller().setUpdateProgress(0.0);
        controller().notify();
        m_scene->shot(QStringLiteral("update-sheet"), QStringLiteral("starting") + mode, 600);
        controller().setUpdateProgress(0.456);
        controller().notify();
        m_scene->shot(QStringLiteral("update-sheet"), QStringLiteral("downloading") + mode, 600);
        // The download is ended first, since the sheet counts as not closable while a progress is
        // set.
        controller().setUpdateProgress(std::nullopt);
        controller().notify();
        SheetPresenter::of(*m_engine)->dismissAll();
        // Closing takes time. Waiting here also keeps host and closed alive until the coroutine
        // that refers to them has ended.
        VORN_TRY_VERIFY(closed);
        QVERIFY(!isUpdateDialogOpen());
        noWarnings();
    }

    void sheetWithoutVersionOrNotes()
    {
        m_fx->make(QString());
        QQuickItem* host = m_scene->load(kSheetHost, QSize(1280, 800));
        QVERIFY(host);
        // Size 0 and blank notes leave the sheet with neither a size text nor notes to show.
        AppUpdate bare = release(QStringLiteral("2.0.0"), 0);
        bare.notes = QStringLiteral("  \n ");
        auto showing = showUpdateDialog(host, controller(), bare);
        m_scene->shot(QStringLiteral("update-sheet"), QStringLiteral("bare"), 900);
        QQuickItem* notes = findItem(host->window()->contentItem(), QStringLiteral("releaseNotes"));
        QVERIFY(notes);
        // The item still exists but is hidden, as notes of pure white space are cleaned to an
        // empty text.
        QVERIFY(!notes->isVisible());
        SheetPresenter::of(*m_engine)->dismissAll();
        // The task in showing has to finish before the locals go, so the test waits for the sheet
        // to be gone.
        VORN_TRY_VERIFY(!isUpdateDialogOpen());
        noWarnings();
    }
};

// Needs a GUI application, unlike the feed test, because the scenes open real Qt Quick windows.
QTEST_MAIN(TestUpdateScreens)
#include "tst_updatescreens.moc"
