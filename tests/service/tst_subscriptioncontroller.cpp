#include "core/appcontroller.h"
#include "peers/eventwait.h"
#include "store/settingsstore.h"
#include "peers/awaittask.h"
#include "peers/connectfixture.h"
#include "peers/localpeers.h"
#include "peers/servicesigner.h"
#include "peers/servicestandin.h"
#include "platform/clock.h"
#include "service/serviceaccess.h"
#include "service/subscriptionerror.h"

#include <QTest>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

namespace {

const QString kPath = QStringLiteral("/sub/Tok3n_abc");
const QString kOtherPath = QStringLiteral("/sub/Other_42x");
const QString kConfigPath = QStringLiteral("/api/app/config");
const QString kNewHost = QStringLiteral("s.new-one.net");

// The index must be within the built-in list. The tests use 0 and 1, so the list needs at least
// two hosts.
QString host(int index)
{
    return ServiceEndpoints::builtInSubscriptionHosts().at(index);
}

QString linkOn(const QString& onHost, const QString& path = kPath)
{
    return QStringLiteral("https://") + onHost + path;
}

// Builds a subscription body with one document per name. The empty "outbounds" array matters,
// since documents without that field are refused.
QByteArray documents(const QStringList& names)
{
    // An explicit array, because a default json value is null: for no names the body has to be
    // "[]", which a later test compares with the stored text.
    json list = json::array();
    for (const QString& name : names)
        list.push_back({ { "remarks", name.toStdString() }, { "outbounds", json::array() } });
    return QByteArray::fromStdString(list.dump());
}

// The extra headers are added to those the reply already has, so the content type stays.
StandInReply answer(const QStringList& names, HttpHeaders headers = {})
{
    StandInReply reply = StandInReply::text(200, documents(names), "application/json");
    reply.headers += headers;
    return reply;
}

// The status map as the tunnel would report it. "check" is left out when empty, so a status
// without a check endpoint has no such field.
QVariantMap status(const QString& name, const QString& check = {})
{
    QVariantMap map { { QStringLiteral("status"), name } };
    if (!check.isEmpty())
        map.insert(QStringLiteral("check"), check);
    return map;
}

QStringList names(const QList<Location>& locations)
{
    QStringList out;
    for (const Location& location : locations)
        out.append(location.name());
    return out;
}

} // namespace

class TestSubscriptionController : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceStandIn> m_standIn;
    // Its public key takes the place of the built-in one in make().
    BootstrapSigner m_signer;
    std::unique_ptr<ControllerFixture> m_fx;

    AppController& make()
    {
        m_standIn->reset();
        AppController& c = m_fx->make();
        BootstrapSource source = BootstrapSource::builtIn();
        source.publicKey = m_signer.publicKey();
        // The service access works on this controller's settings and the fixture's clock, so it
        // can be built only once the controller exists.
        c.setServiceAccess(
            std::make_unique<ServiceAccess>(c.settings(), m_fx->clock(), m_standIn->transport(), source));
        return c;
    }
    AppController& c() { return m_fx->controller(); }
    // Counts the requests recorded since the last reset() or clearRecords(), which is why many
    // tests clear the records just before the part they measure.
    int fetchesOf(const QString& onHost, const QString& path = kPath) const
    {
        return int(m_standIn->requestsTo(onHost, path).size());
    }
    // A controller whose subscription on the first host has the given locations.
    AppController& subscribed(const QStringList& locations)
    {
        AppController& controller = make();
        // The answer must be in place before the link is added, because adding fetches at once.
        m_standIn->on(host(0), "GET", kPath, answer(locations));
        awaitTask(controller.addSubscription(linkOn(host(0))));
        return controller;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_standIn = std::make_unique<ServiceStandIn>(QStringList { kNewHost });
        QVERIFY2(m_standIn->isReady(), qPrintable(m_standIn->problem()));
        m_fx = std::make_unique<ControllerFixture>();
    }

    // Add: the domain configuration names the hosts, the first configured
    // host is asked first, and its answer becomes locations and usage.
    void addBecomesLocationsAndSummary()
    {
        AppController& controller = make();
        // The configuration names only the new host for subscriptions, while the link added below
        // is on a built-in one. That lets the request counts show which of the two was asked.
        const json config = { { "version", 1 }, { "subscription_hosts", json::array({ kNewHost.toStdString() }) },
            { "download_hosts", json::array({ "dl.new-one.net" }) },
            { "api_bases", json::array({ ServiceEndpoints::builtInApiBases().first().toStdString() }) } };
        m_standIn->on(QUrl(ServiceEndpoints::builtInApiBases().first()).host(), "GET", kConfigPath,
            StandInReply::json(200, config));
        // The headers mix good and odd values: uneven spacing in the usage, a support link that
        // does not decode next to a good one under another name, and an announcement with spaces
        // around it.
        m_standIn->on(kNewHost, "GET", kPath,
            answer({ QStringLiteral("Германия"), QStringLiteral("Нидерланды") },
                { { "subscription-userinfo", "upload=10;download=20; total=100; expire=1800000000" },
                    { "profile-update-interval", "12" }, { "support-url", "base64:!!" },
                    { "profile-support-url", "https://t.me/help" }, { "profile-announce", " Скидки " } }));

        awaitTask(controller.addSubscription(QStringLiteral("  ") + linkOn(host(0)) + QStringLiteral(" ")));

        // The spaces around the link are gone, but its host is still the one the user gave,
        // although the fetch went to another.
        QCOMPARE(controller.settings().subscriptionUrl(), std::optional(linkOn(host(0))));
        QCOMPARE(
            names(controller.locations()), (QStringList { QStringLiteral("Германия"), QStringLiteral("Нидерланды") }));
        QCOMPARE(fetchesOf(kNewHost), 1);
        QCOMPARE(fetchesOf(host(0)), 0);
        QVERIFY(!controller.lastError());
        QVERIFY(!controller.refreshing());
        // Used bytes are upload plus download: 10 + 20 = 30.
        QCOMPARE(controller.subscriptionInfo().usedBytes, std::optional<qint64>(30));
        QCOMPARE(controller.subscriptionRefreshHours(), 12);
        QVERIFY(controller.subscriptionRefreshTimer());
        QVERIFY(m_fx->journal(QStringLiteral("Subscription")).contains(QStringLiteral("refreshed: 2 locations")));

        const auto summary = controller.subscriptionSummary();
        QVERIFY(summary);
        QCOMPARE(summary->url, linkOn(host(0)));
        QCOMPARE(summary->totalBytes, std::optional<qint64>(100));
        // The header gives the expiry in seconds since the epoch.
        QCOMPARE(summary->expiresAt->toSecsSinceEpoch(), 1800000000);
        QCOMPARE(summary->locationCount, 2);
        // The time comes from the fixture's clock, so it can be compared to the millisecond.
        QCOMPARE(summary->updatedAt->toMSecsSinceEpoch(), m_fx->clock().nowMs());
        QVERIFY(!summary->supportUrl); // a broken first value does not fall back
        QCOMPARE(summary->announcement, std::optional<QString>(QStringLiteral("Скидки")));

        // The stored answer comes back after a restart without fetching.
        m_standIn->clearRecords();
        // Emptying the list in memory imitates the restart. The names and the interval of 12 hours
        // can then come only from the settings.
        controller.setLocations({});
        awaitTask(controller.loadCachedSubscription());
        QCOMPARE(controller.locationCount(), 2);
        QCOMPARE(controller.subscriptionInfo().updateIntervalHours, std::optional(12));
        QVERIFY(m_standIn->requests().isEmpty());
    }

    void foreignLinkIsRefused()
    {
        AppController& controller = make();
        try {
            // The path is the same as in an accepted link, so the host alone is the reason for the
            // refusal.
            awaitTask(controller.addSubscription(QStringLiteral("https://example.com/sub/Tok3n_abc")));
            QFAIL("accepted");
        } catch (const SubscriptionError& error) {
            QCOMPARE(error.message(), QStringLiteral("Принимаются только ссылки подписки vorn"));
        }
        QVERIFY(!controller.settings().subscriptionUrl());
    }

    void badAnswerKeepsTheOldState_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("error");
        const QString notVorn = QStringLiteral("Сервер вернул неподходящий ответ");
        QTest::newRow("not found") << 404 << QByteArray("<html/>") << false << "Сервер подписки ответил 404";
        // Valid JSON in a successful answer, but not subscription documents, so the check of the
        // content has to refuse it.
        QTest::newRow("object of documents without outbounds") << 200 << QByteArray("{\"a\":1}") << false << notVorn;
        QTest::newRow("not json") << 200 << QByteArray("vless://x") << false << "Не удалось загрузить подписку";
        // 0xc3 opens a two-byte character and 0x28 cannot continue it. Such bytes get another
        // message than text that is not JSON.
        QTest::newRow("not utf-8") << 200 << QByteArray("[\"\xc3\x28\"]") << false
                                   << "Не удалось связаться с сервером подписки";
        // 4 * 1024 * 1024 + 1 bytes, one more than 4 MiB.
        QTest::newRow("over the cap") << 200 << QByteArray(4194305, ' ') << false << "Ответ подписки слишком большой";
        // The controller had no error before, so a silent failure must leave the text empty.
        QTest::newRow("silent keeps the previous error") << 404 << QByteArray() << true << QString();
    }

    void badAnswerKeepsTheOldState()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, silent);
        QFETCH(QString, error);
        AppController& controller = subscribed({ QStringLiteral("A"), QStringLiteral("B") });
        const auto storedBody = controller.settings().subscriptionBody();
        const auto storedAt = controller.settings().subscriptionUpdatedAt();
        // Time has to move on, or a wrongly renewed update time would equal the old one and go
        // unnoticed.
        m_fx->clock().advance(2h);
        m_standIn->on(host(0), "GET", kPath, StandInReply::text(status, body, "application/json"));

        awaitTask(controller.refreshSubscription(silent));

        QCOMPARE(names(controller.locations()), (QStringList { QStringLiteral("A"), QStringLiteral("B") }));
        QCOMPARE(controller.settings().subscriptionBody(), storedBody);
        QCOMPARE(controller.settings().subscriptionUpdatedAt(), storedAt);
        QCOMPARE(controller.lastErrorText(), error);
        QVERIFY(!controller.refreshing());
        const QStringList journal = m_fx->journal(QStringLiteral("Subscription"));
        // A silent refresh hides the error from the user, but the journal still records it.
        QVERIFY(journal.last().startsWith(QStringLiteral("refresh failed: ")));
    }

    void emptyListStoresAndSaysSo()
    {
        AppController& controller = subscribed({ QStringLiteral("A") });
        // A ping and a hidden mark for "A" are planted so that the test can see both disappear
        // along with the location.
        controller.pingsRef().insert(QStringLiteral("A"), 40);
        controller.settings().setHidden({ QStringLiteral("A") });
        m_standIn->on(host(0), "GET", kPath, answer({}));
        awaitTask(controller.refreshSubscription());
        QCOMPARE(controller.locationCount(), 0);
        // An empty list is a valid answer, unlike the bad ones: it replaces the stored body and
        // the locations, and the error text only explains the result.
        QCOMPARE(controller.settings().subscriptionBody(), std::optional<QString>(QStringLiteral("[]")));
        QCOMPARE(controller.lastErrorText(), QStringLiteral("В подписке нет локаций: проверьте срок в боте"));
        QVERIFY(controller.pings().isEmpty());
        QVERIFY(controller.settings().hidden().isEmpty());
    }

    // The timer runs on the injected clock: the suggested hours, the user's
    // hours over them, and 0 for none.
    void refreshSchedule()
    {
        AppController& controller = subscribed({ QStringLiteral("A") });
        controller.scheduleSubscriptionRefresh(); // as the start does
        // The answer had no interval header, so the default of one hour applies.
        QCOMPARE(controller.subscriptionRefreshHours(), 1);
        m_standIn->clearRecords();
        m_fx->clock().advance(59min);
        // Real time, needed for the event loop to deliver a refresh that came too early. Without
        // it, the count below would be 0 whether or not the timer had fired.
        QTest::qWait(20);
        QCOMPARE(fetchesOf(host(0)), 0);
        m_fx->clock().advance(1min);
        VORN_TRY_COMPARE(fetchesOf(host(0)), 1);
        // The refresh has to end first, or the next change of hours would overlap with it.
        VORN_TRY_VERIFY(!controller.refreshing());

        awaitTask(controller.setSubscriptionRefreshHours(0));
        QVERIFY(!controller.subscriptionRefreshTimer());
        m_fx->clock().advance(5h);
        QTest::qWait(20);
        QCOMPARE(fetchesOf(host(0)), 1);

        awaitTask(controller.setSubscriptionRefreshHours(3));
        // The last fetch is now more than three hours back, yet nothing is due: the three hours
        // count from the moment they were set. The third one, below, brings the second fetch.
        m_fx->clock().advance(2h);
        QTest::qWait(20);
        QCOMPARE(fetchesOf(host(0)), 1);
        m_fx->clock().advance(1h);
        VORN_TRY_COMPARE(fetchesOf(host(0)), 2);
        VORN_TRY_VERIFY(!controller.refreshing());
    }

    // Hours a backup import brought take over the running schedule at once.
    void importedHoursReschedule()
    {
        AppController& controller = subscribed({ QStringLiteral("A") });
        controller.scheduleSubscriptionRefresh();
        // Written straight to the settings, as an import does, which leaves the running one-hour
        // timer alone. Only reloadAfterImport() makes the new hours count; otherwise the two hours
        // below would bring a fetch.
        controller.settings().setUpdateHours(3);
        awaitTask(controller.reloadAfterImport());
        m_standIn->clearRecords();
        m_fx->clock().advance(2h);
        QTest::qWait(20);
        QCOMPARE(fetchesOf(host(0)), 0);
        m_fx->clock().advance(1h);
        VORN_TRY_COMPARE(fetchesOf(host(0)), 1);
        VORN_TRY_VERIFY(!controller.refreshing());
    }

    // Intervals past what a timer or the millisecond count holds mean a very
    // late refresh, never an early one and never none at all.
    void veryLongIntervalsRefreshLateNeverEarly_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<qint64>("userHours");
        QTest::addColumn<qint64>("hours");
        // One more than a signed 32-bit integer can hold.
        QTest::newRow("suggested 2^31 hours") << QStringLiteral("2147483648") << qint64(-1) << qint64(2147483648LL);
        // The hours fit into 32 bits, but their milliseconds do not: 2^25 * 3,600,000 is 28,125 *
        // 2^32, whose low 32 bits are all zero. Cut to that width, the timer would fire at once.
        QTest::newRow("suggested 2^25 hours") << QStringLiteral("33554432") << qint64(-1) << qint64(33554432);
        // The largest 64-bit number, so turning it into milliseconds would overflow unless it is
        // limited first.
        QTest::newRow("suggested the largest number")
            << QStringLiteral("9223372036854775807") << qint64(-1) << qint64(9223372036854775807LL);
        // The low 32 bits are zero, and 0 hours means no refresh, so a narrowed value would switch
        // the schedule off. The row also shows that the user's hours win over the suggested 12.
        QTest::newRow("the user's 2^33 hours") << QStringLiteral("12") << qint64(8589934592LL) << qint64(8589934592LL);
    }

    void veryLongIntervalsRefreshLateNeverEarly()
    {
        QFETCH(QString, header);
        QFETCH(qint64, userHours);
        QFETCH(qint64, hours);
        AppController& controller = make();
        // -1 marks a row without a setting of the user's own. A value is set before the link is
        // added, so the first schedule already sees it.
        if (userHours >= 0)
            controller.settings().setUpdateHours(userHours);
        m_standIn->on(host(0), "GET", kPath,
            answer({ QStringLiteral("A") }, { { "profile-update-interval", header.toUtf8() } }));
        awaitTask(controller.addSubscription(linkOn(host(0))));
        controller.scheduleSubscriptionRefresh();
        QCOMPARE(controller.subscriptionRefreshHours(), hours);
        QVERIFY(controller.subscriptionRefreshTimer());
        QVERIFY(controller.subscriptionRefreshTimer()->isActive());
        m_standIn->clearRecords();
        m_fx->clock().advance(std::chrono::hours(2)); // past the default of 1 h
        QTest::qWait(20);
        QCOMPARE(fetchesOf(host(0)), 0);
    }

    void changeOfLink()
    {
        AppController& controller = subscribed({ QStringLiteral("A") });
        m_standIn->clearRecords();
        // The link in use counts as success, for which nullopt stands, and costs no request.
        QCOMPARE(awaitTask(controller.changeSubscriptionLink(linkOn(host(0)))), std::nullopt);
        QVERIFY(m_standIn->requests().isEmpty());

        m_standIn->on(host(0), "GET", kOtherPath, answer({}));
        // An empty list stops a change of link and the old link stays, whereas a refresh stores
        // such a list.
        QCOMPARE(awaitTask(controller.changeSubscriptionLink(linkOn(host(0), kOtherPath))),
            std::optional<QString>(QStringLiteral("В подписке нет локаций: проверьте срок в боте")));
        QCOMPARE(controller.settings().subscriptionUrl(), std::optional(linkOn(host(0))));

        m_standIn->on(host(0), "GET", kOtherPath, answer({ QStringLiteral("B"), QStringLiteral("C") }));
        QCOMPARE(awaitTask(controller.changeSubscriptionLink(QStringLiteral(" ") + linkOn(host(0), kOtherPath))),
            std::nullopt);
        QCOMPARE(controller.settings().subscriptionUrl(), std::optional(linkOn(host(0), kOtherPath)));
        QCOMPARE(names(controller.locations()), (QStringList { QStringLiteral("B"), QStringLiteral("C") }));
    }

    // A refresh still running when the subscription goes away must not bring
    // it back.
    void removeDuringRefresh()
    {
        AppController& controller = subscribed({ QStringLiteral("A") });
        m_standIn->on(host(0), "GET", kPath, answer({ QStringLiteral("A"), QStringLiteral("B") }));
        // The task is kept without waiting for it. It has already begun, so refreshing() is true
        // while the subscription is removed below.
        auto refresh = controller.refreshSubscription();
        QVERIFY(controller.refreshing());
        awaitTask(controller.removeSubscription());
        // Only now does the old refresh run to its end. Its good answer with two locations must be
        // dropped, since the link it was fetched for is gone.
        awaitTask(std::move(refresh));

        QVERIFY(!controller.settings().subscriptionUrl());
        QVERIFY(!controller.settings().subscriptionBody());
        QCOMPARE(controller.locationCount(), 0);
        QVERIFY(controller.subscriptionInfo().isEmpty());
        QVERIFY(!controller.subscriptionSummary());
        QVERIFY(!controller.refreshing());
    }

    // A link replaced during a refresh: the old answer is dropped and the new
    // link is loaded.
    void linkReplacedDuringRefresh()
    {
        AppController& controller = subscribed({ QStringLiteral("A") });
        m_standIn->on(host(0), "GET", kPath, answer({ QStringLiteral("old") }));
        m_standIn->on(host(0), "GET", kOtherPath, answer({ QStringLiteral("new") }));
        auto refresh = controller.refreshSubscription();
        // Set directly, without changeSubscriptionLink(), so that the running refresh alone has to
        // notice that its link is no longer the current one.
        controller.settings().setSubscriptionUrl(linkOn(host(0), kOtherPath));
        awaitTask(std::move(refresh));
        // No second refresh is started here: the task awaited above loads the new link itself.
        QCOMPARE(names(controller.locations()), QStringList { QStringLiteral("new") });
        QVERIFY(controller.settings().subscriptionBody()->contains(QStringLiteral("new")));
    }

    void removeWhileConnectedStopsTheTunnel()
    {
        AppController& controller = subscribed({ QStringLiteral("A") });
        RecordingDriver& driver = m_fx->useRecordingDriver();
        // A reported status is enough to make the controller take the tunnel for running. The
        // recording driver notes the stop and its reason.
        controller.vpn()->applyStatus(status(QStringLiteral("running")));
        awaitTask(controller.removeSubscription());
        QCOMPARE(driver.stops, QStringList { QStringLiteral("subscription removed") });
        QVERIFY(!controller.settings().subscriptionUrl());
        QVERIFY(!controller.settings().workingSubscriptionUrl());
    }

    void deepLink()
    {
        AppController& controller = make();
        m_standIn->on(host(1), "GET", kPath, answer({ QStringLiteral("A") }));
        // The link is percent-encoded so that its own colon and slashes stay part of the one url
        // value. The spaces around the whole are ignored.
        const QString deep = QStringLiteral(" vorn://import?url=")
            + QString::fromLatin1(QUrl::toPercentEncoding(linkOn(host(1)))) + QStringLiteral(" ");
        const auto added = awaitTask(controller.openLink(deep));
        QCOMPARE(added.message, std::optional<QString>(QStringLiteral("Подписка подключена")));
        QVERIFY(added.selectFirstTab);
        QCOMPARE(controller.locationCount(), 1);

        // Another valid link while a subscription exists: it is refused with a message and the
        // stored link stays.
        const auto second = awaitTask(controller.openLink(QStringLiteral("vorn://import?url=")
            + QString::fromLatin1(QUrl::toPercentEncoding(linkOn(host(1), kOtherPath)))));
        QCOMPARE(second.message, std::optional<QString>(QStringLiteral("В vorn может быть только одна подписка")));
        QVERIFY(!second.selectFirstTab);
        QCOMPARE(controller.settings().subscriptionUrl(), std::optional(linkOn(host(1))));

        // Without a url value there is nothing to add, and no message is shown.
        QCOMPARE(awaitTask(controller.openLink(QStringLiteral("vorn://import"))).message, std::nullopt);
    }

    void paste()
    {
        AppController& controller = make();
        // Blank text is passed over silently, while text without a usable link gets a message.
        QCOMPARE(awaitTask(controller.pasteSubscription(QStringLiteral("  "))), std::nullopt);
        QCOMPARE(awaitTask(controller.pasteSubscription(QStringLiteral("привет"))),
            std::optional<QString>(QStringLiteral("В буфере нет ссылки на подписку или прокси")));
        QCOMPARE(
            awaitTask(controller.pasteSubscription(QStringLiteral("socks5://1.2.3.4:1080\nsocks5://5.6.7.8:1081"))),
            std::optional<QString>(QStringLiteral("Добавлено прокси: 2")));
        m_standIn->on(host(0), "GET", kPath, answer({}));
        // The link is picked out of the pasted text, and the words after it do not matter. The
        // message about missing locations shows that it was fetched.
        QCOMPARE(awaitTask(controller.pasteSubscription(linkOn(host(0)) + QStringLiteral(" мой ключ"))),
            std::optional<QString>(QStringLiteral("В подписке нет локаций: проверьте срок в боте")));
    }

    // With the tunnel running and the setting on, the fetch goes through the
    // check inbound's proxy with its login: here a local proxy stands in.
    void fetchThroughTheTunnel()
    {
        TinyproxyPeer proxy;
        if (!proxy.start(QStringLiteral("u"), QStringLiteral("p")))
            QSKIP("tinyproxy is not installed");
        AppController& controller = subscribed({ QStringLiteral("A") });
        controller.settings().setSubscriptionViaVpn(true);
        // The check endpoint is given as port, login and password with bars between them, here
        // those of the local proxy.
        controller.vpn()->applyStatus(status(QStringLiteral("running"), QStringLiteral("%1|u|p").arg(proxy.port())));
        // The refresh may start only when the controller knows the endpoint, or it would not go
        // through the proxy.
        VORN_TRY_VERIFY(controller.checkEndpoint());
        awaitTask(controller.refreshSubscription());
        QCOMPARE(
            m_fx->journal(QStringLiteral("Subscription")).last(), QStringLiteral("refreshed: 1 locations via VPN"));

        // Stopping: fetched directly.
        controller.vpn()->applyStatus(status(QStringLiteral("stopping")));
        awaitTask(controller.refreshSubscription());
        QCOMPARE(m_fx->journal(QStringLiteral("Subscription")).last(), QStringLiteral("refreshed: 1 locations"));
    }
};

QTEST_GUILESS_MAIN(TestSubscriptionController)
#include "tst_subscriptioncontroller.moc"
