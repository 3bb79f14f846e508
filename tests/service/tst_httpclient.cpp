#include "peers/eventwait.h"
#include "peers/servicestandin.h"
#include "platform/clock.h"
#include "service/httpclient.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <qcorotask.h>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

namespace {

const QString kHost = QStringLiteral("app.vornvpn.net");

QUrl urlOf(const QString& path)
{
    return QUrl(QStringLiteral("https://") + kHost + path);
}

// Runs a request to completion and hands back its answer or its error.
struct Outcome {
    std::optional<HttpResponse> response;
    std::optional<HttpError> error;
    // Tells a request still running from one that has ended, which the time-out and cancellation
    // tests poll for.
    bool finished = false;
};

// Client and outcome are held by reference and must outlive their use here, while the request is
// copied into the coroutine. The client is not touched after send() returns, so a test may destroy
// it in mid-request. An exception other than HttpError is not recorded and leaves finished false.
QCoro::Task<> capture(HttpClient& client, HttpRequest request, Outcome& outcome)
{
    try {
        outcome.response = co_await client.send(std::move(request));
    } catch (const HttpError& error) {
        outcome.error = error;
    }
    // Set last, so whoever sees finished as true also finds the response or error filled in.
    outcome.finished = true;
}

// Uses a new client for each call, so connections and state do not carry over between two fetches
// in one test. The method keeps its default, which the GET replies answer.
Outcome fetch(const HttpOptions& options, const QString& path)
{
    HttpClient client(options);
    Outcome outcome;
    HttpRequest request;
    request.url = urlOf(path);
    QCoro::waitFor(capture(client, request, outcome));
    return outcome;
}

// Port 0 lets the system pick an unused port. The probe closes on return, which releases the port
// for the proxy to bind.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class TestHttpClient : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ServiceStandIn> m_standIn;

    HttpOptions options() const
    {
        HttpOptions options;
        options.connectTimeout = 5s;
        options.totalLimit = 10s;
        options.transport = m_standIn->transport();
        return options;
    }

private Q_SLOTS:
    // Runs before each data row as well, so request counts start at zero and host modes set by one
    // row do not reach the next.
    void init()
    {
        m_standIn = std::make_unique<ServiceStandIn>();
        QVERIFY2(m_standIn->isReady(), qPrintable(m_standIn->problem()));
    }

    void cleanup() { m_standIn.reset(); }

    void answersOverTlsWithHeadersInOrder()
    {
        // The reply is registered for the path alone and still matches the URL with ?x=1. It sends
        // the request body back, which proves that the body arrived, and repeats one header name
        // to test that both values are kept.
        m_standIn->on(kHost, "POST", QStringLiteral("/api/echo"), [](const StandInRequest& request) {
            StandInReply reply = StandInReply::json(201, { { "got", request.body.toStdString() } });
            reply.headers.append({ QByteArray("X-Part"), QByteArray("a") });
            reply.headers.append({ QByteArray("X-Part"), QByteArray("b") });
            return reply;
        });
        HttpOptions opts = options();
        opts.userAgent = "vorn/2.0.0";
        HttpClient client(opts);
        HttpRequest request;
        request.method = "POST";
        request.url = urlOf(QStringLiteral("/api/echo?x=1"));
        request.headers = { { "x-first", "1" }, { "x-second", "2" } };
        request.body = "hello";
        Outcome outcome;
        QCoro::waitFor(capture(client, request, outcome));

        QVERIFY2(outcome.response, outcome.error ? qPrintable(outcome.error->message()) : "no answer");
        QCOMPARE(outcome.response->status, 201);
        QVERIFY(outcome.response->json()->at("got") == "hello");
        QCOMPARE(outcome.response->url, request.url);
        // The name is looked up in lower case though it was sent as X-Part, and the result must
        // hold both values.
        QVERIFY(outcome.response->header("x-part")->contains("a"));
        QVERIFY(outcome.response->header("x-part")->contains("b"));

        const auto seen = m_standIn->requests();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].host, kHost);
        QCOMPARE(seen[0].query, QStringLiteral("x=1"));
        QCOMPARE(seen[0].header("user-agent"), QByteArray("vorn/2.0.0"));
        // Other headers may stand between or around these two, so only their relative order is
        // checked. Starting at -1 makes a missing header fail: without x-first the first condition
        // is false, and without x-second the second is.
        qsizetype first = -1, second = -1;
        for (qsizetype i = 0; i < seen[0].headers.size(); ++i) {
            if (seen[0].headers[i].first == "x-first")
                first = i;
            if (seen[0].headers[i].first == "x-second")
                second = i;
        }
        QVERIFY(first >= 0 && second > first);
    }

    // The target is registered too, so a client that followed the redirect would succeed and leave
    // a record there. Instead the 302 comes back as an error that still carries the response, from
    // which a caller can read the location.
    void redirectIsNotFollowed()
    {
        m_standIn->on(kHost, "GET", QStringLiteral("/from"), StandInReply::redirect(urlOf("/to").toString()));
        m_standIn->on(kHost, "GET", QStringLiteral("/to"), StandInReply::json(200, { { "ok", true } }));
        const Outcome outcome = fetch(options(), QStringLiteral("/from"));
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->kind(), HttpError::Kind::badStatus);
        QCOMPARE(outcome.error->status(), 302);
        QVERIFY(outcome.error->response()->header("location"));
        QVERIFY(m_standIn->requestsTo(kHost, QStringLiteral("/to")).isEmpty());
    }

    // The same 418 answer is an error under the default rule and a response once acceptStatus
    // allows it. The option decides this alone, without regard to the body.
    void statusTestDecidesWhatFails()
    {
        m_standIn->on(kHost, "GET", QStringLiteral("/teapot"), StandInReply::json(418, { { "detail", "no" } }));
        HttpOptions opts = options();
        QCOMPARE(fetch(opts, QStringLiteral("/teapot")).error->status(), 418);
        opts.acceptStatus = [](int) { return true; };
        const Outcome outcome = fetch(opts, QStringLiteral("/teapot"));
        QVERIFY(outcome.response);
        QCOMPARE(outcome.response->status, 418);
        QVERIFY(outcome.response->hasJsonObjectBody());
    }

    // The cap is inclusive: with 8192 allowed, 8192 bytes pass and 8193 do not. The last row is
    // about 366 times the cap, far more than could be taken for a rounding matter at the edge.
    void bodyCap_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("passes");
        QTest::newRow("one under") << 8191 << true;
        QTest::newRow("exactly the cap") << 8192 << true;
        QTest::newRow("one over") << 8193 << false;
        QTest::newRow("far over") << 3'000'000 << false;
    }

    void bodyCap()
    {
        QFETCH(int, size);
        QFETCH(bool, passes);
        m_standIn->on(
            kHost, "GET", QStringLiteral("/big"), StandInReply::text(200, QByteArray(size, 'x'), "text/plain"));
        HttpOptions opts = options();
        opts.maxBodyBytes = 8192;
        const Outcome outcome = fetch(opts, QStringLiteral("/big"));
        if (passes) {
            QVERIFY(outcome.response);
            QCOMPARE(outcome.response->body.size(), size);
        } else {
            QVERIFY(outcome.error);
            QCOMPARE(outcome.error->kind(), HttpError::Kind::tooLarge);
        }
    }

    // The failing rows cover different ways to break UTF-8: a byte that never occurs in it, a
    // longer form than the character needs, a surrogate code point, and a three-byte character cut
    // after two bytes. An empty body is valid text.
    void strictUtf8_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("passes");
        QTest::newRow("cyrillic") << QByteArray("Привет, {\"a\":1}") << true;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("stray byte") << QByteArray("ok\xff") << false;
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << false;
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
        QTest::newRow("cut sequence") << QByteArray("euro \xe2\x82") << false;
    }

    void strictUtf8()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, passes);
        m_standIn->on(kHost, "GET", QStringLiteral("/text"), StandInReply::text(200, body, "text/plain"));
        HttpOptions opts = options();
        opts.strictUtf8 = true;
        const Outcome outcome = fetch(opts, QStringLiteral("/text"));
        if (passes) {
            // For the empty row, text has to be present but empty, not absent. Converting back to
            // the same bytes shows that nothing was replaced while decoding.
            QVERIFY(outcome.response && outcome.response->text);
            QCOMPARE(outcome.response->text->toUtf8(), body);
        } else {
            QVERIFY(outcome.error);
            QCOMPARE(outcome.error->kind(), HttpError::Kind::malformedText);
            // The status is kept in the error, so a caller can tell an answer with bad text from
            // no answer at all.
            QCOMPARE(outcome.error->status(), 200);
        }
    }

    // The host never answers, so the connection limit of 4 s must end the request before the
    // overall limit of 8 s does. The clock stops just short at 3999 ms, where the request must
    // still run, and one more millisecond completes the 4 s.
    void connectionTimeoutAbortsSilentHost()
    {
        FakeClock clock;
        m_standIn->setHostMode(kHost, ServiceStandIn::HostMode::silent);
        HttpOptions opts = options();
        opts.connectTimeout = 4s;
        opts.totalLimit = 8s;
        opts.clock = &clock;
        HttpClient client(opts);
        Outcome outcome;
        HttpRequest request;
        request.url = urlOf(QStringLiteral("/ping"));
        auto task = capture(client, request, outcome);
        // Lets the event loop start the request and its timers before the clock moves. These waits
        // are real time and do not count towards the limits.
        QTest::qWait(100);
        clock.advance(3999ms);
        QTest::qWait(50);
        QVERIFY(!outcome.finished);
        clock.advance(1ms);
        VORN_TRY_VERIFY(outcome.finished);
        QCOMPARE(outcome.error->kind(), HttpError::Kind::timeout);
    }

    // Here the connection succeeds and only the answer is held back. At 5 s the 4 s connection
    // limit has passed without effect, and the further 3 s reach the overall limit of 8 s.
    void overallLimitAbortsAnswerThatNeverComes()
    {
        FakeClock clock;
        m_standIn->on(kHost, "GET", QStringLiteral("/hold"), StandInReply::silence());
        HttpOptions opts = options();
        opts.connectTimeout = 4s;
        opts.totalLimit = 8s;
        opts.clock = &clock;
        HttpClient client(opts);
        Outcome outcome;
        HttpRequest request;
        request.url = urlOf(QStringLiteral("/hold"));
        auto task = capture(client, request, outcome);
        // Shows that the request has reached the server, so the connection is up before time is
        // advanced.
        VORN_TRY_COMPARE(m_standIn->requests().size(), 1);
        // The reply's "sent" signal comes from Qt's network thread and can
        // trail the bytes the stand-in already read: wait for the connection
        // timer to stop, leaving only the overall limit.
        VORN_TRY_COMPARE(clock.activeTimers(), 1);
        clock.advance(5s); // past the connection time-out: connected, so still running
        QTest::qWait(50);
        QVERIFY(!outcome.finished);
        clock.advance(3s);
        VORN_TRY_VERIFY(outcome.finished);
        QCOMPARE(outcome.error->kind(), HttpError::Kind::timeout);
    }

    // Both requests are known to have arrived before the client is destroyed, so they are
    // cancelled while waiting for an answer. Each must finish with its own cancelled error and not
    // stay suspended.
    void closingCancelsRunningRequests()
    {
        m_standIn->on(kHost, "GET", QStringLiteral("/hold"), StandInReply::silence());
        auto client = std::make_unique<HttpClient>(options());
        Outcome first, second;
        HttpRequest request;
        request.url = urlOf(QStringLiteral("/hold"));
        auto one = capture(*client, request, first);
        auto two = capture(*client, request, second);
        VORN_TRY_COMPARE(m_standIn->requests().size(), 2);
        client.reset(); // dropped mid-request: both finish as cancelled
        VORN_TRY_VERIFY(first.finished && second.finished);
        QVERIFY(first.error && first.error->isCancelled());
        QVERIFY(second.error && second.error->isCancelled());

        // An explicit close() is final: a request made afterwards ends as cancelled instead of
        // opening a new connection.
        HttpClient closed(options());
        closed.close();
        Outcome later;
        QCoro::waitFor(capture(closed, request, later));
        QVERIFY(later.error && later.error->isCancelled());
    }

    void refusedAndUntrustedHostsFailWithoutAnswer_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("refuse");
        QTest::newRow("refused") << kHost << true;
        QTest::newRow("name not in the certificate") << QStringLiteral("app.not-in-certificate.net") << false;
    }

    // Both cases end before an HTTP exchange, so they share the connection kind and carry no
    // response. The reply is registered for either host, so a client that ignored the certificate
    // name would get a 200 and leave a record.
    void refusedAndUntrustedHostsFailWithoutAnswer()
    {
        QFETCH(QString, host);
        QFETCH(bool, refuse);
        if (refuse)
            m_standIn->setHostMode(host, ServiceStandIn::HostMode::refuse);
        m_standIn->on(host, "GET", QStringLiteral("/ping"), StandInReply::json(200, { { "ok", true } }));
        HttpClient client(options());
        Outcome outcome;
        HttpRequest request;
        request.url = QUrl(QStringLiteral("https://") + host + QStringLiteral("/ping"));
        QCoro::waitFor(capture(client, request, outcome));
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->kind(), HttpError::Kind::connection);
        QVERIFY(!outcome.error->response());
        QVERIFY(m_standIn->requests().isEmpty());
    }

    // For invalid directives the remaining columns are not read. A valid row with an empty host
    // stands for a direct connection. Port 70000 is above 65535, the highest possible port, and a
    // directive without a port is rejected rather than given a default.
    void proxyDirective_data()
    {
        QTest::addColumn<QString>("directive");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("local endpoint") << "PROXY u1:p2@127.0.0.1:20123" << true << "127.0.0.1" << 20123 << "u1"
                                        << "p2";
        QTest::newRow("without credentials") << "PROXY 127.0.0.1:8080" << true << "127.0.0.1" << 8080 << ""
                                             << "";
        QTest::newRow("direct") << "DIRECT" << true << "" << 0 << ""
                                << "";
        QTest::newRow("no port") << "PROXY u:p@127.0.0.1" << false << "" << 0 << ""
                                 << "";
        QTest::newRow("port out of range") << "PROXY 127.0.0.1:70000" << false << "" << 0 << ""
                                           << "";
        QTest::newRow("other word") << "SOCKS 127.0.0.1:1080" << false << "" << 0 << ""
                                    << "";
        QTest::newRow("empty") << "" << false << "" << 0 << ""
                               << "";
    }

    void proxyDirective()
    {
        QFETCH(QString, directive);
        QFETCH(bool, valid);
        const auto proxy = parseProxyDirective(directive);
        // No value means the directive could not be read, which differs from DIRECT: that gives a
        // value of type NoProxy.
        QCOMPARE(proxy.has_value(), valid);
        if (!proxy)
            return;
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, user);
        QFETCH(QString, password);
        if (host.isEmpty()) {
            QCOMPARE(proxy->type(), QNetworkProxy::NoProxy);
            return;
        }
        QCOMPARE(proxy->type(), QNetworkProxy::HttpProxy);
        QCOMPARE(proxy->hostName(), host);
        // port() returns a 16-bit type and QCOMPARE wants both sides to have the same type, hence
        // the conversion.
        QCOMPARE(int(proxy->port()), port);
        QCOMPARE(proxy->user(), user);
        QCOMPARE(proxy->password(), password);
    }

    // The reply exists, so falling back to a direct connection would succeed and be recorded. An
    // unreadable directive must end in an error with nothing sent.
    void invalidDirectiveFailsInsteadOfGoingDirect()
    {
        m_standIn->on(kHost, "GET", QStringLiteral("/ping"), StandInReply::json(200, { { "ok", true } }));
        HttpOptions opts = options();
        opts.proxy = QStringLiteral("PROXY nonsense");
        const Outcome outcome = fetch(opts, QStringLiteral("/ping"));
        QVERIFY(outcome.error);
        QVERIFY(m_standIn->requests().isEmpty());
    }

    void throughAuthenticatedProxy_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("passes");
        QTest::newRow("right credentials") << "s3cret" << true;
        QTest::newRow("wrong password") << "wrong" << false;
    }

    // Runs the request through a real tinyproxy, which has to be installed and found by name. The
    // proxy accepts one user and password, and only the password in the directive varies between
    // the rows.
    void throughAuthenticatedProxy()
    {
        QFETCH(QString, password);
        QFETCH(bool, passes);
        // Declared before the process, so the directory with the configuration is removed only
        // after the process object is gone.
        QTemporaryDir dir;
        const quint16 port = freePort();
        QFile config(dir.filePath(QStringLiteral("tinyproxy.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nMaxClients 10\nBasicAuth tun s3cret\n"
                                    "LogLevel Critical\n")
                         .arg(port)
                         .toUtf8());
        // Closing writes out the buffered text, which must be on disk before the proxy reads it.
        config.close();
        QProcess proxy;
        // With -d tinyproxy stays in the foreground, so the QProcess keeps control of it and can
        // end it later.
        proxy.start(QStringLiteral("tinyproxy"), { QStringLiteral("-d"), QStringLiteral("-c"), config.fileName() });
        QVERIFY(proxy.waitForStarted());
        // A started process is not yet a listening one. Each try opens a new socket and waits up
        // to 100 ms, until a connection succeeds or 5 s have passed.
        VORN_TRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, port);
                return probe.waitForConnected(100);
            }(),
            5000);

        m_standIn->on(kHost, "GET", QStringLiteral("/ping"), StandInReply::json(200, { { "ok", true } }));
        HttpOptions opts = options();
        opts.proxy = QStringLiteral("PROXY tun:%1@127.0.0.1:%2").arg(password).arg(port);
        const Outcome outcome = fetch(opts, QStringLiteral("/ping"));
        // Stopped before the checks, because a failing QVERIFY leaves the function at once and
        // would skip these lines.
        proxy.terminate();
        proxy.waitForFinished();
        if (passes) {
            QVERIFY2(outcome.response, outcome.error ? qPrintable(outcome.error->message()) : "");
            QCOMPARE(outcome.response->status, 200);
            QCOMPARE(m_standIn->requests().size(), 1);
        } else {
            QVERIFY(outcome.error);
            // With the wrong password the proxy passes nothing on, and the empty record also shows
            // that the client did not go round it.
            QVERIFY(m_standIn->requests().isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
