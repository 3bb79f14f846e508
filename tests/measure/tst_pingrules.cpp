/*
 * Holds the rules behind a ping to tables of input and expected result: which URLs count as
 * public, which target a setting leads to, how a country or a reply time is read from text, and
 * which addresses may go to the ping tool. The last test joins some of them by letting
 * LatencyProbe run a shell script in place of the tool under a short time limit. Functions that
 * return an optional are compared through value_or(), with an empty string or -1 for "none".
 */
#include "measure/engine/latencyprobe.h"
#include "measure/engine/pingrules.h"
#include "platform/clock.h"

#include "peers/awaittask.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <qcorotask.h>

using namespace vorn;

namespace {

// The address is inserted into the JSON text without escaping, so it must not contain quotes or
// backslashes; parse() throws on malformed text.
Location serverAt(const QString& address)
{
    return Location(QStringLiteral("A"),
        nlohmann::ordered_json::parse(R"({"outbounds":[{"protocol":"vless","settings":{"vnext":[{"address":")"
            + address.toStdString() + R"(","port":443}]}}]})"));
}

} // namespace

class TestPingRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void publicUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("public host") << "https://example.com/x" << true;
        QTest::newRow("blanks around") << "  http://example.com  " << true;
        QTest::newRow("public ipv4") << "https://8.8.8.8/" << true;
        // An IPv6 literal has no dot, so the demand for a dot, which turns down "intranet" in the
        // next row, applies to names only.
        QTest::newRow("public ipv6") << "https://[2001:4860::8888]/" << true;
        QTest::newRow("no dot") << "https://intranet/" << false;
        QTest::newRow("user info") << "https://u:p@example.com/" << false;
        QTest::newRow("ftp") << "ftp://example.com/" << false;
        QTest::newRow("no host") << "https:///x" << false;
        QTest::newRow("garbage") << "::::" << false;
        // Host names are matched without regard to case.
        QTest::newRow("localhost") << "http://LOCALHOST/" << false;
        QTest::newRow("dot localhost") << "http://a.localhost/" << false;
        QTest::newRow("dot local") << "http://printer.local/" << false;
        QTest::newRow("dot internal") << "http://db.internal/" << false;
        QTest::newRow("loopback") << "http://127.0.0.1/" << false;
        QTest::newRow("zero") << "http://0.1.2.3/" << false;
        QTest::newRow("ten") << "http://10.1.2.3/" << false;
        QTest::newRow("cgnat") << "http://100.64.0.1/" << false;
        QTest::newRow("cgnat edge") << "http://100.128.0.1/" << true;
        QTest::newRow("172.16/12") << "http://172.31.255.1/" << false;
        QTest::newRow("172.32") << "http://172.32.0.1/" << true;
        QTest::newRow("192.168") << "http://192.168.1.1/" << false;
        QTest::newRow("198.19 benchmark") << "http://198.19.0.1/" << false;
        QTest::newRow("link-local") << "http://169.254.1.1/" << false;
        QTest::newRow("multicast") << "http://224.0.0.1/" << false;
        // For an IPv4-mapped address the embedded IPv4 address decides: a private one is refused,
        // a public one accepted.
        QTest::newRow("mapped private") << "http://[::ffff:192.168.0.1]/" << false;
        QTest::newRow("mapped public") << "http://[::ffff:8.8.8.8]/" << true;
        QTest::newRow("fd00::/8") << "http://[fd00::1]/" << false;
        QTest::newRow("unspecified") << "http://[::]/" << false;
        QTest::newRow("ipv6 loopback") << "http://[::1]/" << false;
        QTest::newRow("ipv6 link-local") << "http://[fe80::1]/" << false;
    }
    void publicUrls()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        QCOMPARE(isPublicHttpUrl(url), accepted);
    }

    void targets_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("custom");
        QTest::addColumn<QString>("url");
        // The expected values come from default endpoints, so the table stays right when a default
        // URL changes.
        const MeasureEndpoints e;
        QTest::newRow("google") << "google" << "" << e.connectivityUrl();
        QTest::newRow("unknown") << "yandex" << "" << e.connectivityUrl();
        QTest::newRow("cloudflare") << "cloudflare" << "" << e.traceUrl();
        QTest::newRow("microsoft") << "microsoft" << "" << e.connectTestUrl();
        // Only the outer blanks are removed; port, path and query stay as entered.
        QTest::newRow("custom trimmed") << "custom" << " https://example.com:8443/p?q=1 "
                                        << "https://example.com:8443/p?q=1";
        // A custom URL that is not public is replaced by the connectivity URL without an error,
        // just like an unknown target name.
        QTest::newRow("custom private") << "custom" << "https://192.168.0.1/" << e.connectivityUrl();
        QTest::newRow("custom no dot") << "custom" << "https://router/" << e.connectivityUrl();
        QTest::newRow("custom user info") << "custom" << "https://a:b@example.com/" << e.connectivityUrl();
        QTest::newRow("custom scheme") << "custom" << "ws://example.com/" << e.connectivityUrl();
    }
    void targets()
    {
        QFETCH(QString, target);
        QFETCH(QString, custom);
        QFETCH(QString, url);
        QCOMPARE(pingTargetUrl(target, custom), url);
    }

    void traceCountry_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("country"); // empty: none
        QTest::newRow("lower case") << "fl=1\nloc=nl\nip=1" << "NL";
        QTest::newRow("blanks") << "loc= de \r\n" << "DE";
        // XX has the shape of a country code, so checking for two letters is not enough; it has to
        // be excluded by value.
        QTest::newRow("XX") << "loc=XX\n" << "";
        QTest::newRow("T1") << "loc=T1\n" << "";
        QTest::newRow("three letters") << "loc=NLD\n" << "";
        QTest::newRow("none") << "fl=1\nip=1\n" << "";
        // The first loc line decides even when it names no country: the NL after it is not used.
        QTest::newRow("first only") << "loc=XX\nloc=NL\n" << "";
        QTest::newRow("first good") << "loc=FI\nloc=NL\n" << "FI";
    }
    void traceCountry()
    {
        QFETCH(QString, body);
        QFETCH(QString, country);
        QCOMPARE(parseTraceCountry(body).value_or(QString()), country);
    }

    void icmpOutput_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("ms"); // -1: none
        // Fractions are rounded to the nearest integer: 23.6 becomes 24 and 5.4 becomes 5, while
        // 0.045 becomes 0, which is a valid time and not "none".
        QTest::newRow("23.6") << "64 bytes from 1.1.1.1: icmp_seq=1 ttl=57 time=23.6 ms" << 24;
        QTest::newRow("0.045") << "64 bytes from ::1: icmp_seq=1 ttl=64 time=0.045 ms" << 0;
        // The form with "<" gives only an upper bound, and that bound is taken as the time.
        QTest::newRow("below one") << "reply from 1.1.1.1: time<1ms" << 1;
        QTest::newRow("first match") << "time=5.4 ms\ntime=9 ms" << 5;
        QTest::newRow("no time") << "1 packets transmitted, 0 received, 100% packet loss" << -1;
        QTest::newRow("upper case") << "TIME=3 ms" << -1;
        // Times no int holds are no reply times, not a wrapped negative.
        QTest::newRow("beyond int") << "time=3000000000 ms" << -1;
        // Rounded, this would be 2147483648, one more than the largest 32-bit int, so it has to be
        // turned down before the conversion.
        QTest::newRow("just beyond int") << "time=2147483647.5 ms" << -1;
        QTest::newRow("largest kept") << "time=2147483646 ms" << 2147483646;
    }
    void icmpOutput()
    {
        QFETCH(QString, output);
        QFETCH(int, ms);
        // No reply time is negative, so -1 cannot be mistaken for a measured value.
        QCOMPARE(parseIcmpMilliseconds(output).value_or(-1), ms);
    }

    void pingAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("safe");
        QTest::newRow("name") << "nl1.example.net" << true;
        QTest::newRow("ipv4") << "1.2.3.4" << true;
        QTest::newRow("ipv6") << "2001:db8::1" << true;
        // The tool would read a leading dash as the start of an option and not as an address.
        QTest::newRow("option") << "-f" << false;
        QTest::newRow("option with value") << "--help" << false;
        QTest::newRow("blank inside") << "a b.com" << false;
        QTest::newRow("shell") << "a.com;reboot" << false;
        QTest::newRow("empty") << "" << false;
    }
    void pingAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, safe);
        QCOMPARE(isSafePingAddress(address), safe);
    }

    void icmpArgumentsEndOptions()
    {
        const QStringList arguments = icmpArguments(QStringLiteral("1.2.3.4"));
        // After "--" the tool reads no more options, so the address is taken as an operand
        // whatever it begins with.
        QCOMPARE(arguments.mid(arguments.size() - 2), (QStringList { QStringLiteral("--"), QStringLiteral("1.2.3.4") }));
        QCOMPARE(arguments.mid(0, 2), (QStringList { QStringLiteral("-c"), QStringLiteral("1") }));
#ifdef Q_OS_MACOS
        // The same three seconds in both branches: the macOS tool counts this wait in
        // milliseconds, the others in seconds.
        QCOMPARE(arguments.at(3), QStringLiteral("3000"));
#else
        QCOMPARE(arguments.at(3), QStringLiteral("3"));
#endif
    }

    // The ping tool is a script of the test's own: what it prints, and
    // whether it answers at all within the limit.
    void icmpThroughTool_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("ms");
        QTest::newRow("reply") << "echo 'time=23.6 ms'" << "1.2.3.4" << 24;
        // The script's fifth and sixth arguments are the last two of icmpArguments(). It prints a
        // time only if both match, so the 7 proves that they arrive unchanged and in order.
        QTest::newRow("arguments as given") << "[ \"$5\" = -- ] && [ \"$6\" = 1.2.3.4 ] && echo time=7" << "1.2.3.4" << 7;
        QTest::newRow("no reply") << "echo '100% packet loss'; exit 1" << "1.2.3.4" << -1;
        QTest::newRow("hangs") << "sleep 5" << "1.2.3.4" << -1;
        // The script would report 1 ms, so -1 shows that the address was turned down whatever the
        // tool has to say.
        QTest::newRow("unsafe address") << "echo time=1" << "-oops" << -1;
    }
    void icmpThroughTool()
    {
        QFETCH(QString, script);
        QFETCH(QString, address);
        QFETCH(int, ms);
        QTemporaryDir dir;
        const QString tool = dir.filePath(QStringLiteral("ping"));
        QFile file(tool);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + script.toUtf8() + "\n");
        // Writes out the buffered script and releases the file, since Linux refuses to execute a
        // file that is still open for writing.
        file.close();
        // The script is started by its path like a program, so its owner needs the right to
        // execute it.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        SystemClock clock;
        LatencyProbe probe(&clock, nullptr);
        probe.options().pingTool = tool;
        probe.options().limits.icmpTool = 300ms;
        QElapsedTimer watch;
        watch.start();
        const auto result = test::awaitTask(probe.icmpPing(serverAt(address)));
        QCOMPARE(result.value_or(-1), ms);
        // The bound lies between the 300 ms limit and the script's five seconds of sleep: it
        // leaves room for a slow machine, yet fails if the limit has no effect.
        QVERIFY(watch.elapsed() < 3000); // the limit ends a tool that hangs
    }
};

QTEST_GUILESS_MAIN(TestPingRules)
#include "tst_pingrules.moc"
