#include "store/applog.h"
#include "platform/clock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vorn;
using namespace std::chrono_literals;

namespace {

QString readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

qint64 localMs(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime).toMSecsSinceEpoch();
}

} // namespace

class TestAppLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lineFormat()
    {
        FakeClock clock(localMs(2026, 3, 7, 9, 5, 3, 42));
        AppLog log(&clock, QString());
        AppLog::warning(QStringLiteral("macOS"), QStringLiteral("hello"));
        AppLog::error(QStringLiteral("VPN"), QStringLiteral("macOS start failed"), QStringLiteral("x"));
        AppLog::info(QStringLiteral("App"), QStringLiteral("start"));
        QCOMPARE(log.lines().at(0), QStringLiteral("2026-03-07 09:05:03.042 W/macOS: hello"));
        QCOMPARE(log.lines().at(1), QStringLiteral("2026-03-07 09:05:03.042 E/VPN: macOS start failed: x"));
        const QList<LogEntry> entries = log.entries();
        QCOMPARE(entries.at(0).level, LogLevel::warning);
        QCOMPARE(entries.at(1).level, LogLevel::error);
        QCOMPARE(entries.at(2).level, LogLevel::info);
        QCOMPARE(parseLogEntry(QStringLiteral("E/VPN: no prefix")).level, LogLevel::info);
    }

    void capKeepsNewest()
    {
        FakeClock clock;
        AppLog log(&clock, QString());
        for (int i = 1; i <= 2001; ++i)
            AppLog::info(QStringLiteral("T"), QString::number(i));
        QCOMPARE(log.lines().size(), 2000);
        QVERIFY(log.lines().first().endsWith(QStringLiteral(": 2")));
        QVERIFY(log.lines().last().endsWith(QStringLiteral(": 2001")));
    }

    void redact_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("path and query") << "get http://127.0.0.1:8080/sub/abc?x=1 done"
                                        << "get http://127.0.0.1:8080/… done";
        QTest::newRow("host only") << "https://example.com ok" << "https://example.com ok";
        QTest::newRow("socks user info") << "socks5://user:pw@10.0.0.1:1080" << "socks5://…@10.0.0.1:1080";
        QTest::newRow("user info and path") << "https://u:p@host.example/secret/path"
                                            << "https://…@host.example/…";
        QTest::newRow("upper-case scheme") << "HTTPS://host.example/token/abc" << "HTTPS://host.example/…";
        QTest::newRow("query without path") << "https://host.example?token=abc end" << "https://host.example?… end";
        QTest::newRow("vorn link") << "open vorn://import?url=https%3A%2F%2Fs.example%2Fsub%2Fkey"
                                   << "open vorn://import?…";
        QTest::newRow("plain text") << "nothing here: a/b c@d" << "nothing here: a/b c@d";
        QTest::newRow("two addresses") << "http://a/x http://b:1/y" << "http://a/… http://b:1/…";
        QTest::newRow("IPv6 host with a path") << "get http://[::1]/sub/SECRET ok" << "get http://[::1]/… ok";
        QTest::newRow("IPv6 host, port and query") << "https://[fe80::1]:8443?k=SECRET" << "https://[fe80::1]:8443?…";
        QTest::newRow("port that is not a number") << "https://h:abc/sub/SECRET" << "https://h:abc/…";
        QTest::newRow("at sign in a password") << "socks5://a:top@SECRET@h:1080 up" << "socks5://…@h:1080 up";
        QTest::newRow("at sign in an http password") << "http://a:p@SECRET@h/x" << "http://…@h/…";
        QTest::newRow("vorn link without slashes") << "open vorn:import?url=https%3A%2F%2Fs.example%2Fsub%2FSECRET"
                                                   << "open vorn:import?…";
        QTest::newRow("the word vorn and a colon") << "vorn: started" << "vorn: started";
        QTest::newRow("proxy directive") << "via PROXY u1:SECRET@127.0.0.1:2081" << "via PROXY …@127.0.0.1:2081";
        QTest::newRow("proxy directive, at sign in the password")
            << "PROXY u:a@SECRET@127.0.0.1:2081;" << "PROXY …@127.0.0.1:2081;";
        QTest::newRow("basic credential") << "sent Authorization: Basic dXNlcjpTRUNSRVQ= to h"
                                          << "sent Authorization: Basic … to h";
        QTest::newRow("proxy basic credential") << "proxy-authorization: basic dXNlcjpTRUNSRVQ="
                                                << "proxy-authorization: basic …";
        QTest::newRow("user info without a scheme") << "connect alice:SECRET@1.2.3.4:1080 failed"
                                                    << "connect …@1.2.3.4:1080 failed";
        QTest::newRow("user info without a scheme, first") << "alice:top@SECRET@1.2.3.4:1080"
                                                           << "…@1.2.3.4:1080";
        QTest::newRow("backslashes for slashes") << "get https://s.example.com\\sub\\SECRET ok"
                                                 << "get https://s.example.com\\… ok";
        QTest::newRow("no scheme") << "get //s.example.com/sub/SECRET ok"
                                   << "get //s.example.com/… ok";
        QTest::newRow("no scheme, user info") << "(//u:SECRET@s.example.com:8443/sub/SECRET)"
                                              << "(//…@s.example.com:8443/…";
        QTest::newRow("double slash inside a word") << "a//b and x:y"
                                                    << "a//b and x:y";
    }

    void redact()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(AppLog::redact(input), expected);
    }

    void tagIsNotRedacted()
    {
        FakeClock clock;
        AppLog log(&clock, QString());
        AppLog::info(QStringLiteral("http://x/y"), QStringLiteral("m"));
        QVERIFY(log.lines().last().contains(QStringLiteral("I/http://x/y: m")));
    }

    void flushOnceTwoSecondsAfterFirstLine()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("app.log"));
        FakeClock clock;
        AppLog log(&clock, path);
        log.load();
        for (int i = 0; i < 10; ++i) {
            AppLog::info(QStringLiteral("T"), QString::number(i));
            clock.advance(100ms);
        }
        QVERIFY(!QFile::exists(path));
        clock.advance(999ms);
        QVERIFY(!QFile::exists(path));
        clock.advance(1ms);
        QCOMPARE(readFile(path).count(u'\n'), 10);
        QVERIFY(readFile(path).endsWith(QStringLiteral(": 9\n")));
        // The next line starts a new delay.
        AppLog::info(QStringLiteral("T"), QStringLiteral("late"));
        clock.advance(1999ms);
        QCOMPARE(readFile(path).count(u'\n'), 10);
        clock.advance(1ms);
        QCOMPARE(readFile(path).count(u'\n'), 11);
        log.clear();
        QCOMPARE(readFile(path), QStringLiteral("\n"));
    }

    void loadPutsStoredLinesFirst()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("app.log"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        for (int i = 1; i <= 2500; ++i)
            f.write(QStringLiteral("2026-01-01 00:00:00.000 I/Old: %1\n").arg(i).toUtf8());
        f.close();
        FakeClock clock;
        AppLog log(&clock, path);
        AppLog::info(QStringLiteral("New"), QStringLiteral("early"));
        log.load();
        QCOMPARE(log.lines().size(), 2001);
        QVERIFY(log.lines().first().endsWith(QStringLiteral("Old: 501")));
        QVERIFY(log.lines().last().endsWith(QStringLiteral("New: early")));
        AppLog::info(QStringLiteral("New"), QStringLiteral("next"));
        QCOMPARE(log.lines().size(), 2000);
        QVERIFY(log.lines().first().endsWith(QStringLiteral("Old: 503")));
    }
};

QTEST_GUILESS_MAIN(TestAppLog)
#include "tst_applog.moc"
