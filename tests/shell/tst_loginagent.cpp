/*
 * Checks start at login on macOS: the agent file that LoginAgent writes, removes and refreshes,
 * the stored setting that has to agree with it, and the automatic connection after such a start.
 * The file on disk decides and the setting follows it. File tests work in one temporary folder
 * that cleanup() empties after each test and data row, while the connection test runs
 * DesktopShellState against a fake clock and a recording driver.
 */
#include "peers/connectfixture.h"
#include "peers/testdirs.h"

#include "store/settingsstore.h"
#include "platform/platformflags.h"
#include "desktop/desktopshellstate.h"
#include "desktop/hotkeys.h"
#include "desktop/loginagent.h"
#include "desktop/windowcontroller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace vorn;
using namespace vorn::test;

namespace {

// A file that can't be opened reads as empty text, the same as an empty file, so callers that need
// content have to check for it.
QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void writeText(const QString& path, const QString& text)
{
    QFile file(path);
    // A failed open marks the test as failed but returns from this helper alone; the calling test
    // goes on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// Moves the clock in small steps so that each wait's successor is armed in time.
void tick(FakeClock& clock, std::chrono::milliseconds total)
{
    // The total is rounded up to whole steps: 5000 ms is 100 steps, and 120 ms would move the
    // clock by 150.
    for (auto passed = 0ms; passed < total; passed += 50ms)
        clock.advance(50ms);
}

// A location the configuration builder accepts.
Location location(const QString& name)
{
    return Location(name, nlohmann::ordered_json::parse(R"({"outbounds": [
        {"tag": "proxy", "protocol": "socks", "settings": {"address": "127.0.0.1", "port": 1080},
         "streamSettings": {"network": "tcp", "security": "none"}},
        {"tag": "direct", "protocol": "freedom"}]})"));
}

} // namespace

class TestLoginAgent : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString agents() const { return m_dir.filePath(QStringLiteral("Library/LaunchAgents")); }

private Q_SLOTS:
    void init() { QVERIFY(m_dir.isValid()); }
    void cleanup()
    {
        // The temporary folder lives as long as the test object, so it is emptied and made again;
        // otherwise an agent file would carry over into the next test or row.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        qunsetenv("VORN_AUTOSTART");
    }

    void agentText()
    {
        const QString expected = readText(dataDir() + QStringLiteral("/shell/autostart.plist"));
        QVERIFY(!expected.isEmpty());
        // The path holds an ampersand, angle brackets and quotes, so the comparison covers XML
        // escaping as well as the layout of the file.
        QCOMPARE(LoginAgent::plist(QStringLiteral("/Applications/vorn & co/<x>/vorn \"1\"")), expected);
    }

    void fileUnderHomeAndFallbackWithoutHome()
    {
        const QByteArray home = qgetenv("HOME");
        qputenv("HOME", m_dir.path().toLocal8Bit());
        QCOMPARE(LoginAgent().file(), agents() + QStringLiteral("/local.vorn.vorn.autostart.plist"));
        qunsetenv("HOME");
        const QString fallback = LoginAgent().file();
        // HOME belongs to the whole process. It is put back before the two checks below, because a
        // failing check returns at once.
        qputenv("HOME", home);
        QVERIFY2(QFileInfo(fallback).isAbsolute(), qPrintable(fallback));
        QVERIFY(fallback.endsWith(QStringLiteral("/Library/LaunchAgents/local.vorn.vorn.autostart.plist")));
    }

    void writeAndRemove()
    {
        const LoginAgent agent(agents(), QStringLiteral("/opt/vorn & co/vorn"));
        QVERIFY(!agent.exists());
        QVERIFY(QCoro::waitFor(agent.setLaunchAtLogin(true)));
        QVERIFY(agent.exists());
        QVERIFY(readText(agent.file()).contains(QStringLiteral("<string>/opt/vorn &amp; co/vorn</string>")));
        QVERIFY(QCoro::waitFor(agent.setLaunchAtLogin(false)));
        QVERIFY(!agent.exists());
        // Removing an agent that isn't there counts as success, so turning the option off twice
        // does no harm.
        QVERIFY(QCoro::waitFor(agent.setLaunchAtLogin(false))); // nothing to remove
    }

    void failureIsLoggedAndTheFlagFollowsTheFile()
    {
        PlatformFlags::setAndroid(false);
        ControllerFixture fixture;
        fixture.make();
        // A file where the folder should be.
        writeText(m_dir.filePath(QStringLiteral("blocked")), QStringLiteral("x"));
        const LoginAgent agent(m_dir.filePath(QStringLiteral("blocked/LaunchAgents")), QStringLiteral("/opt/vorn"));
        QCoro::waitFor(agent.toggleLaunchAtLogin(true, fixture.controller().settings()));
        // Asked for true, the setting still ends up false, because no file was written.
        QVERIFY(!fixture.controller().settings().launchAtStartup());
        const QStringList lines = fixture.journal(QStringLiteral("Autostart"));
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().startsWith(QStringLiteral("macOS autostart: could not update ") + agent.file() + ": "));

        const LoginAgent working(agents(), QStringLiteral("/opt/vorn"));
        QCoro::waitFor(working.toggleLaunchAtLogin(true, fixture.controller().settings()));
        QVERIFY(fixture.controller().settings().launchAtStartup());
        QFile::remove(working.file()); // removed by hand
        // Reads the disk again: with the file gone, the stored true turns to false without the
        // user touching the option.
        working.syncStoredFlag(fixture.controller().settings());
        QVERIFY(!fixture.controller().settings().launchAtStartup());
    }

    void refresh()
    {
        const LoginAgent agent(agents(), QStringLiteral("/Applications/vorn.app/Contents/MacOS/vorn"));
        QCoro::waitFor(agent.refresh());
        QVERIFY(!agent.exists()); // never created here

        QVERIFY(QCoro::waitFor(agent.setLaunchAtLogin(true)));
        const QDateTime written = QFileInfo(agent.file()).lastModified();
        {
            QFile file(agent.file());
            // Append keeps the content; opening for writing alone would empty the file, and
            // refresh() would then see a different text.
            QVERIFY(file.open(QIODevice::Append));
            // Dating the file a minute back makes a rewrite visible, which could otherwise fall
            // within the same timestamp.
            QVERIFY(file.setFileTime(written.addSecs(-60), QFileDevice::FileModificationTime));
        }
        QCoro::waitFor(agent.refresh());
        QCOMPARE(QFileInfo(agent.file()).lastModified(), written.addSecs(-60)); // same path: untouched

        // Same folder and so the same file, but another program path: refresh() rewrites the file
        // for the new place.
        const LoginAgent moved(agents(), QStringLiteral("/Users/me/vorn.app/Contents/MacOS/vorn"));
        QCoro::waitFor(moved.refresh());
        QCOMPARE(readText(agent.file()), LoginAgent::plist(QStringLiteral("/Users/me/vorn.app/Contents/MacOS/vorn")));
    }

    void autostartConnect_data()
    {
        QTest::addColumn<bool>("launched");
        QTest::addColumn<bool>("atStartup");
        QTest::addColumn<bool>("autoconnect");
        QTest::addColumn<int>("selectAfterMs");
        QTest::addColumn<bool>("connects");
        QTest::newRow("login start, location at once") << true << true << true << 0 << true;
        // Falls on the near side of the 10 s limit; the next row, with 10.5 s, brings the location
        // after the wait has ended.
        QTest::newRow("location after 5 s") << true << true << true << 5000 << true;
        QTest::newRow("no location within 10 s") << true << true << true << 10500 << false;
        QTest::newRow("stale launch flag") << true << false << true << 0 << false;
        QTest::newRow("autoconnect off") << true << true << false << 0 << false;
        QTest::newRow("started by the user") << false << true << true << 0 << false;
    }
    void autostartConnect()
    {
        QFETCH(bool, launched);
        QFETCH(bool, atStartup);
        QFETCH(bool, autoconnect);
        QFETCH(int, selectAfterMs);
        QFETCH(bool, connects);
        PlatformFlags::setAndroid(false);
        ControllerFixture fixture;
        AppController& controller = fixture.make();
        RecordingDriver& driver = fixture.useRecordingDriver();
        SettingsStore& settings = controller.settings();
        settings.setLaunchAtStartup(atStartup);
        settings.setAutoconnectOnLaunch(autoconnect);
        WindowController window(&fixture.clock(), &fixture.host());
        GlobalHotkeys hotkeys(&fixture.host());
        DesktopShellState state(controller, window, hotkeys, LoginAgent(agents(), "/opt/vorn"), &fixture.clock());
        state.setLaunchedByLoginAgent(launched);
        state.initState();
        // The locations arrive with the subscription, possibly later.
        if (selectAfterMs == 0)
            controller.setLocations({ location(QStringLiteral("Хельсинки")) });
        // Started but not awaited: without a location it waits on the fake clock, which the steps
        // below have to move.
        auto task = state.autostartConnect();
        if (selectAfterMs > 0) {
            tick(fixture.clock(), std::chrono::milliseconds(selectAfterMs));
            controller.setLocations({ location(QStringLiteral("Хельсинки")) });
        }
        // Longer than the whole wait, so the task must be finished in all rows, with or without a
        // connection.
        tick(fixture.clock(), 11s);
        QVERIFY(task.isReady());
        const QStringList lines = fixture.journal(QStringLiteral("VPN"));
        QCOMPARE(lines.contains(QStringLiteral("autostart: connecting to Хельсинки")), connects);
        QVERIFY(!state.autoconnectRunning());
        // The journal shows the intention and the driver the actual start; both have to agree with
        // the row.
        QCOMPARE(driver.starts.isEmpty(), !connects);
    }
};

QTEST_GUILESS_MAIN(TestLoginAgent)
#include "tst_loginagent.moc"
