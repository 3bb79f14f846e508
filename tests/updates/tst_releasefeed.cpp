/*
 * Runs the release check against a local service that a fixture provides, along with the plain
 * helpers beneath it: version order, asset names, paths and checksum lists. A network test
 * publishes a body through the fixture, runs the check and compares the result or the error text.
 * The fixture object is created once and make() is called on it again before each test function
 * and data row, so a test publishes its answer after that call. The last test adds an
 * authenticating proxy to show which way the check travels while the tunnel runs and after it
 * stops.
 */
#include "updatefixture.h"
#include "updates/engine/releasefeed.h"
#include "updates/engine/versions.h"

#include "peers/localpeers.h"
#include "platform/platformflags.h"
#include "service/httpclient.h"

#include <QRegularExpression>
#include <QTest>

#include <limits>

using namespace vorn;
using namespace vorn::test;
using json = nlohmann::ordered_json;

namespace {

const QString kDmg = QStringLiteral("vorn-2.0.0-macos.dmg");

// With both members empty, the check succeeded and found nothing newer. After an exception, update
// stays empty and error holds the message.
struct CheckOutcome {
    std::optional<AppUpdate> update;
    QString error;
};

// Turns a thrown failure into data, so a table row can expect an error text just as it expects a
// version. The version compared against the feed is the controller's, set by m_fx->make().
CheckOutcome check(UpdateFixture& fx, std::optional<QString> proxy = std::nullopt)
{
    CheckOutcome outcome;
    try {
        outcome.update = awaitTask(fetchLatestRelease(fx.services(), fx.controller->version(), proxy));
    } catch (const std::exception& e) {
        outcome.error = QString::fromUtf8(e.what());
    }
    return outcome;
}

// One release with one asset. An empty url becomes the service's own address for that name, so a
// row passes a url just to test a foreign host. The size 1234 and the text "notes" are what feed()
// compares later.
json feedOf(const QString& tag, const QString& name = kDmg, const QString& url = {}, qint64 size = 1234)
{
    return json::array({ ReleasePeer::release(tag,
        json::array({ ReleasePeer::asset(name, url.isEmpty() ? ReleasePeer::fileUrl(name) : url, size) }),
        QStringLiteral("notes")) });
}

} // namespace

class TestReleaseFeed : public QObject {
    Q_OBJECT

    std::unique_ptr<UpdateFixture> m_fx;

private Q_SLOTS:
    void initTestCase()
    {
        m_fx = std::make_unique<UpdateFixture>();
        // A failure in initTestCase() makes Qt Test skip the test functions, so none of them runs
        // without the local service.
        QVERIFY2(m_fx->standIn.isReady(), qPrintable(m_fx->standIn.problem()));
    }
    void init() { m_fx->make(); }

    void versionOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("newer patch") << "2.0.1"
                                     << "2.0.0" << 1;
        QTest::newRow("equal") << "2.0.0"
                               << "2.0.0" << 0;
        QTest::newRow("missing field counts 0") << "2.0"
                                                << "2.0.0" << 0;
        // As text, "10" would sort below "9"; as numbers, 10 > 9 puts 1.10.0 ahead.
        QTest::newRow("numeric, not text") << "1.10.0"
                                           << "1.9.9" << 1;
        QTest::newRow("pre-release older than release") << "1.2.0-beta.3"
                                                        << "1.2.0" << -1;
        QTest::newRow("pre-release ordered") << "1.2.0-beta.3"
                                             << "1.2.0-beta.2" << 1;
        QTest::newRow("build metadata ignored") << "1.2.0+7"
                                                << "1.2.0" << 0;
        // Only the number after the letters counts here, so beta.2 equals rc.2 and, in the next
        // row, beta.2 beats rc.1. Semantic versioning would place rc above beta in both.
        QTest::newRow("letters carry no weight") << "1.0.0-beta.2"
                                                 << "1.0.0-rc.2" << 0;
        QTest::newRow("beta.2 newer than rc.1") << "1.0.0-beta.2"
                                                << "1.0.0-rc.1" << 1;
        // Both fields read as 0 and the absent third one does too, giving 0.0.0.
        QTest::newRow("garbage fields count 0") << "x.y"
                                                << "0.0.0" << 0;
        QTest::newRow("release newer than pre-release") << "1.2.0"
                                                        << "1.2.0-rc.9" << 1;
    }
    void versionOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        const int result = compareVersions(a, b);
        // Reduces the result to -1, 0 or 1, so compareVersions() is free to return another
        // magnitude: 7 gives 1 - 0 = 1.
        QCOMPARE((result > 0) - (result < 0), sign);
        // Swapping the arguments must flip the sign; a comparison that fails this would let two
        // versions each count as newer than the other.
        const int reverse = compareVersions(b, a);
        QCOMPARE((reverse > 0) - (reverse < 0), -sign);
    }

    void platformAsset()
    {
        QVERIFY(isPlatformAsset(QStringLiteral("vorn-1.0.0-macos.dmg")));
        // One character short of the "-macos.dmg" ending, and shorter than that ending as a whole.
        QVERIFY(!isPlatformAsset(QStringLiteral("-macos.dm")));
        QVERIFY(!isPlatformAsset(QStringLiteral("vorn-1.0.0.apk")));
        PlatformFlags::setAndroid(true);
        QVERIFY(isPlatformAsset(QStringLiteral("vorn-1.0.0-arm64-v8a.apk")));
        // The bare letters without the dot are no file extension.
        QVERIFY(!isPlatformAsset(QStringLiteral("apk")));
        QCOMPARE(releasesPath(), QStringLiteral("/api/app/android/releases?abi=arm64-v8a"));
        // The flag is set through a static call and outlives this test, so it goes back before the
        // later tests, which publish .dmg files and expect the macOS paths.
        PlatformFlags::setAndroid(false);
        QCOMPARE(checksumsPath(), QStringLiteral("/api/app/macos/SHA256SUMS"));
    }

    void checksumLines_data()
    {
        const QString sum(64, u'a');
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two spaces") << sum + QStringLiteral("  ") + kDmg << sum;
        // The digits come back in the case of the list, so whoever compares them with a computed
        // sum has to ignore case.
        QTest::newRow("upper case kept as written")
            << sum.toUpper() + QStringLiteral(" ") + kDmg + QStringLiteral("\n") << sum.toUpper();
        // The star is how sha256sum marks binary mode. Here it stays part of the second field, so
        // the name differs from kDmg and the line gives nothing.
        QTest::newRow("binary marker is another name") << sum + QStringLiteral(" *") + kDmg << QString();
        QTest::newRow("63 digits skipped") << sum.left(63) + QStringLiteral("  ") + kDmg << QString();
        // The first two fields match, yet a third one rules the line out.
        QTest::newRow("three fields skipped") << sum + QStringLiteral("  ") + kDmg + QStringLiteral(" x") << QString();
        // Tabs, leading white space and a trailing space are all accepted as separators, and the
        // sum of the other file must not be returned.
        QTest::newRow("other file, then ours")
            << QString(64, u'b') + QStringLiteral("  other.dmg\n\t") + sum + QStringLiteral("\t") + kDmg + u' ' << sum;
    }
    void checksumLines()
    {
        QFETCH(QString, list);
        QFETCH(QString, expected);
        // No entry and an empty string are equal here, so an expected QString() means that nothing
        // was found.
        QCOMPARE(checksumFromList(list, kDmg).value_or(QString()), expected);
    }

    // In these rows an empty version means no update offered, and an empty error means the check
    // did not throw.
    void feed_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("error");
        const auto dump = [](const json& j) { return QByteArray::fromStdString(j.dump()); };
        QTest::newRow("empty feed") << QByteArray("[]") << 200 << "1.0.0"
                                    << ""
                                    << "";
        QTest::newRow("newer with a leading v") << dump(feedOf("v2.0.0")) << 200 << "1.9.9"
                                                << "2.0.0"
                                                << "";
        QTest::newRow("the same version") << dump(feedOf("2.0.0")) << 200 << "2.0.0"
                                          << ""
                                          << "";
        QTest::newRow("2.0 equals 2.0.0") << dump(feedOf("2.0")) << 200 << "2.0.0"
                                          << ""
                                          << "";
        QTest::newRow("not an array") << QByteArray("{}") << 200 << "1.0.0"
                                      << ""
                                      << "Invalid update feed";
        QTest::newRow("first element not an object") << QByteArray("[1]") << 200 << "1.0.0"
                                                     << ""
                                                     << "Invalid update feed";
        // The byte 0xFF cannot occur in UTF-8. In the literal, the hex escape ends at the
        // backslash after it; a hex digit placed there would be read as part of the escape.
        QTest::newRow("malformed UTF-8") << QByteArray("[\"\xff\"]") << 200 << "1.0.0"
                                         << ""
                                         << "Invalid update feed";
        // The body alone would be a valid empty feed, so the error comes from the status.
        QTest::newRow("refused status") << QByteArray("[]") << 503 << "1.0.0"
                                        << ""
                                        << "HTTP 503";
        QTest::newRow("no download address") << dump(json::array(
            { { { "tag_name", "2.0.0" }, { "assets", json::array({ { { "name", kDmg.toStdString() } } }) } } }))
                                             << 200 << "1.0.0"
                                             << ""
                                             << "Invalid update assets";
        QTest::newRow("address on an unknown host")
            << dump(feedOf("2.0.0", kDmg, QStringLiteral("https://files.example.org/") + kDmg)) << 200 << "1.0.0"
            << ""
            << "Invalid update assets";
        QTest::newRow("only another platform's file")
            << dump(feedOf("2.0.0", QStringLiteral("vorn-2.0.0.apk"))) << 200 << "1.0.0"
            << ""
            << "Invalid update assets";
        // Both assets carry the same name; the first has no address, the second is complete. One
        // usable file keeps the feed from being called invalid, but the first match is the one
        // taken, so the check ends with neither an update nor an error.
        json later = feedOf("2.0.0");
        later[0]["assets"][0].erase("browser_download_url");
        later[0]["assets"].push_back(ReleasePeer::asset(kDmg, ReleasePeer::fileUrl(kDmg), 10));
        QTest::newRow("a later file valid, the first taken") << dump(later) << 200 << "1.0.0"
                                                             << ""
                                                             << "";
        // Two bytes open the text, two close it, and cap - 3 lie between: 2 + (cap - 3) + 2 = cap
        // + 1. The body is valid JSON, so size is the sole reason to refuse it.
        QTest::newRow("one byte over the cap")
            << QByteArray("[\"") + QByteArray(int(kFeedMaxBytes) - 3, 'x') + QByteArray("\"]") << 200 << "1.0.0"
            << ""
            << "Update feed too large";
    }
    void feed()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, running);
        QFETCH(QString, version);
        QFETCH(QString, error);
        // Replaces the setup from init(), because the running version is part of the row.
        m_fx->make(running);
        m_fx->releases().publishFeedBody(body, status);
        const CheckOutcome outcome = check(*m_fx);
        // Compared before the version, so an unexpected failure shows its message rather than just
        // a missing version.
        QCOMPARE(outcome.error, error);
        QCOMPARE(outcome.update ? outcome.update->version : QString(), version);
        if (outcome.update) {
            QCOMPARE(outcome.update->assetName, kDmg);
            QCOMPARE(outcome.update->size, 1234);
            QCOMPARE(outcome.update->notes, QStringLiteral("notes"));
            QVERIFY(!outcome.update->patch);
        }
    }

    // An asset's size is whole bytes; a number that is no byte count reads as missing.
    void assetSizes_data()
    {
        QTest::addColumn<QByteArray>("size"); // the JSON text of the value
        QTest::addColumn<qint64>("bytes");
        QTest::newRow("integer") << QByteArray("1234") << qint64(1234);
        QTest::newRow("fraction truncated") << QByteArray("1234.9") << qint64(1234);
        QTest::newRow("largest") << QByteArray("9223372036854775807") << std::numeric_limits<qint64>::max();
        // One more than the largest qint64. The parser still holds it as an unsigned number, so
        // being an integer is not enough to accept it.
        QTest::newRow("beyond 63 bits") << QByteArray("9223372036854775808") << qint64(0);
        // Converting a double this large to qint64 is undefined in C++, so the range has to be
        // tested before the conversion.
        QTest::newRow("1e300") << QByteArray("1e300") << qint64(0);
        QTest::newRow("negative") << QByteArray("-5") << qint64(0);
        QTest::newRow("text") << QByteArray(R"("1234")") << qint64(0);
    }
    void assetSizes()
    {
        QFETCH(QByteArray, size);
        QFETCH(qint64, bytes);
        json feed = feedOf(QStringLiteral("v2.0.0"));
        // Parsing the text gives the value the type a real feed would have: integer, unsigned,
        // floating point or string.
        feed[0]["assets"][0]["size"] = json::parse(size.toStdString());
        m_fx->releases().publishFeed(feed);
        const CheckOutcome outcome = check(*m_fx);
        // An unusable size does not drop the release; it is still offered, with size 0.
        QVERIFY2(outcome.update, qPrintable(outcome.error));
        QCOMPARE(outcome.update->size, bytes);
    }

    void feedCarriesInstallAndVersion()
    {
        m_fx->releases().publishFeed(json::array());
        QVERIFY(check(*m_fx).error.isEmpty());
        const auto requests
            = m_fx->standIn.requestsTo(ReleasePeer::apiHost(), QStringLiteral("/api/app/macos/releases"));
        // A valid answer ends the search, so one request is made however many API bases there are.
        QCOMPARE(requests.size(), 1);
        // A missing header becomes an empty text, which fails the pattern below instead of reading
        // an empty optional.
        const QString id = QString::fromLatin1(requests.first().header("X-Vorn-Install").value_or(""));
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(id).hasMatch(), qPrintable(id));
        QCOMPARE(id, m_fx->controller->installId());
        QCOMPARE(requests.first().header("X-Vorn-Version").value_or(""), QByteArray("1.0.0"));
    }

    void invalidAssetsAskOnceMoreWithALink_data()
    {
        QTest::addColumn<bool>("link");
        QTest::addColumn<int>("passes");
        QTest::newRow("no link: one pass") << false << 1;
        QTest::newRow("a link: refreshed, one more pass") << true << 2;
    }
    void invalidAssetsAskOnceMoreWithALink()
    {
        QFETCH(bool, link);
        QFETCH(int, passes);
        if (link)
            m_fx->controller->settings().setSubscriptionUrl(QStringLiteral("https://")
                + ServiceEndpoints::builtInSubscriptionHosts().first() + QStringLiteral("/sub/abcdef123456"));
        // The host is foreign in both passes, so the error is the same with and without a link;
        // the number of requests tells them apart.
        m_fx->releases().publishFeed(feedOf("2.0.0", kDmg, QStringLiteral("https://elsewhere.example/") + kDmg));
        QCOMPARE(check(*m_fx).error, QStringLiteral("Invalid update assets"));
        // Counts by path over all hosts, since a refused feed sends the check on to the next base.
        // With three bases, that would be 3 requests for one pass and 6 for two.
        int feeds = 0;
        for (const auto& request : m_fx->standIn.requests())
            feeds += request.path == u"/api/app/macos/releases";
        QCOMPARE(feeds, passes * int(ServiceEndpoints::builtInApiBases().size()));
    }

    void expectedSha256_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        const QByteArray sum(64, 'C');
        QTest::newRow("listed") << sum + "  " + kDmg.toUtf8() + "\n" << 200 << QString::fromLatin1(sum);
        QTest::newRow("missing") << QByteArray(64, 'c') + "  other.dmg\n" << 200 << QString();
        QTest::newRow("refused") << QByteArray() << 404 << QString();
        // The wanted line stands first and is complete, but 87 bytes of it plus a full cap of
        // spaces exceed the limit. An oversized list is dropped as a whole, not searched up to the
        // cap.
        QTest::newRow("over the cap") << sum + "  " + kDmg.toUtf8() + "\n" + QByteArray(int(kChecksumsMaxBytes), ' ')
                                      << 200 << QString();
    }
    void expectedSha256()
    {
        QFETCH(QByteArray, list);
        QFETCH(int, status);
        QFETCH(QString, expected);
        m_fx->releases().publishChecksums(list, status);
        HttpClient client(m_fx->controller->serviceAccess()->httpOptions(4s, Millis(0), std::nullopt));
        // Not wrapped in a try: an absent name, a refused status and an oversized list must all
        // come back as no value, and an exception would fail the row.
        const auto sum = awaitTask(fetchExpectedSha256(*m_fx->controller->serviceAccess(), client, kDmg));
        QCOMPARE(sum.value_or(QString()), expected);
    }

    void checkGoesThroughTheTunnelWhileItRuns()
    {
        TinyproxyPeer proxy;
        QVERIFY(proxy.start(QStringLiteral("check"), QStringLiteral("s3cret")));
        AppController& c = *m_fx->controller;
        m_fx->releases().publishFeed(feedOf("2.0.0"));
        c.setConnectivityCheckUrl(QUrl(QStringLiteral("http://127.0.0.1:9/"))); // the health check stays local
        c.setCheckEndpoint(LocalEndpoint { proxy.port(), QStringLiteral("check"), QStringLiteral("s3cret") });
        c.vpn()->applyStatus(QVariantMap { { QStringLiteral("status"), QStringLiteral("running") } });
        // The directive exists while the status is "running" and is gone again after "stopped"
        // below.
        QVERIFY(c.tunnelProxyDirective());
        c.setCheckEndpoint(LocalEndpoint { proxy.port(), QStringLiteral("check"), QStringLiteral("s3cret") });
        QCOMPARE(awaitTask(c.checkForUpdate())->version, QStringLiteral("2.0.0"));
        QCOMPARE(c.latestRelease()->version, QStringLiteral("2.0.0"));

        // The proxy really carries it: a wrong password fails the check.
        c.setCheckEndpoint(LocalEndpoint { proxy.port(), QStringLiteral("check"), QStringLiteral("wrong") });
        bool failed = false;
        // The text of the failure does not matter here, just that the task throws instead of
        // falling back to a direct request.
        try {
            awaitTask(c.checkForUpdate());
        } catch (const std::exception&) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(c.latestRelease()->version, QStringLiteral("2.0.0")); // a failure keeps the last result

        // Stopped: straight to the service.
        c.vpn()->applyStatus(QVariantMap { { QStringLiteral("status"), QStringLiteral("stopped") } });
        QVERIFY(!c.tunnelProxyDirective());
        // The endpoint still has the wrong password, so this success shows that the proxy is no
        // longer used.
        QCOMPARE(awaitTask(c.checkForUpdate())->version, QStringLiteral("2.0.0"));
    }
};

// A core application is enough, as nothing here draws. The moc file is included below because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestReleaseFeed)
#include "tst_releasefeed.moc"
