#include "settings/journalscreens.h"

#include "core/appcontroller.h"
#include "core/phonecorerun.h"
#include "core/vpnconnection.h"
#include "core/vpnservicestandin.h"
#include "peers/awaittask.h"
#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "peers/localpeers.h"
#include "peers/qmlshots.h"
#include "peers/standincore.h"
#include "platform/clock.h"
#include "platform/fakehost.h"
#include "platform/keyvaluestore.h"
#include "platform/platformflags.h"
#include "platform/qmlengine.h"
#include "platform/systemshare.h"
#include "store/applog.h"
#include "store/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vorn;
using namespace vorn::test;

namespace {

QList<LogEntry> entries(const QStringList& lines)
{
    QList<LogEntry> result;
    for (const QString& line : lines)
        result.append(parseLogEntry(line));
    return result;
}

} // namespace

class TestJournalScreens : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    FakeClock m_clock;
    FakeHost m_host;
    std::unique_ptr<AppLog> m_log;
    std::unique_ptr<AppController> m_controller;
    QStringList m_toasts;
    QString m_clipboard;

    AppController& make()
    {
        m_controller.reset();
        const QString path = m_dir.filePath(QStringLiteral("settings.json"));
        QFile::remove(path);
        auto store = std::make_unique<KeyValueStore>(path);
        auto settings = std::make_unique<SettingsStore>(store.get(), &m_clock);
        m_controller = std::make_unique<AppController>(std::move(store), std::move(settings),
            new VpnConnection(&m_host), ClientInfo { QStringLiteral("2.0.0"), {}, {} }, &m_clock);
        m_log->clear();
        m_toasts.clear();
        m_clipboard.clear();
        return *m_controller;
    }

    void hook(AppJournalState& state)
    {
        state.setToast([this](QString text, QString) { m_toasts << text; });
        state.setClipboard([this](QString text) { m_clipboard = text; });
    }

private Q_SLOTS:
    void initTestCase() { m_log = std::make_unique<AppLog>(&m_clock, m_dir.filePath(QStringLiteral("app.log"))); }
    void init() { make(); }

    void problemCounts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "Без проблем";
        QTest::newRow("1") << 1 << "1 проблема";
        QTest::newRow("21") << 21 << "21 проблема";
        QTest::newRow("2") << 2 << "2 проблемы";
        QTest::newRow("22") << 22 << "22 проблемы";
        QTest::newRow("5") << 5 << "5 проблем";
        QTest::newRow("11") << 11 << "11 проблем";
        QTest::newRow("12") << 12 << "12 проблем";
        QTest::newRow("112") << 112 << "112 проблем";
        QTest::newRow("111") << 111 << "111 проблем";
    }
    void problemCounts()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(problemCountText(count), text);
    }

    void lineSplitting_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("message");
        QTest::newRow("usual") << "2026-1-2 10:11:12.345 W/VPN: slow"
                               << "10:11:12"
                               << "VPN: slow";
        QTest::newRow("no prefix") << "free text line"
                                   << ""
                                   << "free text line";
        QTest::newRow("no level tag") << "2026-1-2 10:11:12.345 X/VPN: odd"
                                      << ""
                                      << "2026-1-2 10:11:12.345 X/VPN: odd";
    }
    void lineSplitting()
    {
        QFETCH(QString, line);
        QFETCH(QString, time);
        QFETCH(QString, message);
        const JournalLineParts parts = splitJournalLine(line);
        QCOMPARE(parts.time, time);
        QCOMPARE(parts.message, message);
    }

    void fullText()
    {
        QCOMPARE(fullJournalText({}, {}, {}), QStringLiteral("== Приложение\n\n\n== Нативная часть\n"));
        const QList<LogEntry> app = entries({ QStringLiteral("a I/App: one"), QStringLiteral("b E/App: two") });
        const QList<LogEntry> native = entries({ QStringLiteral("c W/Svc: three") });
        QCOMPARE(fullJournalText(app, native, QStringLiteral("exit 1")),
            QStringLiteral("== Приложение\nb E/App: two\na I/App: one\n\n== Нативная часть\nc W/Svc: three\n\n"
                           "== Почему закрывалось приложение\nexit 1"));
    }

    void countsAndClear_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("Очистить") << true;
        QTest::newRow("dismissed") << false;
    }
    void countsAndClear()
    {
        QFETCH(bool, confirmed);
        AppLog::info(QStringLiteral("App"), QStringLiteral("start"));
        AppLog::warning(QStringLiteral("VPN"), QStringLiteral("slow"));
        AppLog::error(QStringLiteral("VPN"), QStringLiteral("failed"));
        AppJournalState state;
        hook(state);
        state.setController(m_controller.get());
        awaitTask(state.load());
        QCOMPARE(
            state.sources().at(0).toMap().value(QStringLiteral("countText")).toString(), QStringLiteral("2 проблемы"));
        QCOMPARE(state.sources().at(1).toMap().value(QStringLiteral("countText")).toString(),
            QStringLiteral("Без проблем")); // the desktop has no native journal
        awaitTask(state.clearNow(confirmed));
        if (confirmed) {
            QVERIFY(m_log->lines().isEmpty());
            QCOMPARE(*state.count(JournalSource::app), 0);
            QCOMPARE(m_toasts, QStringList { QStringLiteral("Журнал очищен") });
        } else {
            QCOMPARE(m_log->lines().size(), 3);
            QVERIFY(m_toasts.isEmpty());
        }
    }

    void copyWholeJournal()
    {
        AppLog::info(QStringLiteral("App"), QStringLiteral("hello"));
        AppJournalState state;
        hook(state);
        state.setController(m_controller.get());
        awaitTask(state.copyNow());
        QVERIFY(m_clipboard.startsWith(QStringLiteral("== Приложение\n")));
        QVERIFY(m_clipboard.contains(QStringLiteral("I/App: hello")));
        QCOMPARE(m_toasts, QStringList { QStringLiteral("Скопировано") });
    }

    // Every masked form goes through the journal; the shared file holds no
    // secret, is the owner's alone and is gone after the share.
    void sharedFileIsPrivateAndMasked()
    {
        const QStringList secrets { QStringLiteral("https://sub.example/sub/SECRET1"),
            QStringLiteral("socks5://user:SECRET2@10.0.0.1:1080"),
            QStringLiteral("via PROXY u1:SECRET3@127.0.0.1:2081"), QStringLiteral("Authorization: Basic U0VDUkVUNA=="),
            QStringLiteral("https://h.example?token=SECRET5"),
            QStringLiteral("open vorn://import?url=https%3A%2F%2Fs.example%2Fsub%2FSECRET6") };
        for (const QString& line : secrets)
            AppLog::info(QStringLiteral("Subscription"), QStringLiteral("fetch ") + line);
        AppJournalState state;
        hook(state);
        RecordingSystemShare share;
        state.setShare(&share);
        const QString privateDir = m_dir.filePath(QStringLiteral("private"));
        state.setPrivateDir(privateDir);
        state.setController(m_controller.get());
        awaitTask(state.shareNow());
        QCOMPARE(share.shares().size(), 1);
        const auto& shared = share.shares().first();
        QCOMPARE(shared.text, QStringLiteral("Журнал vorn"));
        QCOMPARE(shared.files.size(), 1);
        QVERIFY(shared.files.first().path.startsWith(privateDir));
        QVERIFY(!shared.files.first().path.startsWith(QDir::tempPath() + QStringLiteral("/vorn-log")));
        QCOMPARE(shared.files.first().permissions & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
            QFile::Permissions());
        const QString text = QString::fromUtf8(shared.files.first().bytes);
        QVERIFY(text.contains(QStringLiteral("Subscription: fetch")));
        for (int i = 1; i <= 6; ++i)
            QVERIFY2(!text.contains(QStringLiteral("SECRET%1").arg(i)), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("U0VDUkVUNA")));
        QVERIFY(!QFileInfo::exists(shared.files.first().path));
        QVERIFY(m_toasts.isEmpty());

        share.failNext();
        awaitTask(state.shareNow());
        QCOMPARE(m_toasts.size(), 1);
        QVERIFY(m_toasts.first().startsWith(QStringLiteral("Не удалось отправить: ")));
    }

    void sourceFilterAndRefresh()
    {
        AppLog::info(QStringLiteral("App"), QStringLiteral("one"));
        AppLog::info(QStringLiteral("App"), QStringLiteral("two"));
        SourceJournalState state;
        QStringList copied;
        state.setClipboard([&](QString text) { copied << text; });
        state.setToast([](QString) {});
        state.setController(m_controller.get());
        VORN_TRY_VERIFY(state.loaded());
        QCOMPARE(state.rows().size(), 2);
        QVERIFY(state.rows().first().toMap().value(QStringLiteral("message")).toString().endsWith(u"two"));
        state.setOnlyProblems(true);
        QVERIFY(state.rows().isEmpty());
        QVERIFY(!state.canCopy()); // "Здесь пока пусто" and no copy
        state.copyVisible();
        QVERIFY(copied.isEmpty());
        state.setOnlyProblems(false);
        state.copyVisible();
        QCOMPARE(copied.size(), 1);
        QVERIFY(copied.first().indexOf(u"two") < copied.first().indexOf(u"one"));

        // Refreshed every 3 s while open.
        QVERIFY(state.refreshing());
        AppLog::error(QStringLiteral("VPN"), QStringLiteral("down"));
        m_clock.advance(3s);
        VORN_TRY_COMPARE(state.rows().size(), 3);
        state.close();
        QVERIFY(!state.refreshing());
        AppLog::info(QStringLiteral("App"), QStringLiteral("after close"));
        m_clock.advance(6s);
        QTest::qWait(10);
        QCOMPARE(state.rows().size(), 3);
    }

    void nativeSourceOnAndroid()
    {
        PlatformFlags::setAndroid(true);
        m_host.setAnswer(QStringLiteral("vorn/vpn"), QStringLiteral("nativeLog"),
            QVariant(QStringLiteral("2026-1-2 10:00:00.000 E/Svc: died\n\n  \n2026-1-2 10:00:01.000 I/Svc: up\n")));
        const QList<LogEntry> native = awaitTask(JournalSources(&m_host).readSourceLog(JournalSource::native));
        PlatformFlags::setAndroid(false);
        QCOMPARE(native.size(), 2);
        QCOMPARE(problemCount(native), 1);
        m_host.clearAnswer(QStringLiteral("vorn/vpn"), QStringLiteral("nativeLog"));
    }

    void screens_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("dark");
        for (const char* screen :
            { "AppJournalScreen", "SourceJournalScreen", "CoreJournalScreen", "ProcessExitsScreen" }) {
            QTest::addRow("%s light", screen) << QString::fromLatin1(screen) << false;
            QTest::addRow("%s dark", screen) << QString::fromLatin1(screen) << true;
        }
    }
    void screens()
    {
        QFETCH(QString, screen);
        QFETCH(bool, dark);
        AppLog::info(QStringLiteral("App"), QStringLiteral("start 2.0.0, Mac, macOS 14.5"));
        AppLog::warning(QStringLiteral("VPN"), QStringLiteral("health check failed, retrying"));
        AppLog::error(QStringLiteral("Subscription"), QStringLiteral("refresh failed"), QStringLiteral("HTTP 503"));
        QmlMessages messages;
        QQmlEngine engine;
        prepareQmlEngine(engine);
        ShotScene scene(engine, QStringLiteral("settings"));
        scene.setDark(dark);
        const QByteArray body = "import QtQuick\nimport Vorn.Settings\nItem {\n required property var controller\n "
            + screen.toUtf8() + " { anchors.fill: parent; controller: parent.controller"
            + (screen == u"ProcessExitsScreen" ? QByteArray(
                   "; text: \"2026-1-2 10:00:00.000 E/Exit: low memory\\n2026-1-2 11:00:00.000 I/Exit: user\"")
                                               : QByteArray())
            + " }\n}\n";
        QByteArray fixed = body;
        if (screen == u"ProcessExitsScreen")
            fixed.replace("; controller: parent.controller", "");
        QVERIFY(scene.load(fixed, QSize(412, 915),
            { { QStringLiteral("controller"), QVariant::fromValue<QObject*>(m_controller.get()) } }));
        scene.shot(QStringLiteral("journal-") + screen, dark ? QStringLiteral("dark") : QStringLiteral("light"), 300);
        scene.clear();
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }

    // The phone path's stand-in service answers the core journal: nothing
    // before its core has run.
    void standinCoreLog()
    {
        PlatformFlags::setAndroid(true);
        FakeHost host;
        VpnServiceStandin service(host, m_clock);
        CoreJournalState state;
        state.setSources(JournalSources(&host));
        awaitTask(state.load());
        PlatformFlags::setAndroid(false);
        QCOMPARE(state.text(), QStringLiteral("Журнал пуст"));
        QCOMPARE(host.callsTo(QStringLiteral("vorn/vpn"), QStringLiteral("coreLog")).size(), 1);
    }

    // On the phone path a connect runs the stand-in core; its output is
    // the core journal the page reads.
    void standinCoreLogAfterConnect()
    {
        QVERIFY2(QFileInfo(coreExecutablePath()).isExecutable(), "the stand-in core is not built");
        MicrosocksPeer socks;
        QVERIFY(socks.start());
        PlatformFlags::setAndroid(true);
        ControllerFixture fixture;
        SystemClock systemClock;
        VpnServiceStandin service(fixture.host(), systemClock);
        service.runCore(QFileInfo(coreExecutablePath()).absolutePath());
        AppController& c = fixture.make();
        c.setLocations({ socksLocation(QStringLiteral("Рига"), socks.port()) });
        awaitTask(c.selectLocation(socksLocation(QStringLiteral("Рига"), socks.port())));
        awaitTask(c.connect());
        VORN_TRY_COMPARE_WITH_TIMEOUT(c.vpn()->status(), VpnStatus::running, 15000);
        CoreJournalState state;
        state.setSources(JournalSources(&fixture.host()));
        VORN_TRY_VERIFY_WITH_TIMEOUT((awaitTask(state.load()), state.text() != QStringLiteral("Журнал пуст")), 5000);
        QCOMPARE(state.text(), service.coreRun()->output());
        awaitTask(c.vpn()->stop(QStringLiteral("power button")));
        VORN_TRY_COMPARE(c.vpn()->status(), VpnStatus::stopped);
        PlatformFlags::setAndroid(false);
    }

    void coreLog()
    {
        CoreJournalState state;
        state.setSources(JournalSources(nullptr, [] { return QString(); }));
        awaitTask(state.load());
        QCOMPARE(state.text(), QStringLiteral("Журнал пуст"));
        state.setSources(JournalSources(nullptr, [] { return QStringLiteral("core line"); }));
        awaitTask(state.load());
        QCOMPARE(state.text(), QStringLiteral("core line"));
    }
};

QTEST_MAIN(TestJournalScreens)
#include "tst_journalscreens.moc"
