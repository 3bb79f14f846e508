#include "peers/eventwait.h"
#include "peers/servicefixture.h"
#include "service/serviceaccess.h"

#include <QRegularExpression>
#include <QTest>

#include <qcorotask.h>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

namespace {

const QString kPath = QStringLiteral("/api/app/ping");
// These hosts are not among the built-in ones, so initTestCase() names them to the fixture. They
// begin with "app." because apiAttempts() selects by that prefix.
const QString kOldBase = QStringLiteral("https://app.old-route.net");
const QString kFreshBase = QStringLiteral("https://app.fresh-route.net");
const QString kConfiguredBase = QStringLiteral("https://app.configured-route.org");

QString hostOf(const QString& base)
{
    return QUrl(base).host();
}

QStringList builtInHosts()
{
    QStringList hosts;
    for (const QString& base : ServiceEndpoints::builtInApiBases())
        hosts.append(hostOf(base));
    return hosts;
}

// The accept test passed to apiRequest(). A successful answer without "ok", or one that is not a
// JSON object, is refused and treated like a failed base.
bool hasOk(const HttpResponse& response)
{
    const auto body = response.json();
    return body && body->is_object() && body->contains("ok");
}

// Once finished is true, exactly one of response, error and otherError is set. Before that the
// call is still running.
struct ApiOutcome {
    std::optional<HttpResponse> response;
    std::optional<HttpError> error;
    bool otherError = false;
    bool finished = false;
};

// Turns each way the call can end into a field, so no exception leaves the coroutine. It works on
// references after it suspends, so access, client and outcome must live until finished is set.
QCoro::Task<> callApi(ServiceAccess& access, HttpClient& client, ApiOutcome& outcome)
{
    try {
        outcome.response = co_await access.apiRequest(client, kPath, hasOk);
    } catch (const HttpError& error) {
        outcome.error = error;
    } catch (...) {
        outcome.otherError = true;
    }
    outcome.finished = true;
}

// Awaits a task that must fail with a runtime_error and keeps its text.
QCoro::Task<> runtimeError(QCoro::Task<int> task, QString& message)
{
    // If the task succeeds, message stays as it was, and the caller's comparison of the text
    // fails. Exceptions of other types pass through to the caller.
    try {
        co_await std::move(task);
    } catch (const std::runtime_error& error) {
        message = QString::fromUtf8(error.what());
    }
}

} // namespace

class TestApiFailover : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ServiceFixture> m_fx;

    ServiceEndpoints& endpoints() { return m_fx->access->endpoints(); }

    HttpOptions clientOptions() const
    {
        HttpOptions options;
        // Long enough for a TLS handshake with the in-process stand-in on a
        // loaded machine under the sanitizers; the silent host still waits it out.
        options.connectTimeout = 1s;
        options.totalLimit = 3s;
        options.transport = m_fx->standIn.transport();
        return options;
    }

    // The client is new for each call, but the endpoints belong to the fixture. A second request
    // in the same test therefore starts from the order the first one left behind.
    ApiOutcome request()
    {
        HttpClient client(clientOptions());
        ApiOutcome outcome;
        QCoro::waitFor(callApi(*m_fx->access, client, outcome));
        return outcome;
    }

    // Covers GET on kPath only, the one request that callApi() makes.
    void answer(const QString& host, StandInReply reply) { m_fx->standIn.on(host, "GET", kPath, std::move(reply)); }

    // The API hosts tried, in order, without the bootstrap mirrors.
    QStringList apiAttempts() const
    {
        QStringList hosts;
        // Attempts are recorded for the mirrors too, and these would disturb the comparisons.
        // Tests that care about the mirror's place read standIn.attempts() directly.
        for (const QString& host : m_fx->standIn.attempts()) {
            if (host.startsWith(QStringLiteral("app.")))
                hosts.append(host);
        }
        return hosts;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fx = std::make_unique<ServiceFixture>(
            QStringList { hostOf(kOldBase), hostOf(kFreshBase), hostOf(kConfiguredBase) });
        QVERIFY2(m_fx->standIn.isReady(), qPrintable(m_fx->standIn.problem()));
    }

    // The arrow matters: this resets the fixture's state and keeps the fixture. The dot in
    // cleanupTestCase() resets the unique_ptr and destroys it.
    void init() { m_fx->reset(); }

    void cleanupTestCase() { m_fx.reset(); }

    // The rows separate an answer of the service from a failure on the way. A JSON object with
    // 404, 400 or 429 is final, while the same 404 as an HTML page sends the request to the next
    // base.
    void firstBaseAnswer_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("movesOn");
        QTest::addColumn<int>("status"); // what reaches the caller when it does not
        QTest::newRow("refused") << "refused" << true << 0;
        QTest::newRow("silent") << "silent" << true << 0;
        QTest::newRow("404 HTML page") << "404 html" << true << 0;
        QTest::newRow("403 empty") << "403 empty" << true << 0;
        QTest::newRow("451 HTML page") << "451 html" << true << 0;
        QTest::newRow("404 JSON object") << "404 json" << false << 404;
        // 408 and 421 move on even with a JSON body, unlike the 404 above.
        QTest::newRow("408 JSON object") << "408 json" << true << 0;
        QTest::newRow("421 JSON object") << "421 json" << true << 0;
        QTest::newRow("502 empty") << "502 empty" << true << 0;
        // For server errors the body decides: without "detail" the next base is tried, with it the
        // answer stands and reaches the caller.
        QTest::newRow("500 JSON without detail") << "500 json" << true << 0;
        QTest::newRow("503 JSON with detail") << "503 detail" << false << 503;
        QTest::newRow("429") << "429 json" << false << 429;
        QTest::newRow("400 JSON object") << "400 json" << false << 400;
        // The redirect is not followed. Its target is the second host, which would answer, so
        // following it would show up as a success.
        QTest::newRow("redirect") << "302" << false << 302;
        QTest::newRow("200 the accept test refuses") << "200 rejected" << true << 0;
    }

    void firstBaseAnswer()
    {
        QFETCH(QString, kind);
        QFETCH(bool, movesOn);
        QFETCH(int, status);
        const QStringList hosts = builtInHosts();
        const QString first = hosts.at(0);
        // The row's name selects the script. Its first three characters are the status, so "404
        // html" gives toInt() 404 and the HTML body. The json rows send an "error" field and no
        // "detail", which is what makes the 500 row move on.
        if (kind == u"refused")
            m_fx->standIn.setHostMode(first, ServiceStandIn::HostMode::refuse);
        else if (kind == u"silent")
            m_fx->standIn.setHostMode(first, ServiceStandIn::HostMode::silent);
        else if (kind.endsWith(u"html"))
            answer(first, StandInReply::text(kind.left(3).toInt(), "<html><body>blocked</body></html>"));
        else if (kind.endsWith(u"empty"))
            answer(first, StandInReply::text(kind.left(3).toInt(), ""));
        else if (kind.endsWith(u"json"))
            answer(first, StandInReply::json(kind.left(3).toInt(), { { "error", "x" } }));
        else if (kind == u"503 detail")
            answer(first, StandInReply::json(503, { { "detail", "maintenance" } }));
        else if (kind == u"302")
            answer(first, StandInReply::redirect(QStringLiteral("https://") + hosts.at(1) + kPath));
        else if (kind == u"200 rejected")
            answer(first, StandInReply::json(200, { { "unexpected", true } }));
        // The second host is ready in every row, so when the request stops at the first it is by
        // decision and not for lack of an alternative.
        answer(hosts.at(1), StandInReply::json(200, { { "ok", "second" } }));

        const ApiOutcome outcome = request();
        if (movesOn) {
            QVERIFY2(outcome.response, outcome.error ? qPrintable(outcome.error->message()) : "");
            QVERIFY(outcome.response->json()->at("ok") == "second");
            QCOMPARE(apiAttempts(), (QStringList { hosts.at(0), hosts.at(1) }));
            // The base that answered has moved to the front.
            QCOMPARE(endpoints().apiBaseUrls().first(), ServiceEndpoints::builtInApiBases().at(1));
        } else {
            QVERIFY(outcome.error);
            QCOMPARE(outcome.error->status(), status);
            QCOMPARE(apiAttempts(), QStringList { hosts.at(0) });
            // A final error does not count as a good answer, so the order stays as built in.
            QCOMPARE(endpoints().apiBaseUrls(), ServiceEndpoints::builtInApiBases());
        }
    }

    void answeringBaseGoesFirstNextTime()
    {
        const QStringList bases = ServiceEndpoints::builtInApiBases();
        const QStringList hosts = builtInHosts();
        m_fx->standIn.setHostMode(hosts.at(0), ServiceStandIn::HostMode::refuse);
        answer(hosts.at(1), StandInReply::json(200, { { "ok", 1 } }));
        QVERIFY(request().response);
        // From the order 0, 1, 2 the answering base 1 moves to the front and the others keep their
        // relative order, giving 1, 0, 2.
        QCOMPARE(endpoints().apiBaseUrls(), (QStringList { bases.at(1), bases.at(0), bases.at(2) }));

        // Only the records are cleared. Host 0 is still set to refuse, and the next request relies
        // on that to get past it.
        m_fx->standIn.clearRecords();
        m_fx->standIn.setHostMode(hosts.at(1), ServiceStandIn::HostMode::refuse);
        answer(hosts.at(2), StandInReply::json(200, { { "ok", 2 } }));
        QVERIFY(request().response);
        QCOMPARE(apiAttempts(), (QStringList { hosts.at(1), hosts.at(0), hosts.at(2) }));
        // The request went through 1, 0 and 2. Moving 2 to the front of that order gives 2, 1, 0.
        QCOMPARE(endpoints().apiBaseUrls(), (QStringList { bases.at(2), bases.at(1), bases.at(0) }));
        QCOMPARE(endpoints().lastGoodBase, bases.at(2));
    }

    void everyBaseRefusingItsAnswerReportsTheFirst()
    {
        const QStringList hosts = builtInHosts();
        // Each answer is a 200 without "ok", so hasOk refuses it. The host name in the body tells
        // later whose answer was reported.
        for (const QString& host : hosts)
            answer(host, StandInReply::json(200, { { "from", host.toStdString() } }));
        const ApiOutcome outcome = request();
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->kind(), HttpError::Kind::badResponse);
        QVERIFY(outcome.error->response()->json()->at("from") == hosts.at(0).toStdString());
        QCOMPARE(apiAttempts(), hosts); // each once, in both passes together
    }

    void cancelledRequestIsNotRetried()
    {
        const QStringList hosts = builtInHosts();
        // The first host takes the request and never replies, while the second would succeed, so a
        // retry after the cancellation would be visible.
        answer(hosts.at(0), StandInReply::silence());
        answer(hosts.at(1), StandInReply::json(200, { { "ok", 1 } }));
        HttpClient client(clientOptions());
        ApiOutcome outcome;
        auto task = callApi(*m_fx->access, client, outcome);
        VORN_TRY_COMPARE(m_fx->standIn.requestsTo(hosts.at(0)).size(), 1);
        client.close();
        VORN_TRY_VERIFY(outcome.finished);
        QVERIFY(outcome.error && outcome.error->isCancelled());
        QCOMPARE(apiAttempts(), QStringList { hosts.at(0) });
    }

    void bootstrapBasesComeFirst()
    {
        m_fx->onMirror(0, StandInReply::text(200, m_fx->signedBootstrap({ kFreshBase }).toUtf8(), "text/plain"));
        answer(hostOf(kFreshBase), StandInReply::json(200, { { "ok", "fresh" } }));
        // The built-in base would answer as well, so getting "fresh" proves that the bootstrap's
        // base was asked first.
        answer(builtInHosts().at(0), StandInReply::json(200, { { "ok", "built-in" } }));
        const ApiOutcome outcome = request();
        QVERIFY(outcome.response);
        QVERIFY(outcome.response->json()->at("ok") == "fresh");
        QCOMPARE(endpoints().apiBaseUrls().first(), kFreshBase);
        // The download hosts follow the same bootstrap, with its host placed before the built-in
        // ones.
        QCOMPARE(endpoints().downloadHosts().first(), QStringLiteral("dl.fresh-route.net"));
    }

    void secondPassReachesBaseOnlyANewBootstrapLists()
    {
        // A bootstrap applied an hour ago lists a base that is now blocked.
        m_fx->onMirror(0, StandInReply::text(200, m_fx->signedBootstrap({ kOldBase }).toUtf8(), "text/plain"));
        // Applied directly, so that the old base is already in the list when the request below
        // starts.
        QVERIFY(QCoro::waitFor(m_fx->access->bootstrap().refresh()));
        m_fx->clock.advance(1h);
        m_fx->standIn.clearRecords();
        m_fx->onMirror(0, StandInReply::text(200, m_fx->signedBootstrap({ kFreshBase }).toUtf8(), "text/plain"));
        m_fx->standIn.setHostMode(hostOf(kOldBase), ServiceStandIn::HostMode::refuse);
        for (const QString& host : builtInHosts())
            m_fx->standIn.setHostMode(host, ServiceStandIn::HostMode::refuse);
        answer(hostOf(kFreshBase), StandInReply::json(200, { { "ok", "fresh" } }));

        const ApiOutcome outcome = request();
        QVERIFY2(outcome.response, outcome.error ? qPrintable(outcome.error->message()) : "");
        // The first pass tries the old base and the built-in ones, and all refuse. Then the mirror
        // is asked again, and the second pass goes only to the fresh base, since the others have
        // had their turn.
        const QStringList expected = QStringList { hostOf(kOldBase) } + builtInHosts()
            + QStringList { m_fx->mirrors().at(0).host(), hostOf(kFreshBase) };
        QCOMPARE(m_fx->standIn.attempts(), expected);
        QCOMPARE(endpoints().apiBaseUrls().first(), kFreshBase);
        // The newer bootstrap's host comes first, and the one from the earlier bootstrap stays
        // behind it.
        QCOMPARE(endpoints().downloadHosts().mid(0, 2),
            (QStringList { QStringLiteral("dl.fresh-route.net"), QStringLiteral("dl.old-route.net") }));
    }

    void configuredListTakesTheFrontFromTheLastGoodBase()
    {
        const QStringList hosts = builtInHosts();
        m_fx->standIn.setHostMode(hosts.at(0), ServiceStandIn::HostMode::refuse);
        answer(hosts.at(1), StandInReply::json(200, { { "ok", 1 } }));
        QVERIFY(request().response);
        // The last good base is in this list too, but second. It must not jump ahead of the base
        // that the configuration puts first.
        endpoints().setApiBaseUrls({ kConfiguredBase, ServiceEndpoints::builtInApiBases().at(1) });
        m_fx->standIn.clearRecords();
        answer(hostOf(kConfiguredBase), StandInReply::json(200, { { "ok", 2 } }));
        QVERIFY(request().response);
        QCOMPARE(apiAttempts(), QStringList { hostOf(kConfiguredBase) });
    }

    void nothingToTry()
    {
        // With no base left the request has to end in an HttpError with a readable message instead
        // of reading from an empty list.
        endpoints().setApiBaseUrls({});
        const ApiOutcome outcome = request();
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->message(), QStringLiteral("Нет доступных адресов vorn"));
        QVERIFY(apiAttempts().isEmpty());
    }

    void callerErrorsAreNeverRetried()
    {
        int calls = 0;
        QString reported;
        // The co_return after the throw is never reached, but it makes the lambda a coroutine.
        // Without it the exception would leave the call itself instead of being stored in the
        // task.
        auto attempt = [&calls](QUrl) -> QCoro::Task<int> {
            ++calls;
            throw std::runtime_error("the caller's own fault");
            co_return 0;
        };
        // isFailoverError is the retry test here. It does not accept a runtime_error, so the first
        // failure ends the run after one call.
        QCoro::waitFor(runtimeError(
            m_fx->access->runWithApiFailover<int>(kPath, attempt, std::nullopt, isFailoverError), reported));
        QCOMPARE(reported, QStringLiteral("the caller's own fault"));
        QCOMPARE(calls, 1);

        // Without a retry test every failure moves on, and the first is reported.
        calls = 0;
        auto failing = [&calls](QUrl uri) -> QCoro::Task<int> {
            ++calls;
            throw std::runtime_error(uri.host().toStdString());
            co_return 0;
        };
        QCoro::waitFor(runtimeError(m_fx->access->runWithApiFailover<int>(kPath, failing), reported));
        // One call for each of the three built-in bases. The exception text is the host, so the
        // comparison below shows that the first failure is the one kept.
        QCOMPARE(calls, 3);
        QCOMPARE(reported, builtInHosts().at(0));
    }

    void downloadCandidates_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<int>("count");
        const QStringList hosts = ServiceEndpoints::builtInDownloadHosts();
        // The count is the number of addresses expected. 0 means that the address is not eligible
        // for other hosts, as with the explicit port 443, although that is the default for https.
        QTest::newRow("second of five") << "https://" + hosts.at(1) + "/app/vorn.dmg?v=2" << 5;
        QTest::newRow("explicit port") << "https://" + hosts.at(1) + ":443/app/vorn.dmg" << 0;
        QTest::newRow("user info") << "https://u@" + hosts.at(1) + "/app/vorn.dmg" << 0;
        QTest::newRow("fragment") << "https://" + hosts.at(1) + "/app/vorn.dmg#x" << 0;
        QTest::newRow("http") << "http://" + hosts.at(1) + "/app/vorn.dmg" << 0;
        QTest::newRow("foreign host") << QStringLiteral("https://example.org/app/vorn.dmg") << 0;
    }

    void downloadCandidates()
    {
        QFETCH(QString, uri);
        QFETCH(int, count);
        // Freshly made endpoints, so the candidates come from the built-in hosts alone, whatever
        // the fixture holds.
        const ServiceEndpoints endpoints;
        const QList<QUrl> candidates = endpoints.downloadUrlCandidates(QUrl(uri));
        QCOMPARE(candidates.size(), count);
        // The checks below read the first candidate, which an empty list does not have.
        if (count == 0)
            return;
        QCOMPARE(candidates.first(), QUrl(uri));
        QStringList hosts;
        for (const QUrl& candidate : candidates) {
            QCOMPARE(candidate.path(), QStringLiteral("/app/vorn.dmg"));
            QCOMPARE(candidate.query(), QStringLiteral("v=2"));
            hosts.append(candidate.host());
        }
        QStringList expected = ServiceEndpoints::builtInDownloadHosts();
        // The address names host 1, so it stays first and the others follow in their built-in
        // order: 1, 0, 2, 3, 4.
        expected.move(1, 0);
        QCOMPARE(hosts, expected);
    }

    void nonce()
    {
        // The whole string has to match: 24 characters, lower-case letters and digits only.
        static const QRegularExpression shape(QStringLiteral("^[a-z0-9]{24}$"));
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString nonce = randomNonce();
            QVERIFY2(shape.match(nonce).hasMatch(), qPrintable(nonce));
            seen.insert(nonce);
        }
        // A set drops duplicates, so a size of 200 means that no nonce came twice.
        QCOMPARE(seen.size(), 200);
    }
};

QTEST_GUILESS_MAIN(TestApiFailover)
#include "tst_apifailover.moc"
