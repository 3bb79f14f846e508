// Closing and quitting the real desktop window, offscreen: without a system
// tray nothing could bring a hidden window back, so closing quits; with one,
// closing hides it while "Оставлять в строке меню" is on. Ctrl+Q quits as
// ⌘Q does on macOS.
#include "peers/appwindow.h"
#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "peers/shellfakes.h"
#include "store/settingsstore.h"

#include <QKeyEvent>
#include <QTest>

using namespace vorn;
using namespace vorn::test;

namespace {

// Linux reports evdev codes + 8: Q is 24.
constexpr quint32 kScanQ = 16 + 8;

} // namespace

class TestTraylessWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<ControllerFixture> m_fixture;
    std::unique_ptr<AppWindow> m_app;
    QList<int> m_exits;

    void open(bool tray, bool minimizeToTray)
    {
        m_fixture = std::make_unique<ControllerFixture>();
        AppController& c = m_fixture->make();
        c.settings().setMinimizeToTray(minimizeToTray);
        m_app = std::make_unique<AppWindow>();
        QVERIFY(m_app->open(c, &m_fixture->clock(), m_fixture->host(), QSize(1280, 800)));
        static_cast<FakeMenuBarIcon*>(m_app->shell().icon())->tray = tray;
        m_exits.clear();
        m_app->shell().windowController()->setExitFunction([this](int code) { m_exits << code; });
    }

private Q_SLOTS:
    void cleanup()
    {
        m_app.reset();
        m_fixture.reset();
    }

    void closing_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("minimizeToTray");
        QTest::addColumn<bool>("quits");
        QTest::newRow("no tray, keep in the menu bar on") << false << true << true;
        QTest::newRow("no tray, keep in the menu bar off") << false << false << true;
        QTest::newRow("tray, keep in the menu bar on") << true << true << false;
        QTest::newRow("tray, keep in the menu bar off") << true << false << true;
    }
    void closing()
    {
        QFETCH(bool, tray);
        QFETCH(bool, minimizeToTray);
        QFETCH(bool, quits);
        open(tray, minimizeToTray);
        QQuickWindow* window = m_app->window();
        QVERIFY(window->isVisible());
        window->close();
        if (quits) {
            VORN_TRY_COMPARE(m_exits, QList<int> { 0 });
        } else {
            VORN_TRY_VERIFY(!window->isVisible());
            QVERIFY(m_exits.isEmpty());
            // The menu-bar icon's item brings it back.
            static_cast<FakeMenuBarIcon*>(m_app->shell().icon())->click(QStringLiteral("show"));
            VORN_TRY_VERIFY(window->isVisible());
        }
    }

    void ctrlQQuits_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::newRow("no tray") << false;
        QTest::newRow("tray") << true;
    }
    void ctrlQQuits()
    {
        QFETCH(bool, tray);
        open(tray, true);
        // The key's position counts, not its letter: "й" on the Russian layout.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, kScanQ, 0, 0, QStringLiteral("й"));
        QCoreApplication::sendEvent(m_app->window(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Q, Qt::ControlModifier, kScanQ, 0, 0, QStringLiteral("й"));
        QCoreApplication::sendEvent(m_app->window(), &release);
        VORN_TRY_COMPARE(m_exits, QList<int> { 0 });
    }
};

QTEST_MAIN(TestTraylessWindow)
#include "tst_traylesswindow.moc"
