/*
 * Tests the services check layer by layer: the verdict rules and the catalogue, ServicesChecker
 * with scripted and real fetches, ServiceCheckStore with its workers and throttled signal, the
 * screen state on top, and finally a whole run through a probe core. A ServiceResponse goes
 * through a service's rule and becomes a ServiceResult, which the store keeps by location name and
 * service id and the screen state turns into cards. Most tests swap out a single layer, with a
 * Fetch lambda, setCheckLocation or a table of origins. The reasons are texts shown to the user
 * and are compared word for word.
 */
#include "measure/engine/latencyprobe.h"
#include "measure/engine/pingrules.h"
#include "measure/engine/servicescheck.h"
#include "measure/screens/servicescheckstate.h"
#include "platform/clock.h"
#include "store/settingsstore.h"

#include "peers/awaittask.h"
#include "peers/connectfixture.h"
#include "peers/localpeers.h"
#include "peers/measurefixture.h"
#include "peers/probepeer.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include <qcorotimer.h>

using namespace vorn;

namespace {

// The configuration is an empty object, so such a location serves tests that need its name, the
// key results are stored under, but no connection.
Location named(const QString& name)
{
    return Location(name, nlohmann::ordered_json::object());
}

// Whatever is neither works nor blocked reads as unreachable.
QString verdictName(ServiceVerdict verdict)
{
    return verdict == ServiceVerdict::works ? QStringLiteral("works")
        : verdict == ServiceVerdict::blocked ? QStringLiteral("blocked")
                                             : QStringLiteral("unreachable");
}

} // namespace

class TestServicesCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_authority.isReady(), qPrintable(m_authority.problem()));
        m_authority.trustForProcess();
    }

    void verdicts_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("finalUrl");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("reason");
        // The default rule takes 451 and 403 as a refusal by country, while a 404 still proves
        // that the service answered. A 5xx status counts as unreachable and is quoted in the
        // reason.
        QTest::newRow("default 451") << "default" << 451 << "" << "" << "blocked" << "не пускает из страны сервера";
        QTest::newRow("default 403") << "default" << 403 << "" << "" << "blocked" << "не пускает из страны сервера";
        QTest::newRow("default 404") << "default" << 404 << "" << "" << "works" << "";
        QTest::newRow("default 503") << "default" << 503 << "" << "" << "unreachable" << "ошибка сервиса 503";
        // A 401 means the API was reached and merely wants a login, so it counts as working. A 403
        // gets a wording of its own, different from the default rule's.
        QTest::newRow("api 401") << "api" << 401 << "" << "" << "works" << "";
        QTest::newRow("api 403") << "api" << 403 << "" << "" << "blocked" << "закрыт в стране сервера";
        QTest::newRow("api 500") << "api" << 500 << "" << "" << "unreachable" << "ошибка сервиса 500";
        // A status of 200 is not enough here: the rule looks for the country code in the body.
        // Without a match the status still decides, as the 451 row shows.
        QTest::newRow("google RUS") << "google" << 200 << "x 2,1,200,\"RUS\" y" << "" << "blocked"
                                    << "Google считает сервер российским";
        QTest::newRow("google other code") << "google" << 200 << "2,1,200,\"NLD\"" << "" << "works" << "";
        QTest::newRow("google 451") << "google" << 451 << "" << "" << "blocked" << "не пускает из страны сервера";
        // The status is 200 in both rows, so the verdict can only come from the final address.
        QTest::newRow("spotify redirect") << "spotify" << 200 << "" << "https://open.example/why-not-available"
                                          << "blocked" << "Spotify не работает в стране сервера";
        QTest::newRow("spotify 200") << "spotify" << 200 << "" << "https://open.example/" << "works" << "";
        QTest::newRow("no content 204") << "nocontent" << 204 << "" << "" << "works" << "";
        QTest::newRow("no content 200") << "nocontent" << 200 << "" << "" << "works" << "";
    }
    void verdicts()
    {
        QFETCH(QString, rule);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, finalUrl);
        QFETCH(QString, verdict);
        QFETCH(QString, reason);
        // The rule column is a key into this table. A key that is missing here would give a
        // default-constructed rule, so a new rule name has to be added in both places.
        const QHash<QString, VerdictRule> rules { { "default", defaultVerdict }, { "api", apiVerdict },
            { "google", googleCountryVerdict }, { "spotify", spotifyVerdict }, { "nocontent", noContentVerdict } };
        const ServiceResult result = rules.value(rule)(ServiceResponse { status, finalUrl, body, 42 });
        QCOMPARE(verdictName(result.verdict), verdict);
        QCOMPARE(result.reason.value_or(QString()), reason);
        // Each rule has to pass the measured time on, whatever its verdict.
        QCOMPARE(result.ms, std::optional<int>(42));
    }

    // Each built-in service probes an HTTPS address of the public internet
    // and has a mark whose arcs Qt's path parser reads (flags spelt out).
    void catalogue()
    {
        const QList<ServiceDefinition> services = serviceCatalogue();
        // The count is fixed here and again in screenState, so adding a service means changing
        // both.
        QCOMPARE(services.size(), 11);
        // Captures everything between an arc command and the next letter. One command may
        // therefore carry several arcs, which is why the number of values is checked as a multiple
        // of 7.
        const QRegularExpression arcs(QStringLiteral("[Aa]([^A-Za-z]*)"));
        // Numbers that run together are split the way path data allows: 10.5.5 reads as 10.5 and
        // .5.
        const QRegularExpression number(QStringLiteral("-?(\\d+\\.?\\d*|\\.\\d+)"));
        for (const ServiceDefinition& service : services) {
            const QUrl url(service.url);
            QVERIFY2(
                url.scheme() == u"https" && isPublicHttpUrl(service.url), qPrintable(service.id + u' ' + service.url));
            const QString logo = serviceLogoPath(service.id);
            QVERIFY2(!logo.isEmpty(), qPrintable(service.id));
            for (auto arc = arcs.globalMatch(logo); arc.hasNext();) {
                QStringList values;
                for (auto n = number.globalMatch(arc.next().captured(1)); n.hasNext();)
                    values << n.next().captured(0);
                QVERIFY2(!values.isEmpty() && values.size() % 7 == 0, qPrintable(service.id));
                // An arc is two radii, a rotation, two flags and an end point, so the flags sit at
                // offsets 3 and 4. In 5 5 0 0 1 10 10 they are 0 and 1. Written tightly as 5 5 0
                // 01 10 10, the flags merge into one number, leaving 6 values, and the check
                // fails.
                for (qsizetype i = 0; i < values.size(); i += 7) {
                    for (qsizetype flag : { i + 3, i + 4 })
                        QVERIFY2(values.at(flag) == u"0" || values.at(flag) == u"1", qPrintable(service.id));
                }
            }
        }
    }

    void customSites_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("id"); // empty: refused
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("url");
        // Blanks are trimmed, the host is lowered and https is filled in. The display name drops
        // the leading www, but the id and the address keep it.
        QTest::newRow("bare host with capitals") << " WWW.Example.COM " << "site:www.example.com" << "example.com"
                                                 << "https://www.example.com";
        // A given scheme is kept, http included. Path and query stay in the address but not in the
        // id, so two pages of one host share an id.
        QTest::newRow("with scheme and path") << "http://Site.org/a?b=1" << "site:site.org" << "site.org"
                                              << "http://site.org/a?b=1";
        QTest::newRow("private network") << "192.168.1.5" << "" << "" << "";
        QTest::newRow("no dot") << "intranet" << "" << "" << "";
        QTest::newRow("empty") << "   " << "" << "" << "";
    }
    void customSites()
    {
        QFETCH(QString, text);
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, url);
        const auto site = parseCustomSite(text);
        // A refused text gives no value at all, which the table marks with an empty id.
        QCOMPARE(site.has_value(), !id.isEmpty());
        if (!site)
            return;
        QCOMPARE(site->id, id);
        QCOMPARE(site->name, name);
        QCOMPARE(site->url, url);
        QCOMPARE(site->colour, 0xFF7A8A99u);
    }

    void attempts_data()
    {
        QTest::addColumn<QStringList>("outcomes"); // per attempt: timeout, refused, ok
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("requests");
        // The reason comes from the last attempt: a time-out followed by a refusal reads as
        // refused. A success ends the loop at once, so the second ok of the third row is never
        // used and one request is counted.
        QTest::newRow("two time-outs") << QStringList { "timeout", "timeout" } << "unreachable" << "не ответил вовремя" << 2;
        QTest::newRow("time-out, refused") << QStringList { "timeout", "refused" } << "unreachable" << "не открывается" << 2;
        QTest::newRow("first success") << QStringList { "ok", "ok" } << "works" << "" << 1;
        QTest::newRow("second success") << QStringList { "refused", "ok" } << "works" << "" << 2;
    }
    void attempts()
    {
        QFETCH(QStringList, outcomes);
        QFETCH(QString, verdict);
        QFETCH(QString, reason);
        QFETCH(int, requests);
        int made = 0;
        // The script is consumed through made, so the outcome depends on the attempt and not on
        // the address. A third attempt would read past the list, get an empty outcome and succeed,
        // which the verdict and the count would reveal.
        const ServicesChecker::Fetch fetch = [&](QUrl, const QRegularExpression*) -> QCoro::Task<ServiceResponse> {
            const QString outcome = outcomes.value(made++);
            // Both failures are the same exception type and differ only in their message, so the
            // checker has to tell a time-out from other errors by its text.
            if (outcome == u"timeout")
                throw ProbeError(QStringLiteral("response head timed out"));
            if (outcome == u"refused")
                throw ProbeError(QStringLiteral("Connection refused"));
            co_return ServiceResponse { 200, QString(), QString(), 5 };
        };
        const ServicesChecker checker;
        // The service picked here has to be one whose rule accepts a plain 200 with an empty body,
        // since that is all the script returns on success.
        const ServiceResult result = test::awaitTask(checker.probeService(serviceCatalogue().at(4), fetch));
        QCOMPARE(verdictName(result.verdict), verdict);
        QCOMPARE(result.reason.value_or(QString()), reason);
        QCOMPARE(made, requests);
    }

    // The country pattern found across two writes, and the body left
    // unread after it; the cap ends a body that never matches.
    void streamedPattern()
    {
        test::ProbeTlsServer server(m_authority);
        test::ProbeReply split = test::ProbeReply::text(200, {});
        // The pattern is cut after 2,1,2, so it matches only in the text gathered so far, never in
        // a single part. Up to the match there are 5008 + 11 = 5019 characters. The last part
        // would bring 100000 more, which the bound of 6000 rules out.
        split.parts = { { 0, QByteArray(5000, 'a') + "...2,1,2" }, { 40, "00,\"RUS\"..." }, { 300, QByteArray(100000, 'b') } };
        server.on(QStringLiteral("/app"), split);
        test::ProbeReply endless = test::ProbeReply::text(200, {});
        // Three parts of 60000 make 180000 characters with no match. The cap of 100000 is passed
        // during the second part, so reading has to end before the whole body is in.
        endless.parts = { { 0, QByteArray(60000, 'c') }, { 20, QByteArray(60000, 'c') }, { 20, QByteArray(60000, 'c') } };
        server.on(QStringLiteral("/big"), endless);
        ProbeHttpClient client({});
        ServicesLimits limits;
        limits.maxChars = 100000;
        const ServicesChecker checker(limits);
        const ServiceResponse found = test::awaitTask(
            checker.fetch(client, QUrl(server.origin() + QStringLiteral("/app")), &googleCountryPattern()));
        QVERIFY(found.body.contains(QStringLiteral("2,1,200,\"RUS\"")));
        QVERIFY(found.body.size() < 6000); // stopped at the match
        QCOMPARE(googleCountryVerdict(found).reason, std::optional<QString>(QStringLiteral("Google считает сервер российским")));
        const ServiceResponse capped = test::awaitTask(
            checker.fetch(client, QUrl(server.origin() + QStringLiteral("/big")), &googleCountryPattern()));
        // The cap stops the reading but does not trim the text, so the body may exceed it by what
        // the last read brought.
        QVERIFY(capped.body.size() > 100000 && capped.body.size() < 180000);
    }

    // Redirects are followed: the status and address are the final answer's,
    // so a page that sends on to a refusal reads as refused.
    void redirectsGiveTheFinalAnswer_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("finalPath");
        QTest::newRow("302 to 403") << "/moved" << 403 << "/refused";
        // The first hop answers 301 with a bare path and the second 302 with a full address, so
        // both forms of redirect target have to be resolved.
        QTest::newRow("two hops to 200") << "/hop" << 200 << "/ok";
        QTest::newRow("no redirect") << "/refused" << 403 << "/refused";
    }
    void redirectsGiveTheFinalAnswer()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, finalPath);
        test::ProbeTlsServer server(m_authority);
        server.on(QStringLiteral("/moved"), test::ProbeReply::redirect(server.origin() + QStringLiteral("/refused")));
        server.on(QStringLiteral("/refused"), test::ProbeReply::text(403, "no"));
        server.on(QStringLiteral("/hop"), test::ProbeReply::redirect(QStringLiteral("/moved-ok"), 301));
        server.on(QStringLiteral("/moved-ok"), test::ProbeReply::redirect(server.origin() + QStringLiteral("/ok")));
        server.on(QStringLiteral("/ok"), test::ProbeReply::text(200, "fine"));
        ProbeHttpClient client({});
        client.setFollowRedirects(true);
        const ServicesChecker checker;
        const ServiceResponse response = test::awaitTask(checker.fetch(client, QUrl(server.origin() + path), nullptr));
        QCOMPARE(response.status, status);
        QCOMPARE(response.finalUrl, server.origin() + finalPath);
        // The rule judges the last answer: /moved itself is a redirect, yet it counts as blocked
        // because it ends at a 403.
        QCOMPARE(defaultVerdict(response).verdict, status == 403 ? ServiceVerdict::blocked : ServiceVerdict::works);
    }

    void failedCoreIsReportedOncePerService()
    {
        test::MeasureController real;
        // A launcher that does not exist makes the core fail to start, so no service is ever
        // contacted.
        real.controller->probes().probeCore().options().nicePath = QStringLiteral("/nonexistent/nice");
        QStringList reports;
        const ServicesChecker checker;
        test::awaitTask(checker.checkLocation(real.controller->probes(), named(QStringLiteral("A")),
            serviceCatalogue().mid(0, 3), [&](const ServiceDefinition& service, const ServiceResult& result) {
                reports.append(service.id + u'|' + result.reason.value_or(QString()));
            }));
        // The failure does not surface as an exception. Every requested service gets its own
        // report, in the order given, so none of them is left without a result.
        QCOMPARE(reports, (QStringList { "youtube|локация не подключилась", "gemini|локация не подключилась",
                              "chatgpt|локация не подключилась" }));
    }

    // Workers, the running set, stop and notifications at most every 150 ms.
    void runStopAndThrottle()
    {
        // Time moves only through advance, so the figures below are exact and do not depend on the
        // speed of the machine.
        FakeClock clock;
        ServiceCheckStore store;
        store.setClock(&clock);
        int checked = 0;
        store.setCheckLocation([&](Location location, QList<ServiceDefinition> services,
                                   ServicesChecker::Report report) -> QCoro::Task<> {
            // Counted before the sleep, so checked is the number of checks started, not finished.
            ++checked;
            const QString name = location.name();
            // L0 ends at 50 ms, L1 at 60 ms and all others 500 ms after they start, which frees
            // two workers early while the other two stay busy.
            co_await clock.sleep(name == u"L0" ? 50ms : name == u"L1" ? 60ms : 500ms);
            for (const ServiceDefinition& service : services)
                report(service, ServiceResult { ServiceVerdict::works, 10, {} });
        });
        QSignalSpy changed(&store, &ServiceCheckStore::changed);
        test::awaitTask(store.run({ named(QStringLiteral("A")) }, {})); // no services: nothing
        QCOMPARE(changed.count(), 0);

        const QList<ServiceDefinition> services = serviceCatalogue().mid(0, 2);
        QList<Location> seven;
        for (int i = 0; i < 7; ++i)
            seven.append(named(QStringLiteral("L%1").arg(i)));
        // The task runs at once up to its first suspension, so the signal, the running state and
        // the first four checks can be tested without turning the event loop.
        auto run = store.run(seven, services);
        QCOMPARE(changed.count(), 1);
        QVERIFY(store.isRunning());
        QCOMPARE(checked, 4); // four workers on the desktop
        test::awaitTask(store.run({ seven.first() }, services)); // already under check: nothing
        QCOMPARE(checked, 4);
        clock.advance(60ms); // two results, and the two workers take L4 and L5
        QCOMPARE(changed.count(), 1); // told together, later
        QCOMPARE(checked, 6);
        clock.advance(150ms); // 150 ms after the first result
        QCOMPARE(changed.count(), 2);
        // Stopping keeps further locations from being taken but lets checks already begun finish
        // and report. L5 therefore gets its result, while L6, still in the queue, never starts.
        store.stop();
        // The clock stands at 210 ms and moves to 710, past the end of L2 and L3 at 500 and of L4
        // and L5 some 60 ms later.
        clock.advance(500ms);
        test::awaitTask(std::move(run));
        QVERIFY(!store.isRunning());
        QCOMPARE(checked, 6);
        QVERIFY(store.resultFor(QStringLiteral("L5"), QStringLiteral("youtube")).has_value());
        QVERIFY(!store.hasResults(QStringLiteral("L6"))); // stopped before it started
        QVERIFY(!store.isChecking(QStringLiteral("L6")));
        const int told = changed.count();
        clock.advance(300ms);
        QCOMPARE(changed.count(), told); // the timer went with the run
    }

    void screenState()
    {
        test::ControllerFixture fixture;
        AppController& c = fixture.make();
        c.setLocations({ named(QStringLiteral("A")), named(QStringLiteral("B")), named(QStringLiteral("C")) });
        // Sites are stored as the user typed them, capitals and private addresses included; they
        // are parsed when read.
        c.settings().setCheckedSites({ QStringLiteral("Example.com"), QStringLiteral("10.0.0.1") });
        ServiceCheckStore store;
        store.setClock(&fixture.clock());
        store.setCheckLocation([&](Location location, QList<ServiceDefinition> services,
                                   ServicesChecker::Report report) -> QCoro::Task<> {
            // B gets two working services, C one and A none, which is neither the order of the
            // list nor its reverse, so the sorting below cannot pass by chance.
            const int works = location.name() == u"B" ? 2 : location.name() == u"C" ? 1 : 0;
            for (qsizetype i = 0; i < services.size(); ++i)
                report(services.at(i),
                    ServiceResult { i < works ? ServiceVerdict::works : ServiceVerdict::blocked, 5, {} });
            co_return;
        });
        ServicesCheckScreenState state;
        state.setStore(&store);
        state.setController(&c);
        QStringList toasts;
        state.setToast([&](const QString& text) { toasts.append(text); });
        QCOMPARE(state.selection().size(), 11); // all built-in ones when nothing is stored
        QCOMPARE(state.customSites().size(), 1); // the private address is kept, not shown

        // The spelling differs from the stored one but parses to the same id, so no second entry
        // appears. The count of 2 includes the private address.
        state.addCustomSite(QStringLiteral("https://EXAMPLE.com/"));
        QCOMPARE(state.sites().size(), 2); // already there: only selected
        QVERIFY(state.selection().contains(QStringLiteral("site:example.com")));
        state.addCustomSite(QStringLiteral("192.168.0.10"));
        // Taking the toast off the list makes sure that the next check sees a new message and not
        // this one.
        QCOMPARE(toasts.takeLast(), QStringLiteral("Не похоже на адрес сайта"));
        state.removeCustomSite(QStringLiteral("site:example.com"));
        // Removal goes by id, so the stored text goes although it is spelt with a capital. The
        // entry that is not shown has to survive the rewrite of the list.
        QCOMPARE(c.settings().checkedSites(), QStringList { QStringLiteral("10.0.0.1") });
        QVERIFY(!state.selection().contains(QStringLiteral("site:example.com")));

        for (const ServiceDefinition& service : serviceCatalogue())
            state.toggleService(service.id, false);
        // An empty list is stored, which differs from nothing stored: the latter selects all
        // built-in services, as the start of this test shows.
        QCOMPARE(c.settings().checkedServices(), std::optional<QStringList>(QStringList {}));
        test::awaitTask(state.runCheckOn(c.allLocations()));
        QCOMPARE(toasts.takeLast(), QStringLiteral("Выберите хотя бы один сервис"));
        // The empty selection is turned away before the store is asked to run, so no location gets
        // a result.
        QVERIFY(!store.hasResults(QStringLiteral("A")));

        state.toggleService(QStringLiteral("youtube"), true);
        state.toggleService(QStringLiteral("gemini"), true);
        test::awaitTask(state.runCheckOn(c.allLocations()));
        QStringList order;
        for (const QVariant& card : state.cards())
            order.append(card.toMap().value(QStringLiteral("name")).toString());
        QCOMPARE(order, (QStringList { "B", "C", "A" })); // most working first, once idle
        QCOMPARE(state.worksCount(QStringLiteral("B")), 2);
        const QVariantMap first = state.cards().first().toMap();
        QCOMPARE(first.value(QStringLiteral("summary")).toString(), QStringLiteral("открывается 2 из 2"));
    }

    // Without a result the second argument chooses between being checked and never checked. A
    // result that carries no reason falls back to a text for its verdict, and a time is appended
    // only where one was measured.
    void verdictLooks()
    {
        QCOMPARE(verdictLook(std::nullopt, true).text, QStringLiteral("проверяем…"));
        QCOMPARE(verdictLook(std::nullopt, false).text, QStringLiteral("не проверяли"));
        QCOMPARE(verdictLook(ServiceResult { ServiceVerdict::works, 120, {} }, false).text,
            QStringLiteral("открывается · 120 мс"));
        QCOMPARE(verdictLook(ServiceResult { ServiceVerdict::blocked, {}, {} }, false).text,
            QStringLiteral("не пускает из страны сервера"));
        QCOMPARE(verdictLook(ServiceResult { ServiceVerdict::unreachable, {}, {} }, false).text,
            QStringLiteral("не открывается"));
    }

    // One check through the stand-in core against the local TLS server; a
    // service that stalls or drops the connection ends unreachable after its
    // two attempts.
    void checkThroughAProbeCore_data()
    {
        QTest::addColumn<QString>("youtube"); // what the first service's server does
        QTest::addColumn<QString>("expected");
        QTest::newRow("answers") << "answer" << "youtube|works|";
        QTest::newRow("stall") << "hold" << "youtube|unreachable|не ответил вовремя";
        QTest::newRow("reset") << "reset" << "youtube|unreachable|не открывается";
    }
    void checkThroughAProbeCore()
    {
        QFETCH(QString, youtube);
        QFETCH(QString, expected);
        test::ProbeTlsServer server(m_authority);
        // In the row that answers, both flags stay false and the 204 goes out normally; the other
        // two rows set exactly one of them.
        test::ProbeReply first = test::ProbeReply::text(204, {});
        first.hold = youtube == u"hold";
        first.reset = youtube == u"reset";
        server.on(QStringLiteral("/yt/generate_204"), first);
        server.on(QStringLiteral("/oa/v1/models"), test::ProbeReply::text(401, "{}"));
        server.on(QStringLiteral("/an/v1/models"), test::ProbeReply::text(403, "{}"));
        server.on(QStringLiteral("/tw/"), test::ProbeReply::text(451, "no"));
        // The refusal page itself answers 200, so this service is found blocked only if the
        // redirect is followed and the final address kept.
        server.on(QStringLiteral("/sp/"), test::ProbeReply::redirect(server.origin() + QStringLiteral("/sp/why-not-available")));
        server.on(QStringLiteral("/sp/why-not-available"), test::ProbeReply::text(200, "sorry"));
        server.on(QStringLiteral("/nf/title/80018499"), test::ProbeReply::text(503, "down"));
        // Starts from the real origins and overrides six of them. Services without an override
        // still point at the public internet, so the filter below is what keeps the test local.
        QHash<QString, QString> origins = defaultServiceOrigins();
        const QHash<QString, QString> prefixes { { "youtube", "/yt" }, { "chatgpt", "/oa" }, { "claude", "/an" },
            { "twitch", "/tw" }, { "spotify", "/sp" }, { "netflix", "/nf" } };
        // Each service gets a path prefix on the one local server, ahead of the path from its own
        // definition, which lets the replies above be told apart.
        for (auto it = prefixes.begin(); it != prefixes.end(); ++it)
            origins[it.key()] = server.origin() + it.value();
        QList<ServiceDefinition> services;
        for (const ServiceDefinition& service : serviceCatalogue(origins)) {
            if (prefixes.contains(service.id))
                services.append(service);
        }
        // The location's proxy: the checks go through the probe core and this SOCKS peer before
        // they reach the local TLS server.
        test::MicrosocksPeer socks;
        QVERIFY(socks.start(test::kSocksUser, test::kSocksPassword));
        test::MeasureController real;
        ServiceCheckStore store;
        // With real probes set and no replacement for the location check, the store goes through
        // the actual checker and a started core.
        store.setProbes(&real.controller->probes());
        // Short waits keep the stalled case fast; the others answer at once, but a
        // dropped request is resent on a new connection, which a slow build needs time for.
        store.setLimits(youtube == u"hold" ? ServicesLimits { 3s, 600ms, 600ms } : ServicesLimits { 3s, 5s, 5s });
        const Location location = test::socksLocation(QStringLiteral("A"), socks.port());
        test::awaitTask(store.run({ location }, services));
        QStringList got;
        // The results are read in the order of the definitions, so the comparison does not depend
        // on which answer came first.
        for (const ServiceDefinition& service : services) {
            const auto result = store.resultFor(QStringLiteral("A"), service.id);
            QVERIFY(result);
            got.append(service.id + u'|' + verdictName(result->verdict) + u'|' + result->reason.value_or(QString()));
        }
        QCOMPARE(got, (QStringList { expected, "chatgpt|works|", "claude|blocked|закрыт в стране сервера",
                          "twitch|blocked|не пускает из страны сервера",
                          "spotify|blocked|Spotify не работает в стране сервера", "netflix|unreachable|ошибка сервиса 503" }));
        // A stalled request is made once per attempt (a dropped connection
        // may be resent by the transfer layer, so only the stall is counted).
        if (youtube == u"hold") {
            const QList<test::ProbeRequest> requests = server.requests();
            QCOMPARE(std::count_if(requests.begin(), requests.end(),
                         [](const test::ProbeRequest& request) { return request.path.startsWith(u"/yt/"); }),
                2);
        }
        // The requests are to carry a browser's User-Agent, and reading it at the server shows
        // what was really sent.
        const auto agent = server.requests().first().header("User-Agent");
        QVERIFY(agent && agent->startsWith("Mozilla/5.0 (Windows NT 10.0"));
        // The core started for the check has to be stopped by the time the run ends, in the rows
        // with failures as well.
        QCOMPARE(real.controller->probes().probeCore().runningCount(), 0);
    }

private:
    test::TestAuthority m_authority;
};

QTEST_GUILESS_MAIN(TestServicesCheck)
#include "tst_servicescheck.moc"
