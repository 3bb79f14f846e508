#include "peers/servicefixture.h"
#include "service/domainconfig.h"
#include "service/formaterror.h"
#include "service/subscriptionlinks.h"

#include <QTest>

#include <qcorotask.h>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

namespace {

const QString kConfigPath = QStringLiteral("/api/app/config");
const QString kToken = QStringLiteral("Tok3n_abc");
const QString kOtherToken = QStringLiteral("Other-42x");

// The token is the path segment after /sub/. The default host is a built-in one, so such a link is
// accepted before any document has been applied.
QString linkWith(const QString& token, const QString& host = ServiceEndpoints::builtInSubscriptionHosts().first())
{
    return QStringLiteral("https://") + host + QStringLiteral("/sub/") + token;
}

// Pushes the texts one by one into an explicit array, because nlohmann turns a braced list into an
// object when every element is a pair starting with a string.
json list(const QStringList& texts)
{
    json array = json::array();
    for (const QString& text : texts)
        array.push_back(text.toStdString());
    return array;
}

// Counts from 1, so "s.h%1.net" with 32 gives s.h1.net to s.h32.net. The entries all differ, so
// removing duplicates cannot bring a list back under its limit.
QStringList numbered(const QString& pattern, int count)
{
    QStringList result;
    for (int i = 1; i <= count; ++i)
        result.append(pattern.arg(i));
    return result;
}

// The baseline that must pass every check. It names s.new-one.net twice to exercise the removal of
// duplicates, and carries an extra "note" key that must not cause a rejection.
json validDocument()
{
    return { { "version", 1 }, { "subscription_hosts", list({ "s.new-one.net", "upd.new-one.net", "s.new-one.net" }) },
        { "download_hosts", list({ "dl.new-one.net", "upl.new-one.net" }) },
        { "api_bases", list({ "https://app.vornvpn.net", "https://app.new-one.net" }) }, { "note", "ignored" } };
}

// Turns the outcome into a string the tables can compare: empty means applied. Only FormatError is
// caught, so an exception of another type escapes and fails the test.
QString applyError(const json& document, ServiceEndpoints& endpoints)
{
    try {
        applyDomainConfig(document, endpoints);
        return {};
    } catch (const FormatError& error) {
        return error.message();
    }
}

QString apiHost(int index)
{
    return QUrl(ServiceEndpoints::builtInApiBases().at(index)).host();
}

} // namespace

class TestDomainConfig : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ServiceFixture> m_fx;

    // Both accessors go through the fixture on each call instead of keeping a reference, so they
    // stay usable after restart().
    DomainConfigService& service() { return m_fx->access->domainConfig(); }
    ServiceEndpoints& endpoints() { return m_fx->access->endpoints(); }

    void serveConfig(int base, StandInReply reply) { m_fx->standIn.on(apiHost(base), "GET", kConfigPath, reply); }

    // Counts over all hosts, so a refresh that tries two bases adds two. Requests for other paths
    // are left out.
    int configRequests() const
    {
        int count = 0;
        for (const StandInRequest& request : m_fx->standIn.requests())
            count += request.path == kConfigPath ? 1 : 0;
        return count;
    }

    // Blocks until the coroutine ends. The result is true when a document was fetched and applied,
    // and false both when every base failed and when the refresh was skipped.
    bool refresh(const QString& link, bool force = false) { return QCoro::waitFor(service().refresh(link, force)); }

private Q_SLOTS:
    void initTestCase()
    {
        m_fx = std::make_unique<ServiceFixture>();
        QVERIFY2(m_fx->standIn.isReady(), qPrintable(m_fx->standIn.problem()));
    }

    // Qt Test runs this before each test function and each data row, so no row sees lists, replies
    // or records from the one before.
    void init() { m_fx->reset(); }

    void cleanupTestCase() { m_fx.reset(); }

    // Each row holds only the keys that differ from the valid document. A null value stands for a
    // missing key, since the merge can overwrite a key but not remove one. Limits are tested from
    // the edge: 32 subscription hosts pass and 33 do not, and 17 is too many for the other two
    // lists. A bad API list and a bad entry inside it give different messages.
    void checks_data()
    {
        QTest::addColumn<json>("changes");
        QTest::addColumn<QString>("error");
        const QString invalid = QStringLiteral("Invalid domain config");
        QTest::newRow("valid") << json::object() << QString();
        QTest::newRow("version 2") << json { { "version", 2 } } << "Unsupported domain config";
        QTest::newRow("no version") << json { { "version", nullptr } } << "Unsupported domain config";
        QTest::newRow("32 subscription hosts")
            << json { { "subscription_hosts", list(numbered("s.h%1.net", 32)) } } << QString();
        QTest::newRow("33 subscription hosts")
            << json { { "subscription_hosts", list(numbered("s.h%1.net", 33)) } } << invalid;
        QTest::newRow("unknown prefix") << json { { "subscription_hosts", list({ "sub.new-one.net" }) } } << invalid;
        QTest::newRow("prefix in capitals") << json { { "subscription_hosts", list({ "S.new-one.net" }) } } << invalid;
        QTest::newRow("too few labels") << json { { "subscription_hosts", list({ "s.net" }) } } << invalid;
        QTest::newRow("no subscription hosts") << json { { "subscription_hosts", json::array() } } << invalid;
        QTest::newRow("subscription host not text") << json { { "subscription_hosts", json::array({ 7 }) } } << invalid;
        QTest::newRow("download host with subscription prefix")
            << json { { "download_hosts", list({ "s.new-one.net" }) } } << invalid;
        QTest::newRow("17 download hosts")
            << json { { "download_hosts", list(numbered("dl.h%1.net", 17)) } } << invalid;
        QTest::newRow("no api bases") << json { { "api_bases", json::array() } } << "Invalid API bases";
        QTest::newRow("api bases missing") << json { { "api_bases", nullptr } } << "Invalid API bases";
        QTest::newRow("17 api bases") << json { { "api_bases", list(numbered("https://app.h%1.net", 17)) } }
                                      << "Invalid API bases";
        QTest::newRow("api base with path")
            << json { { "api_bases", list({ "https://app.new-one.net/api" }) } } << "Invalid API base";
        QTest::newRow("api base not text") << json { { "api_bases", json::array({ 1 }) } } << "Invalid API base";
    }

    void checks()
    {
        QFETCH(json, changes);
        QFETCH(QString, error);
        json document = validDocument();
        for (const auto& [key, value] : changes.items())
            document[key] = value;
        ServiceEndpoints endpoints;
        QCOMPARE(applyError(document, endpoints), error);
        // A rejected document must change nothing at all. In the "no api bases" row both host
        // lists are valid, so they would show up here if lists were applied as they were checked.
        if (!error.isEmpty()) {
            QCOMPARE(endpoints.subscriptionHosts(), ServiceEndpoints::builtInSubscriptionHosts());
            QCOMPARE(endpoints.downloadHosts(), ServiceEndpoints::builtInDownloadHosts());
            QCOMPARE(endpoints.apiBaseUrls(), ServiceEndpoints::builtInApiBases());
        }
    }

    // The three lists follow different rules: subscription hosts and API bases are replaced, while
    // configured download hosts go in front of the built-in ones. The repeated s.new-one.net is
    // kept once, at its first position.
    void appliedListsReplaceTheBuiltInOnes()
    {
        ServiceEndpoints endpoints;
        QCOMPARE(applyError(validDocument(), endpoints), QString());
        QCOMPARE(endpoints.subscriptionHosts(), (QStringList { "s.new-one.net", "upd.new-one.net" }));
        QCOMPARE(endpoints.downloadHosts(),
            QStringList({ "dl.new-one.net", "upl.new-one.net" }) + ServiceEndpoints::builtInDownloadHosts());
        QCOMPARE(endpoints.apiBaseUrls(), (QStringList { "https://app.vornvpn.net", "https://app.new-one.net" }));

        // A configured host that is also built in keeps its configured place, once.
        json document = validDocument();
        // Applies to the same endpoints a second time. The third built-in host moves to the front
        // and the other four follow in their old order, giving six entries; upl.new-one.net from
        // the first document is gone, so applies do not accumulate.
        const QStringList builtIn = ServiceEndpoints::builtInDownloadHosts();
        document["download_hosts"] = list({ builtIn.at(2), "dl.new-one.net" });
        QCOMPARE(applyError(document, endpoints), QString());
        QCOMPARE(endpoints.downloadHosts(),
            (QStringList {
                builtIn.at(2), "dl.new-one.net", builtIn.at(0), builtIn.at(1), builtIn.at(3), builtIn.at(4) }));
    }

    void refreshFetchesAppliesAndStores()
    {
        serveConfig(0, StandInReply::json(200, validDocument()));
        QVERIFY(refresh(linkWith(kToken)));

        const auto seen = m_fx->standIn.requestsTo(apiHost(0), kConfigPath);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().header("authorization"), "Bearer " + kToken.toUtf8());
        QCOMPARE(endpoints().subscriptionHosts(), (QStringList { "s.new-one.net", "upd.new-one.net" }));
        QVERIFY(isKnownSubscriptionUrl(linkWith(kToken, "upd.new-one.net"), endpoints()));

        const auto stored = m_fx->settings->domainConfig();
        QVERIFY(stored);
        // The document is stored as received, with the ignored note and the repeated host, and not
        // as the reduced lists in use.
        QVERIFY(stored->at("config") == validDocument());
        QVERIFY(stored->at("updated") == m_fx->clock.nowMs());
    }

    void storedCopySurvivesRestart()
    {
        serveConfig(0, StandInReply::json(200, validDocument()));
        QVERIFY(refresh(linkWith(kToken)));
        const qint64 appliedAt = m_fx->clock.nowMs();

        m_fx->clock.advance(1h);
        // A restart loses the applied lists but not the settings. The records are cleared
        // afterwards so that the counts below start at zero, and the built-in lists stay in force
        // until loadStored() is called.
        m_fx->restart();
        m_fx->standIn.clearRecords();
        QCOMPARE(endpoints().subscriptionHosts(), ServiceEndpoints::builtInSubscriptionHosts());
        service().loadStored();
        QCOMPARE(endpoints().subscriptionHosts(), (QStringList { "s.new-one.net", "upd.new-one.net" }));
        QCOMPARE(endpoints().apiBaseUrls(), (QStringList { "https://app.vornvpn.net", "https://app.new-one.net" }));
        QCOMPARE(service().lastUpdatedAt(), appliedAt);

        // Only 1 of the 6 hours has passed, counted from the stored time and not from the restart.
        // The skipped call does not count as an attempt, so the forced one right after it may go
        // out.
        QVERIFY(!refresh(linkWith(kToken))); // less than 6 hours after the stored apply
        QCOMPARE(configRequests(), 0);
        QVERIFY(refresh(linkWith(kToken), true));
        QCOMPARE(configRequests(), 1);
    }

    void damagedStoredCopyKeepsTheBuiltInLists_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not JSON") << "{config";
        QTest::newRow("config fails the checks") << R"({"config":{"version":2},"updated":1})";
        QTest::newRow("config not an object") << R"({"config":[1,2],"updated":1})";
    }

    // Writes the raw text below the settings layer, then loads it as a new start would. Two rows
    // carry "updated":1, so the last check also shows that this time is not taken over when its
    // config is rejected.
    void damagedStoredCopyKeepsTheBuiltInLists()
    {
        QFETCH(QString, stored);
        m_fx->store->setString(QStringLiteral("vorn2_domain_config"), stored);
        m_fx->restart();
        service().loadStored();
        QCOMPARE(endpoints().subscriptionHosts(), ServiceEndpoints::builtInSubscriptionHosts());
        QCOMPARE(endpoints().apiBaseUrls(), ServiceEndpoints::builtInApiBases());
        QVERIFY(!service().lastUpdatedAt());
    }

    void everyFailureMovesOnToTheNextBase_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // Each row is unusable for its own reason. The oversized body is a valid document padded
        // with spaces to 16385 bytes; trailing spaces are legal JSON, so only its length can cause
        // the rejection. The 429 row shows that a JSON object does not make up for a bad status.
        QTest::newRow("unsupported version") << 200 << QByteArray(R"({"version":2})");
        QTest::newRow("one byte over 16384")
            << 200 << QByteArray::fromStdString(validDocument().dump()).append(QByteArray(16385, ' ')).left(16385);
        QTest::newRow("JSON list") << 200 << QByteArray("[1]");
        QTest::newRow("429 with a JSON object") << 429 << QByteArray(R"({"detail":"slow down"})");
        QTest::newRow("204") << 204 << QByteArray();
        QTest::newRow("invalid UTF-8") << 200 << QByteArray("{\"version\":1,\"x\":\"\xff\"}");
    }

    void everyFailureMovesOnToTheNextBase()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        serveConfig(0, StandInReply::text(status, body, "application/json"));
        serveConfig(1, StandInReply::json(200, validDocument()));
        QVERIFY(refresh(linkWith(kToken)));
        // One request to the base that failed and one to the next, whose document is then applied.
        QCOMPARE(configRequests(), 2);
        QCOMPARE(endpoints().subscriptionHosts(), (QStringList { "s.new-one.net", "upd.new-one.net" }));
    }

    // No reply is registered, so the refresh goes through the bases with three requests, then
    // reports false without touching the lists or storing anything.
    void failureEverywhereChangesNothing()
    {
        QVERIFY(!refresh(linkWith(kToken)));
        QCOMPARE(configRequests(), 3);
        QCOMPARE(endpoints().subscriptionHosts(), ServiceEndpoints::builtInSubscriptionHosts());
        QVERIFY(!m_fx->settings->domainConfig());
    }

    // The spacing is kept per token and starts with failed attempts too. After 30 seconds even a
    // forced call sends nothing, while another token is not held back; it adds exactly one request
    // because the first base now answers.
    void attemptsForOneTokenAreSpaced()
    {
        QVERIFY(!refresh(linkWith(kToken)));
        const int afterFirst = configRequests();
        m_fx->clock.advance(30s);
        QVERIFY(!refresh(linkWith(kToken), true)); // forced, but the same token within a minute
        QCOMPARE(configRequests(), afterFirst);
        serveConfig(0, StandInReply::json(200, validDocument()));
        QVERIFY(refresh(linkWith(kOtherToken), true)); // another token asks at once
        QCOMPARE(configRequests(), afterFirst + 1);
        QCOMPARE(m_fx->standIn.requests().last().header("authorization"), "Bearer " + kOtherToken.toUtf8());
    }

    // The first call runs up to its first wait before the second begins. The second returns false
    // at once instead of sharing the first result, and force does not change that.
    void concurrentRefreshForOneTokenSendsOneRequest()
    {
        serveConfig(0, StandInReply::json(200, validDocument()));
        auto one = service().refresh(linkWith(kToken));
        auto two = service().refresh(linkWith(kToken), true);
        QVERIFY(QCoro::waitFor(std::move(one)));
        QVERIFY(!QCoro::waitFor(std::move(two)));
        QCOMPARE(configRequests(), 1);
    }

    // Without a token there is nothing to authorise a config request with, so an unknown host is
    // refused locally. Checking all recorded requests, not only config ones, shows that nothing
    // was sent, even when forced.
    void linkWithoutTokenSendsNothing()
    {
        QVERIFY(!QCoro::waitFor(service().isAllowedSubscriptionUrl(QStringLiteral("https://s.unknown-host.net/ab"))));
        QVERIFY(!refresh(QStringLiteral("https://s.unknown-host.net/sub"), true));
        QVERIFY(m_fx->standIn.requests().isEmpty());
    }

    // An unknown host makes the service fetch the configuration with the token from that same link
    // and then judge the link again by the new lists.
    void newHostIsAllowedOnceTheServiceListsIt()
    {
        serveConfig(0, StandInReply::json(200, validDocument()));
        const QString link = linkWith(kToken, QStringLiteral("s.new-one.net"));
        QVERIFY(!isKnownSubscriptionUrl(link, endpoints()));
        QVERIFY(QCoro::waitFor(service().isAllowedSubscriptionUrl(link)));
        QCOMPARE(m_fx->standIn.requests().last().header("authorization"), "Bearer " + kToken.toUtf8());

        m_fx->standIn.clearRecords();
        // Built-in hosts stay allowed although the applied document has replaced the subscription
        // list. A host in neither place is still refused.
        QVERIFY(QCoro::waitFor(service().isAllowedSubscriptionUrl(linkWith(kToken)))); // built in: no request
        QVERIFY(!QCoro::waitFor(service().isAllowedSubscriptionUrl(linkWith(kToken, "s.elsewhere.org"))));
    }
};

QTEST_GUILESS_MAIN(TestDomainConfig)
#include "tst_domainconfig.moc"
