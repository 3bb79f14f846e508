/*
 * Runs the subscription download against a scripted local server. A test lays down replies per
 * host and path, drives the coroutine to its end with awaitTask, then compares the result or the
 * error text with the requests the server recorded. The tests climb from one fetch of one link,
 * through the list of candidate hosts, to the full download that reads the configuration first and
 * stores the host that answered. The fixture and the log are built once and shared, so each test
 * leans on the reset in init to start afresh.
 */
#include "store/applog.h"
#include "peers/awaittask.h"
#include "peers/localpeers.h"
#include "peers/servicefixture.h"
#include "service/subscriptionerror.h"
#include "service/subscriptionfetch.h"

#include <QTest>

using namespace vorn;
using namespace vorn::test;
using json = nlohmann::ordered_json;

namespace {

// The same path is scripted on every host, because a fetch moves the link from host to host and
// keeps its path.
const QString kPath = QStringLiteral("/sub/Tok3n_abc");
const QString kConfigPath = QStringLiteral("/api/app/config");

// The tests ask for indexes 0 to 2, and at() asserts on a bad index, so the built-in list needs at
// least three hosts.
QString host(int index)
{
    return ServiceEndpoints::builtInSubscriptionHosts().at(index);
}

QString linkOn(const QString& onHost)
{
    return QStringLiteral("https://") + onHost + kPath;
}

// documents(2) gives [{"remarks":"Loc 1","outbounds":[]},{"remarks":"Loc 2","outbounds":[]}], the
// smallest body that passes the shape check with names in it. Starting from json::array() keeps
// the result a list even for a count of 0.
QByteArray documents(int count)
{
    json list = json::array();
    for (int i = 1; i <= count; ++i)
        list.push_back({ { "remarks", "Loc " + std::to_string(i) }, { "outbounds", json::array() } });
    return QByteArray::fromStdString(list.dump());
}

// The device strings hold a tab, an accented letter, a control character and outer blanks on
// purpose: none of these may reach a request header. The header test expects "Pixel7" and "14"
// from them.
ClientInfo client()
{
    return ClientInfo { QStringLiteral("2.1.0"), QStringLiteral("0f0e0d0c-0b0a-4908-8706-050403020100"),
        DeviceInfo { QStringLiteral("Pixel\t7\u00e9 "), QStringLiteral(" 14\u0007 ") } };
}

// Gives the text of the SubscriptionError a task ends with, or an empty string if it succeeds, so
// a fetch that wrongly succeeds fails the comparison with the expected text. Any other exception
// type passes through and fails the test. The task is moved because it cannot be copied.
template <typename T> QString failureOf(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const SubscriptionError& error) {
        return error.message();
    }
    return {};
}

// A JSON array padded with blanks to exactly the given size.
QByteArray paddedBody(qint64 size)
{
    // The two brackets count towards the size, so size must be at least 2; a size of 5 gives a
    // bracket, three blanks and a bracket. The result is a valid empty list, which leaves its
    // length as the only ground for refusal.
    return "[" + QByteArray(size - 2, ' ') + "]";
}

} // namespace

class TestSubscriptionFetch : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceFixture> m_fx;
    // Holds the address of the fixture's clock. Being declared after m_fx it is destroyed first,
    // so the clock outlives the log.
    std::unique_ptr<AppLog> m_log;

    // Owned by the fixture, so the pointer is usable only once initTestCase has run.
    ServiceAccess* access() { return m_fx->access.get(); }

private Q_SLOTS:
    void initTestCase()
    {
        // These are the two hosts that the configuration in the download test hands out, so the
        // local server has to know them from the start.
        m_fx = std::make_unique<ServiceFixture>(
            QStringList { QStringLiteral("s.new-one.net"), QStringLiteral("upd.new-one.net") });
        // Qt Test skips all test functions when initTestCase fails, so a server that could not
        // start is reported once, with its own explanation.
        QVERIFY2(m_fx->standIn.isReady(), qPrintable(m_fx->standIn.problem()));
        m_log = std::make_unique<AppLog>(&m_fx->clock, QString());
    }

    // Qt Test calls this before each test function and again before each data row. The tests
    // depend on it to undo changes to shared state: noHostsLeft, for one, empties the host list
    // that others fetch from. The log is not renewed here.
    void init() { m_fx->reset(); }

    void identityHeadersAndAnswerHeaders()
    {
        StandInReply reply = StandInReply::text(200, documents(2), "application/json");
        // The names go out in mixed case and are looked up in lower case below, so the test also
        // pins that the case of a header name does not matter.
        reply.headers.append({ QByteArray("Subscription-Userinfo"), QByteArray("upload=1; download=2") });
        reply.headers.append({ QByteArray("Profile-Title"), QByteArray("base64:0J/RgNC+0YTQuNC70Yw=") });
        m_fx->standIn.on(host(0), "GET", kPath, reply);

        const SubscriptionAnswer answer
            = awaitTask(fetchSubscriptionFrom(client(), linkOn(host(0)), std::nullopt, access()));
        QCOMPARE(answer.body, QString::fromUtf8(documents(2)));
        QCOMPARE(answer.headers.value(QStringLiteral("subscription-userinfo")), QStringLiteral("upload=1; download=2"));
        QCOMPARE(
            SubscriptionUsage::fromHeaders(answer.headers).title, std::optional<QString>(QStringLiteral("Профиль")));

        // The count is compared before first() is called, since first() must not be used on an
        // empty list.
        const auto requests = m_fx->standIn.requestsTo(host(0), kPath);
        QCOMPARE(requests.size(), 1);
        const StandInRequest& sent = requests.first();
        // The same identifier is expected under both header names.
        QCOMPARE(sent.header("x-hwid"), std::optional<QByteArray>(client().hwid.toUtf8()));
        QCOMPARE(sent.header("hwid"), std::optional<QByteArray>(client().hwid.toUtf8()));
        QCOMPARE(sent.header("x-device-os"), std::optional<QByteArray>("Android"));
        QCOMPARE(sent.header("x-ver-os"), std::optional<QByteArray>("14"));
        QCOMPARE(sent.header("x-device-model"), std::optional<QByteArray>("Pixel7"));
        QCOMPARE(sent.header("accept"), std::optional<QByteArray>("application/json, */*"));
        QCOMPARE(sent.header("user-agent"), std::optional<QByteArray>("vorn/2.1.0"));
    }

    void firstCandidateFailure_data()
    {
        // A status of 0 is no HTTP status: it marks the row where the host refuses the connection.
        // The other rows give the reply of the first host, and error is the text that must come
        // out.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("not found") << 404 << QByteArray("<html>no</html>") << "Сервер подписки ответил 404";
        QTest::newRow("redirect not followed") << 302 << QByteArray() << "Сервер подписки ответил 302";
        QTest::newRow("object without outbounds") << 200 << QByteArray("{}") << "Сервер вернул неподходящий ответ";
        // One element without outbounds spoils the whole list, even though the first element is
        // fine.
        QTest::newRow("one bad element") << 200 << QByteArray(R"([{"remarks":"a","outbounds":[]},{"remarks":"b"}])")
                                         << "Сервер вернул неподходящий ответ";
        QTest::newRow("not json") << 200 << QByteArray("proxies: []") << "Не удалось загрузить подписку";
        // One byte past the limit. The body is otherwise valid, so only the size check can refuse
        // it; bodyAtTheCapPasses covers the limit itself.
        QTest::newRow("over the cap") << 200 << paddedBody(kMaxSubscriptionBytes + 1)
                                      << "Ответ подписки слишком большой";
        // The byte 0xff occurs nowhere in valid UTF-8. The expected text is the one for a failed
        // connection, not the one for a body that does not parse.
        QTest::newRow("malformed utf-8") << 200 << QByteArray("[{\"remarks\":\"\xff\",\"outbounds\":[]}]")
                                         << "Не удалось связаться с сервером подписки";
        QTest::newRow("refused") << 0 << QByteArray() << "Не удалось связаться с сервером подписки";
    }

    // The first failure is the one reported, though later hosts fail otherwise.
    void firstCandidateFailure()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        // A refusal needs a host mode, as there is no reply to script. The redirect points at the
        // second host, which answers 500 on that path: if it were followed, the error would name
        // 500 instead of 302 and the second host would see one request too many.
        if (status == 0)
            m_fx->standIn.setHostMode(host(0), ServiceStandIn::HostMode::refuse);
        else if (status == 302)
            m_fx->standIn.on(host(0), "GET", kPath, StandInReply::redirect(linkOn(host(1))));
        else
            m_fx->standIn.on(host(0), "GET", kPath, StandInReply::text(status, body, "application/json"));
        // No row expects status 500, so reporting this later failure instead of the first one
        // would show up in the comparison.
        m_fx->standIn.on(host(1), "GET", kPath, StandInReply::text(500, "down"));
        QCOMPARE(failureOf(fetchSubscription(client(), linkOn(host(0)), std::nullopt, std::nullopt, access())), error);
        QCOMPARE(m_fx->standIn.requestsTo(host(1), kPath).size(), 1); // every candidate was tried
    }

    // The limit is inclusive. The body is plain ASCII, so its length in characters equals its
    // length in bytes and can be compared with the limit directly.
    void bodyAtTheCapPasses()
    {
        m_fx->standIn.on(host(0), "GET", kPath, StandInReply::text(200, paddedBody(kMaxSubscriptionBytes)));
        const auto fetched
            = awaitTask(fetchSubscription(client(), linkOn(host(0)), std::nullopt, std::nullopt, access()));
        QCOMPARE(fetched.body.size(), kMaxSubscriptionBytes);
    }

    // Hosts 0 and 1 have no scripted reply and fail, so the fetch walks on to host 2 and returns
    // the link that worked. Passed back as the preferred link, it is tried first, and the second
    // fetch makes a single attempt.
    void laterCandidateAnswersAndPreferredGoesFirst()
    {
        m_fx->standIn.on(host(2), "GET", kPath, StandInReply::text(200, documents(3)));
        const auto fetched
            = awaitTask(fetchSubscription(client(), linkOn(host(0)), std::nullopt, std::nullopt, access()));
        QCOMPARE(fetched.link, linkOn(host(2)));
        QCOMPARE(m_fx->standIn.attempts(), (QStringList { host(0), host(1), host(2) }));

        // Drops only the recorded requests, so attempts() covers the second fetch alone; the
        // scripted reply stays and answers again.
        m_fx->standIn.clearRecords();
        awaitTask(fetchSubscription(client(), linkOn(host(0)), fetched.link, std::nullopt, access()));
        QCOMPARE(m_fx->standIn.attempts(), QStringList { host(2) });
    }

    // The path is the usual one and only the host differs, so the refusal rests on the host. It
    // must come before any connection is tried.
    void foreignLinkSendsNothing()
    {
        QCOMPARE(failureOf(fetchSubscription(client(), QStringLiteral("https://example.com/sub/Tok3n_abc"),
                     std::nullopt, std::nullopt, access())),
            QStringLiteral("Принимаются только ссылки подписки vorn"));
        QVERIFY(m_fx->standIn.attempts().isEmpty());
    }

    void noHostsLeft()
    {
        access()->endpoints().setSubscriptionHosts({});
        // A built-in host stays the service's own, but none is configured to fetch from.
        QCOMPARE(failureOf(fetchSubscription(client(), linkOn(host(0)), std::nullopt, std::nullopt, access())),
            QStringLiteral("Нет доступных адресов подписки"));
    }

    // The domain configuration is asked first; its hosts replace the built-in
    // ones, and the host that answered is remembered for the next download.
    void downloadUsesConfiguredHostsAndRemembersTheWorkingOne()
    {
        // The configuration repeats the built-in API base, so the API address stays the one
        // scripted below while the subscription hosts change.
        const json config
            = { { "version", 1 }, { "subscription_hosts", json::array({ "s.new-one.net", "upd.new-one.net" }) },
                  { "download_hosts", json::array({ "dl.new-one.net" }) },
                  { "api_bases", json::array({ ServiceEndpoints::builtInApiBases().first().toStdString() }) } };
        m_fx->standIn.on(QUrl(ServiceEndpoints::builtInApiBases().first()).host(), "GET", kConfigPath,
            StandInReply::json(200, config));
        // s.new-one.net is listed first but has no reply for this path, so it is asked once and
        // fails before upd.new-one.net answers. The link's own host is not in the configuration
        // and must not be contacted.
        m_fx->standIn.on(QStringLiteral("upd.new-one.net"), "GET", kPath, StandInReply::text(200, documents(1)));

        const auto answer = awaitTask(downloadSubscription(client(), linkOn(host(0)), std::nullopt, access()));
        QCOMPARE(answer.body, QString::fromUtf8(documents(1)));
        QCOMPARE(m_fx->settings->workingSubscriptionUrl(), std::optional(linkOn(QStringLiteral("upd.new-one.net"))));
        QCOMPARE(m_fx->standIn.requestsTo(QStringLiteral("s.new-one.net"), kPath).size(), 1);
        QVERIFY(m_fx->standIn.requestsTo(host(0), kPath).isEmpty());
        // Checks the very last log line, so logging anything after the host that answered would
        // break this test.
        QVERIFY(m_log->lines().last().endsWith(QStringLiteral("answered from upd.new-one.net")));

        // The remembered host now goes first, so s.new-one.net is not asked again. The check looks
        // at one host and path rather than at all attempts, which leaves room for another request
        // for the configuration.
        m_fx->standIn.clearRecords();
        awaitTask(downloadSubscription(client(), linkOn(host(0)), std::nullopt, access()));
        QVERIFY(m_fx->standIn.requestsTo(QStringLiteral("s.new-one.net"), kPath).isEmpty());
    }

    void failedDownloadStoresNothing()
    {
        // With nothing scripted the hosts answer 404 and the download fails. The link stored
        // before must survive, neither cleared nor overwritten.
        m_fx->settings->setWorkingSubscriptionUrl(linkOn(host(1)));
        QCOMPARE(failureOf(downloadSubscription(client(), linkOn(host(0)), std::nullopt, access())),
            QStringLiteral("Сервер подписки ответил 404"));
        QCOMPARE(m_fx->settings->workingSubscriptionUrl(), std::optional(linkOn(host(1))));
    }

    // A proxy with a login stands in for the running tunnel.
    void throughAnAuthenticatedProxy()
    {
        TinyproxyPeer proxy;
        if (!proxy.start(QStringLiteral("tun"), QStringLiteral("s3cret")))
            QSKIP("tinyproxy is not installed");
        m_fx->standIn.on(host(0), "GET", kPath, StandInReply::text(200, documents(2)));
        const QString directive = QStringLiteral("PROXY tun:s3cret@127.0.0.1:%1").arg(proxy.port());
        const auto answer = awaitTask(fetchSubscriptionFrom(client(), linkOn(host(0)), directive, access()));
        QCOMPARE(answer.body, QString::fromUtf8(documents(2)));

        // The reply for the host is still scripted, so a fetch that ignored the directive would
        // succeed here. Its failure with a wrong password shows that the traffic really takes the
        // proxy.
        const QString wrong = QStringLiteral("PROXY tun:nope@127.0.0.1:%1").arg(proxy.port());
        QCOMPARE(failureOf(fetchSubscriptionFrom(client(), linkOn(host(0)), wrong, access())),
            QStringLiteral("Не удалось связаться с сервером подписки"));
    }
};

// Runs the tests under a core application, which supplies the event loop without needing a
// display. The moc file is included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSubscriptionFetch)
#include "tst_subscriptionfetch.moc"
