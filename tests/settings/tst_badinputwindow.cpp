// Bad input typed into the running application's root window, offscreen:
// each field says in Russian what is wrong as soon as it is typed or
// submitted, keeps what was typed, and nothing is dropped without a word.
// The LAN ports, the MTU and the routing rules on the phone's settings; the
// add-proxy sheet's link field on the TV, whose window fits the screen and
// whose Return submits.
#include "core/appcontroller.h"
#include "home/addproxyform.h"
#include "look/sheetpresenter.h"
#include "look/toast.h"
#include "platform/platformflags.h"
#include "shell/navigation.h"
#include "store/settingsstore.h"

#include "peers/appwindow.h"
#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "peers/qmlshots.h"

#include <QTest>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

// Each window test builds a controller through the fixture, opens the root window on it and drives
// that window by item name with taps and key presses. Results are read from two sides: the text of
// the items on screen and the values in the controller's settings store. The UI reacts through the
// event loop, so most checks after an input poll instead of comparing once. The platform flag has
// to be set before the controller and the window are made. The window size table needs neither of
// them and calls its function directly.
class TestBadInputWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<ControllerFixture> m_fixture;
    // Opened on the controller, clock and host that belong to m_fixture, so it must be destroyed
    // first. Declaring it second gives that order even without cleanup().
    std::unique_ptr<AppWindow> m_app;

    AppController& c() { return m_fixture->controller(); }
    QQuickItem* item(const QString& name) { return m_app->item(name); }
    void tap(const QString& name) { m_app->tap(name); }
    void settle(int ms = 500) { settleAnimations(m_app->window(), ms); }
    QString textOf(const QString& name)
    {
        // An item that does not exist yet reads as an empty string, so callers can poll for a text
        // before its label is created. The absence of a label is therefore checked with item(),
        // not with this.
        QQuickItem* it = item(name);
        return it ? it->property("text").toString() : QString();
    }
    // Clicks the field and replaces its text by typing.
    void type(const QString& field, const QString& text)
    {
        QQuickItem* target = nullptr;
        // The assignment sits inside the macro so that the lookup is repeated on each poll; a
        // single lookup before it would keep a null pointer.
        VORN_TRY_VERIFY2((target = item(field)), qPrintable(field));
        m_app->press(target);
        QQuickItem* input = nullptr;
        // The keys go to whatever holds the focus after the press, which may be an inner text
        // input and not the named item itself, so selectAll is called on that one.
        VORN_TRY_VERIFY((input = m_app->window()->activeFocusItem()));
        QVERIFY(QMetaObject::invokeMethod(input, "selectAll"));
        // Deleting the selection first matters for an empty text: the loop below then sends
        // nothing and the field is left empty, as the "no HTTP port" row needs.
        QTest::keyClick(m_app->window(), Qt::Key_Delete);
        // toLatin1() gives a zero character for anything outside Latin-1, so only Latin letters,
        // digits and signs can be typed this way.
        for (const QChar ch : text)
            QTest::keyClick(m_app->window(), ch.toLatin1());
    }
    bool openWindow(QSize size)
    {
        m_app = std::make_unique<AppWindow>();
        return m_app->open(c(), &m_fixture->clock(), m_fixture->host(), size);
    }
    void openPhoneSettings()
    {
        // Set before make() and before the window opens, so that both are built with the Android
        // flag already in force.
        PlatformFlags::setAndroid(true);
        m_fixture->make();
        // The setter is a coroutine; waitFor() runs the event loop until it has finished, so the
        // window opens with advanced mode already on.
        QCoro::waitFor(c().setAdvancedMode(true));
        QVERIFY(openWindow(QSize(412, 915)));
        m_app->shell().mainShell()->selectTab(2);
        VORN_TRY_VERIFY(item(QStringLiteral("settingsTab")));
        settle(600);
    }

private Q_SLOTS:
    // make() is left to the tests, because those that need Android have to set the flag before it.
    void init() { m_fixture = std::make_unique<ControllerFixture>(); }
    void cleanup()
    {
        // The window goes before the controller it shows.
        m_app.reset();
        m_fixture.reset();
        // The flag is static and outlives the fixture; left on, it would leak into the next test.
        PlatformFlags::setAndroid(false);
    }

    // "LAN прокси": each bad pair is named under the fields at once; leaving
    // the page with one stores nothing and says so.
    void lanPorts_data()
    {
        QTest::addColumn<QString>("socks");
        QTest::addColumn<QString>("http");
        QTest::addColumn<QString>("problem");
        // 99999 is above 65535 while 2081 is valid, so the message can only be about SOCKS5.
        QTest::newRow("99999") << "99999"
                               << "2081"
                               << "Порт SOCKS5 — число от 1024 до 65535";
        // 3000 is within 1024 to 65535 for both fields, so equality is the only thing wrong.
        QTest::newRow("two equal ports") << "3000"
                                         << "3000"
                                         << "Порты SOCKS5 и HTTP должны отличаться";
        QTest::newRow("no HTTP port") << "2080"
                                      << ""
                                      << "Укажите порт HTTP";
    }
    void lanPorts()
    {
        QFETCH(QString, socks);
        QFETCH(QString, http);
        QFETCH(QString, problem);
        openPhoneSettings();
        QmlMessages messages;
        tap(QStringLiteral("allSettingsTile"));
        VORN_TRY_VERIFY(item(QStringLiteral("allSettingsScreen")));
        tap(QStringLiteral("lanTile"));
        VORN_TRY_VERIFY(item(QStringLiteral("lanProxyScreen")));
        settle();
        // Nothing is reported for the stored pair 2080 and 2081, so the message awaited below
        // comes from the typing.
        QVERIFY(!item(QStringLiteral("portsProblem")));
        type(QStringLiteral("socksField"), socks);
        type(QStringLiteral("httpField"), http);
        VORN_TRY_COMPARE(textOf(QStringLiteral("portsProblem")), problem);
        QCOMPARE(textOf(QStringLiteral("socksField")), socks);
        QCOMPARE(textOf(QStringLiteral("httpField")), http);
        m_app->shot(
            QStringLiteral("settings"), QStringLiteral("lanproxy"), QString::fromLatin1(QTest::currentDataTag()));
        tap(QStringLiteral("settingsBack"));
        // The toast repeats the very text shown under the fields after its own prefix. Waiting for
        // it also makes sure that leaving the page has been handled before the store is read.
        VORN_TRY_COMPARE(ToastHost::of(m_app->engine())->message(), QStringLiteral("Порты не сохранены. ") + problem);
        // The pair is refused as a whole: with 3000 and 3000 neither port is stored, though each
        // would be valid alone.
        QCOMPARE(c().settings().socksPort(), 2080);
        QCOMPARE(c().settings().httpPort(), 2081);
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }

    // The MTU dialog: out of range says what will be stored; letters are
    // refused and the dialog stays open with them.
    void mtu()
    {
        openPhoneSettings();
        QmlMessages messages;
        tap(QStringLiteral("allSettingsTile"));
        VORN_TRY_VERIFY(item(QStringLiteral("allSettingsScreen")));
        tap(QStringLiteral("mtuTile"));
        VORN_TRY_VERIFY(item(QStringLiteral("mtuSave")));
        settle();
        m_app->shot(QStringLiteral("settings"), QStringLiteral("mtu"), QStringLiteral("open"));
        type(QStringLiteral("dialogField"), QStringLiteral("99999"));
        // The note announces the clamped value: 99999 goes down to the upper bound 9000, and 500
        // below goes up to 1280.
        VORN_TRY_COMPARE(textOf(QStringLiteral("mtuNote")), QStringLiteral("MTU от 1280 до 9000: сохранится 9000"));
        type(QStringLiteral("dialogField"), QStringLiteral("500"));
        VORN_TRY_COMPARE(textOf(QStringLiteral("mtuNote")), QStringLiteral("MTU от 1280 до 9000: сохранится 1280"));
        type(QStringLiteral("dialogField"), QStringLiteral("abc"));
        // Letters give no number to clamp, so this note names the range and promises no stored
        // value.
        VORN_TRY_COMPARE(textOf(QStringLiteral("mtuNote")), QStringLiteral("MTU — целое число от 1280 до 9000"));
        tap(QStringLiteral("mtuSave"));
        // Gives a dialog that was closing time to disappear; without the pause the next check
        // could pass on one that is on its way out.
        settle();
        QVERIFY(item(QStringLiteral("mtuSave")));
        QCOMPARE(textOf(QStringLiteral("dialogField")), QStringLiteral("abc"));
        // Nothing has been saved yet, so this 9000 is the value the fixture started with and not
        // the clamped 99999 from the note.
        QCOMPARE(c().settings().mtu(), 9000);
        m_app->shot(QStringLiteral("settings"), QStringLiteral("mtu"), QStringLiteral("letters"));
        type(QStringLiteral("dialogField"), QStringLiteral("1400"));
        VORN_TRY_VERIFY(!item(QStringLiteral("mtuNote")));
        tap(QStringLiteral("mtuSave"));
        VORN_TRY_VERIFY(!item(QStringLiteral("mtuSave")));
        // Polled on its own, since the dialog may be gone before the new value reaches the store.
        VORN_TRY_COMPARE(c().settings().mtu(), 1400);
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }

    // A 605-character domain rule is refused under the field, which keeps it.
    void longDomainRule()
    {
        openPhoneSettings();
        QmlMessages messages;
        tap(QStringLiteral("routingTile"));
        VORN_TRY_VERIFY(item(QStringLiteral("routingScreen")));
        settle();
        // A label of 50 letters and a dot is 51 characters, and twelve make 612. Cutting at 605
        // drops "example.org" and leaves eleven full labels (561) plus 44 letters. Each label
        // stays under the DNS limit of 63, so only the total length is wrong.
        const QString label = QString(50, u'a') + u'.';
        const QString domain = QString(label.repeated(12) + QStringLiteral("example.org")).left(605);
        type(QStringLiteral("ruleInput"), domain);
        tap(QStringLiteral("addRulesButton"));
        VORN_TRY_VERIFY(textOf(QStringLiteral("addError")).endsWith(QStringLiteral(" — домен длиннее 253 символов")));
        // The error must not quote the whole 605-character domain, which would flood the page; the
        // field below still holds all of it.
        QVERIFY(textOf(QStringLiteral("addError")).size() < 80);
        QCOMPARE(textOf(QStringLiteral("ruleInput")), domain);
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }

    // The TV window opens within the screen's free area.
    void tvWindowFitsTheScreen_data()
    {
        QTest::addColumn<bool>("tv");
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("size");
        // Each side is the smaller of the preferred and the available one: 1600 against 1920 and
        // 1000 against 1080.
        QTest::newRow("TV on 1600×1000") << true << QSize(1600, 1000) << QSize(1600, 1000);
        QTest::newRow("TV on a large screen") << true << QSize(2560, 1440) << QSize(1920, 1080);
        QTest::newRow("phone") << false << QSize(1600, 1000) << QSize(412, 915);
        QTest::newRow("phone on a short screen") << false << QSize(1280, 720) << QSize(412, 720);
        // A default QSize is invalid, with both sides at -1. It counts as unknown, and the
        // preferred size is used whole instead of being cut down to it.
        QTest::newRow("no screen") << true << QSize() << QSize(1920, 1080);
    }
    void tvWindowFitsTheScreen()
    {
        QFETCH(bool, tv);
        QFETCH(QSize, available);
        QFETCH(QSize, size);
        QCOMPARE(androidWindowSize(tv, available), size);
    }

    // On the TV, Return in the add-proxy sheet's link field submits it: a bad
    // link says why and stays, a good one is added.
    void tvLinkFieldReturn()
    {
        PlatformFlags::setAndroid(true);
        m_fixture->make();
        // Set before the window opens, which then comes up with the TV shell.
        c().setTv(true);
        QVERIFY(openWindow(androidWindowSize(true, QSize(1600, 1000))));
        QmlMessages messages;
        VORN_TRY_VERIFY(item(QStringLiteral("tvShell")));
        settle(600);
        tap(QStringLiteral("tvAddProxy"));
        VORN_TRY_VERIFY(item(QStringLiteral("addProxySheet")));
        settle(600);
        // The sheet's "Добавить" is inside the window.
        QQuickItem* add = item(QStringLiteral("addButton"));
        QVERIFY(add);
        // The button's own rectangle is mapped to scene coordinates, so the next check covers all
        // its edges and not just its corner.
        const QRectF inWindow = add->mapRectToScene(QRectF(QPointF(), add->size()));
        QVERIFY(QRectF(QPointF(), m_app->window()->size()).contains(inWindow));

        // The host is 996 letters plus ".org", 1000 characters in all, far above the limit of 253.
        const QString longLink = QStringLiteral("socks5://") + QString(996, u'h') + QStringLiteral(".org:1080");
        auto* form = item(QStringLiteral("addProxySheet"))->property("form").value<AddProxyForm*>();
        QVERIFY(form);
        // Typing one letter puts the focus in the field so that Return lands there; the long link
        // is then set through the form, which spares about a thousand key presses.
        type(QStringLiteral("linkField"), QStringLiteral("x"));
        form->setProperty("link", longLink);
        QTest::keyClick(m_app->window(), Qt::Key_Return);
        VORN_TRY_COMPARE(textOf(QStringLiteral("errorText")), QStringLiteral("Адрес сервера длиннее 253 символов"));
        // Return has to submit; a field that took it as text would now hold a line break.
        QVERIFY(!form->property("link").toString().contains(u'\n'));
        QVERIFY(c().settings().proxies().isEmpty());

        type(QStringLiteral("linkField"), QStringLiteral("socks5://127.0.0.1:1080"));
        QTest::keyClick(m_app->window(), Qt::Key_Return);
        VORN_TRY_COMPARE(c().settings().proxies(), QStringList { QStringLiteral("socks5://127.0.0.1:1080") });
        VORN_SETTLE_VERIFY(m_app->window(), !item(QStringLiteral("addProxySheet")));
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }
};

QTEST_MAIN(TestBadInputWindow)
#include "tst_badinputwindow.moc"
