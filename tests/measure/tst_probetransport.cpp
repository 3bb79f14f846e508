/*
 * Tests the probe's network layer from the bottom up: byte search and response framing on hand-fed
 * chunks, then the proxy CONNECT with TLS on top over local sockets, then the closing of runs and
 * replies. Coroutines, timers and the proxies written inline here take turns on one event loop,
 * which test::awaitTask keeps going until a task ends. Failures arrive as ProbeError, and several
 * tests compare its message exactly, so the wording is part of what is checked. The TLS tests need
 * initTestCase to have made the test authority trusted for the process.
 */
#include "config/assembly.h"
#include "measure/engine/probehttp.h"
#include "measure/engine/probetransport.h"
#include "peers/eventwait.h"
#include "platform/clock.h"

#include "peers/awaittask.h"
#include "peers/connectfixture.h"
#include "peers/localpeers.h"
#include "peers/probepeer.h"
#include "peers/standincore.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace vorn;

namespace {

// Feeds the chunks one event-loop turn apart and counts the responses the
// reader completes before the stream ends.
struct Framing {
    int completed = 0;
    // Stays empty when every wait completed, otherwise holds the message of the error that ended
    // the waiting.
    QString error;
};

// Runs two coroutines against each other, one feeding the stream and one waiting on the reader.
// The first failed wait ends the loop, so completed keeps the count reached before it: two waits
// on a single response would give 1 and an error.
Framing frame(const QList<QByteArray>& chunks, int waits, bool endAfter)
{
    SystemClock clock;
    ByteStream stream;
    HttpResponseReader reader(&stream, &clock);
    Framing framing;
    auto feeding = [&]() -> QCoro::Task<> {
        for (const QByteArray& chunk : chunks) {
            // The sleep comes before each chunk, so the reader is already waiting when the first
            // bytes arrive and meets every chunk separately.
            co_await clock.sleep(1ms);
            stream.addChunk(chunk);
        }
        if (endAfter) {
            co_await clock.sleep(1ms);
            stream.close();
        }
    };
    auto waiting = [&]() -> QCoro::Task<> {
        for (int i = 0; i < waits; ++i) {
            // Each wait has its own 300 ms, which is also how long a row that expects a time-out
            // takes.
            co_await reader.awaitResponse(300ms);
            ++framing.completed;
        }
    };
    auto feeder = feeding();
    try {
        test::awaitTask(waiting());
    } catch (const ProbeError& error) {
        framing.error = error.message();
    }
    // The feeder is awaited even after an error, because it refers to the stream, the clock and
    // the chunks of this call. Returning earlier would leave it with dangling references.
    test::awaitTask(std::move(feeder));
    return framing;
}

// A reply between Qt's two events of a failed transfer: its error is set,
// its end not yet reported. Counts the aborts it gets.
class PendingReply final : public QNetworkReply {
public:
    // setError stores the code without emitting a signal, and setFinished is never called, so
    // isFinished stays false in both cases. With NoError the object plays a transfer that is still
    // running.
    PendingReply(QNetworkReply::NetworkError error, int* aborts)
        : m_aborts(aborts)
    {
        open(QIODevice::ReadOnly);
        if (error != QNetworkReply::NoError)
            setError(error, QStringLiteral("remote host closed"));
    }
    // The counter belongs to the test, so the number can still be read after the reply is gone.
    void abort() override { ++*m_aborts; }

protected:
    qint64 readData(char*, qint64) override { return -1; }

private:
    int* m_aborts;
};

} // namespace

class TestProbeTransport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_authority.isReady(), qPrintable(m_authority.problem()));
        m_authority.trustForProcess();
    }

    void indexOfBytesFits()
    {
        QCOMPARE(indexOfBytes("abcabc", "bc"), 1);
        // The start offset skips the match at 1, and the result still counts from the beginning of
        // the data: 4, not 2.
        QCOMPARE(indexOfBytes("abcabc", "bc", 2), 4);
        QCOMPARE(indexOfBytes("abcab", "abc", 1), -1); // only where the whole pattern fits
        QCOMPARE(indexOfBytes("", "a"), -1);
    }

    // Each row gives the chunks, how many responses to wait for, whether the stream closes after
    // the last chunk, and the expected count and error. String literals with no comma between them
    // join into one chunk; a comma starts the next.
    void readerFraming_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<int>("waits");
        QTest::addColumn<bool>("endAfter");
        QTest::addColumn<int>("completed");
        QTest::addColumn<QString>("error");
        QTest::newRow("length 0, any case")
            << QList<QByteArray> { "HTTP/1.1 200 OK\r\nCONTENT-length: 0\r\n\r\n" } << 1 << false << 1 << "";
        // The first piece ends after the header's own line break, and the blank line opens the
        // second. The body then comes as 2 + 3 = 5 bytes, so both the head and the body have to be
        // pieced together.
        QTest::newRow("body in pieces") << QList<QByteArray> { "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", "\r\nab",
            "cde" } << 1 << false << 1 << "";
        // Two of five bytes arrive and the stream stays open, so nothing but the time limit can
        // end the wait.
        QTest::newRow("short body times out") << QList<QByteArray> { "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab" }
                                              << 1 << false << 0 << "response timed out";
        // The body is the bare bytes abc with no chunk framing. Taking exactly 3 bytes leaves the
        // reader at the second head, which the second wait needs.
        QTest::newRow("length wins over chunked")
            << QList<QByteArray> { "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\nabc"
                                   "HTTP/1.1 204 No Content\r\n\r\n" }
            << 2 << false << 2 << "";
        // The cut falls inside the chunk's data, after two of its three bytes, so the reader has
        // to resume in the middle of a chunk.
        QTest::newRow("chunked") << QList<QByteArray> { "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nab",
            "c\r\n0\r\n\r\n" } << 1
                                 << false << 1 << "";
        // With a trailer line between the zero chunk and the blank line, the reader does not see
        // the end of the body and waits until its limit.
        QTest::newRow("chunked with trailer never completes") << QList<QByteArray> {
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\nX-T: 1\r\n\r\n"
        } << 1 << false << 0 << "response timed out";
        QTest::newRow("no length: ends at head")
            << QList<QByteArray> { "HTTP/1.1 204 No Content\r\nServer: x\r\n\r\n" } << 1 << false << 1 << "";
        // All the bytes are there before the second wait. It completes only because the reader
        // keeps what is left over from the first response.
        QTest::newRow("two in one chunk")
            << QList<QByteArray> { "HTTP/1.1 204 A\r\n\r\nHTTP/1.1 204 B\r\n\r\n" } << 2 << false << 2 << "";
        // The stream closes a few milliseconds in, far below the 300 ms limit, so the error names
        // the close and not a time-out.
        QTest::newRow("end during wait") << QList<QByteArray> { "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n" } << 1
                                         << true << 0 << "closed";
        // Lengths at and beyond the top of 64 bits wait for bytes that never come.
        QTest::newRow("largest length") << QList<QByteArray> {
            "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\nabc"
        } << 1 << false << 0 << "response timed out";
        // This number does not fit in 64 bits. Were it read as 0, the response would complete at
        // its head and the row would count 1.
        QTest::newRow("length beyond 64 bits")
            << QList<QByteArray> { "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nabc" } << 1 << false
            << 0 << "response timed out";
    }
    void readerFraming()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(int, waits);
        QFETCH(bool, endAfter);
        QFETCH(int, completed);
        QFETCH(QString, error);
        const Framing framing = frame(chunks, waits, endAfter);
        QCOMPARE(framing.completed, completed);
        QCOMPARE(framing.error, error);
    }

    // One table over both real proxies: the CONNECT, its login and the TLS
    // that follows, ending in a whole response from the server.
    void connectOutcomes_data()
    {
        // Both proxies are set up with one fixed login, so a row's user and password change just
        // what the run sends. The error column holds the text after a failure, with an asterisk
        // for a failure of unfixed wording.
        QTest::addColumn<QString>("peer"); // tinyproxy, core
        QTest::addColumn<QString>("user"); // what the run sends
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("error"); // empty: the request completes
        QTest::newRow("tinyproxy, login") << "tinyproxy"
                                          << "probe"
                                          << "secret"
                                          << "localhost"
                                          << "";
        QTest::newRow("tinyproxy, wrong password") << "tinyproxy"
                                                   << "probe"
                                                   << "wrong"
                                                   << "localhost"
                                                   << "proxy: HTTP/1.0 401 Unauthorized"; // tinyproxy's own answer
        QTest::newRow("core, login") << "core"
                                     << "probe"
                                     << "secret"
                                     << "localhost"
                                     << "";
        // With an empty user the core refuses the CONNECT, and its status line becomes the message
        // behind the word proxy.
        QTest::newRow("core, no login") << "core"
                                        << ""
                                        << ""
                                        << "localhost"
                                        << "proxy: HTTP/1.1 407 Proxy Authentication Required";
        // The tunnel itself opens; the failure comes from TLS, because the server is addressed by
        // a name its certificate does not carry. That text comes from the TLS library, so the row
        // only asks for some error.
        QTest::newRow("core, certificate for another name") << "core"
                                                            << "probe"
                                                            << "secret"
                                                            << "127.0.0.1"
                                                            << "*";
    }
    void connectOutcomes()
    {
        QFETCH(QString, peer);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, host);
        QFETCH(QString, error);

        test::ProbeTlsServer server(m_authority);
        QVERIFY(server.isReady());
        // All peers are made for every row, but only those the row needs are started. They live at
        // function scope so that they keep running until the request is over.
        test::TinyproxyPeer tinyproxy;
        test::MicrosocksPeer microsocks;
        test::StandinCore core;
        int proxyPort = 0;
        if (peer == u"tinyproxy") {
            QVERIFY(tinyproxy.start(QStringLiteral("probe"), QStringLiteral("secret")));
            proxyPort = tinyproxy.port();
        } else {
            // This way has two hops: the run speaks CONNECT to the core, and the core passes the
            // stream on through the SOCKS peer to the TLS server.
            QVERIFY(microsocks.start(test::kSocksUser, test::kSocksPassword));
            // The port is picked before the core runs, and the same endpoint feeds both the config
            // and the run, so the two cannot disagree.
            const LocalEndpoint endpoint(int(test::freeTcpPort()), QStringLiteral("probe"), QStringLiteral("secret"));
            const QString config
                = buildProbeConfig(test::socksLocation(QStringLiteral("A"), microsocks.port()), endpoint);
            QVERIFY2(core.start(config.toUtf8()), qPrintable(core.output()));
            proxyPort = endpoint.port();
        }

        SystemClock clock;
        ProbeRun run(ProbeProxy { proxyPort, user, password }, &clock);
        QString failure;
        int completed = 0;
        try {
            ProbeConnection* connection
                = test::awaitTask(run.connect(ProbeServer { host, server.port(), host, false }));
            HttpResponseReader reader(connection->stream(), &clock);
            connection->send("GET /generate_204 HTTP/1.1\r\nHost: localhost\r\n\r\n");
            test::awaitTask(reader.awaitResponse(5s));
            // Reached only when the connect, the TLS handshake and the whole response succeeded;
            // any ProbeError skips it.
            ++completed;
        } catch (const ProbeError& e) {
            failure = e.message();
        }
        if (error == u"*") {
            QVERIFY(!failure.isEmpty());
            // The connection has to fail before a request goes out, not after the server has
            // already seen one.
            QCOMPARE(server.requests().size(), 0);
        } else {
            QCOMPARE(failure, error);
            QCOMPARE(completed, error.isEmpty() ? 1 : 0);
        }
    }

    // A reply cut into segments completes only at its blank line, and the
    // TLS that follows still works.
    void connectReplyInSegments()
    {
        test::ProbeTlsServer server(m_authority);
        QTcpServer proxy;
        QVERIFY(proxy.listen(QHostAddress::LocalHost));
        QByteArray seen;
        QObject::connect(&proxy, &QTcpServer::newConnection, &proxy, [&] {
            QTcpSocket* client = proxy.nextPendingConnection();
            // Being a child of the client socket, the upstream socket is deleted along with it.
            auto* upstream = new QTcpSocket(client);
            QObject::connect(client, &QTcpSocket::readyRead, client, [&seen, client, upstream, &server] {
                // The upstream's state doubles as the phase. While it is unconnected, bytes are
                // collected as the CONNECT head; after that they are relayed untouched.
                if (upstream->state() == QAbstractSocket::UnconnectedState) {
                    seen += client->readAll();
                    // The head may come in several reads, so it is gathered in seen and acted on
                    // only once its blank line is there.
                    if (!seen.endsWith("\r\n\r\n"))
                        return;
                    upstream->connectToHost(QHostAddress::LocalHost, server.port());
                    // Blocking here is possible because the system completes a local TCP connect
                    // from the listen queue, without the server's event loop having to run.
                    upstream->waitForConnected(2000);
                    // The relay is connected before the reply is written, so no byte from the
                    // server can arrive with nobody listening.
                    QObject::connect(upstream, &QTcpSocket::readyRead, client,
                        [client, upstream] { client->write(upstream->readAll()); });
                    // The reply goes out at 0, 30 and 60 ms. One cut lies inside the status line,
                    // the other between a carriage return and its line feed, so the blank line is
                    // complete only with the last piece.
                    client->write("HTTP/1.1 200 Connection");
                    client->flush();
                    QTimer::singleShot(30, client, [client] { client->write(" established\r\nVia: x\r"); });
                    QTimer::singleShot(60, client, [client] { client->write("\n\r\n"); });
                    return;
                }
                upstream->write(client->readAll());
            });
        });
        SystemClock clock;
        ProbeRun run(ProbeProxy { proxy.serverPort(), QStringLiteral("u"), QStringLiteral("p") }, &clock);
        ProbeConnection* connection = test::awaitTask(
            run.connect(ProbeServer { QStringLiteral("localhost"), server.port(), QString(), false }));
        QVERIFY(seen.startsWith("CONNECT localhost:" + QByteArray::number(server.port()) + " HTTP/1.1\r\n"));
        QVERIFY(seen.contains("Proxy-Authorization: Basic " + QByteArray("u:p").toBase64() + "\r\n"));
        HttpResponseReader reader(connection->stream(), &clock);
        connection->send("GET /generate_204 HTTP/1.1\r\nHost: localhost\r\n\r\n");
        test::awaitTask(reader.awaitResponse(5s));
        // One counted request shows that the TLS stream began at the right byte: neither lost to
        // the CONNECT reply nor preceded by rest of it.
        QCOMPARE(server.requestsTo(QStringLiteral("/generate_204")), 1);
    }

    // A proxy that hangs up before its reply is complete: "proxy closed",
    // whether it said nothing or half a reply.
    void proxyClosesBeforeTheReply_data()
    {
        QTest::addColumn<QByteArray>("partial");
        QTest::newRow("silent") << QByteArray();
        QTest::newRow("half a reply") << QByteArray("HTTP/1.1 200 Connection established\r\n");
    }
    void proxyClosesBeforeTheReply()
    {
        QFETCH(QByteArray, partial);
        QTcpServer proxy;
        QVERIFY(proxy.listen(QHostAddress::LocalHost));
        QObject::connect(&proxy, &QTcpServer::newConnection, &proxy, [&] {
            QTcpSocket* client = proxy.nextPendingConnection();
            QObject::connect(client, &QTcpSocket::readyRead, client, [client, partial] {
                // The request is drained before the close, since closing a socket with unread data
                // can send a reset in place of an orderly end.
                client->readAll();
                client->write(partial);
                client->flush();
                client->disconnectFromHost();
            });
        });
        SystemClock clock;
        ProbeRun run(ProbeProxy { proxy.serverPort(), QString(), QString() }, &clock);
        QString failure;
        try {
            // Port 443 is never contacted, as this proxy forwards nothing; it just fills the
            // CONNECT line.
            test::awaitTask(run.connect(ProbeServer { QStringLiteral("localhost"), 443, QString(), false }));
        } catch (const ProbeError& e) {
            failure = e.message();
        }
        QCOMPARE(failure, QStringLiteral("proxy closed"));
    }

    void directConnectChecksTheName()
    {
        // The certificate comes from the trusted authority but names another host, so the name
        // check alone can make the connect fail.
        test::ProbeTlsServer server(m_authority, { QStringLiteral("wrong.example") });
        SystemClock clock;
        ProbeRun run(std::nullopt, &clock);
        QVERIFY_THROWS_EXCEPTION(ProbeError,
            test::awaitTask(run.connect(ProbeServer { QStringLiteral("localhost"), server.port(), QString(), false })));
        QCOMPARE(server.requests().size(), 0);

        test::ProbeTlsServer good(m_authority);
        ProbeConnection* connection
            = test::awaitTask(run.connect(ProbeServer { QStringLiteral("localhost"), good.port(), QString(), false }));
        QVERIFY(connection->socket()->isEncrypted());
    }

    // Closing the run ends what is open through it at once.
    void closeEndsEverything()
    {
        test::ProbeTlsServer server(m_authority);
        // The lambda is called on the spot to build a reply that is held back, which keeps both
        // requests open until the run is closed.
        server.on(QStringLiteral("/slow"), [] {
            test::ProbeReply reply;
            reply.hold = true;
            return reply;
        }());
        SystemClock clock;
        ProbeRun run(std::nullopt, &clock);
        ProbeConnection* connection = test::awaitTask(
            run.connect(ProbeServer { QStringLiteral("localhost"), server.port(), QString(), false }));
        HttpResponseReader reader(connection->stream(), &clock);
        ProbeHttpClient* client = run.newHttpClient({});
        QCOMPARE(run.socketCount(), 1);
        QCOMPARE(run.clientCount(), 1);

        QString rawError;
        QString clientError;
        // The lambda outlives its coroutine, which refers to it.
        const auto rawBody = [&]() -> QCoro::Task<> {
            connection->send("GET /slow HTTP/1.1\r\nHost: localhost\r\n\r\n");
            try {
                // The limit of 20 s is far above the 2 s allowed below, so only the close can end
                // this wait in time.
                co_await reader.awaitResponse(20s);
            } catch (const ProbeError& e) {
                rawError = e.message();
            }
        };
        // The coroutine runs at once up to its first suspension, so the request is already written
        // when this line is done.
        auto raw = rawBody();
        // The lambda outlives its coroutine, which refers to it.
        const auto viaClientBody = [&]() -> QCoro::Task<> {
            try {
                auto reply = co_await client->open("GET", QUrl(server.origin() + QStringLiteral("/slow")), 5s, 20s);
            } catch (const ProbeError& e) {
                clientError = e.message();
            }
        };
        auto viaClient = viaClientBody();
        // Both requests must have reached the server before the close; otherwise it would
        // interrupt a connection attempt and not a pending answer.
        VORN_TRY_COMPARE(server.requestsTo(QStringLiteral("/slow")), 2);
        QElapsedTimer watch;
        watch.start();
        run.close();
        test::awaitTask(std::move(raw));
        test::awaitTask(std::move(viaClient));
        QVERIFY(watch.elapsed() < 2000);
        QVERIFY(run.closed());
        QCOMPARE(run.socketCount(), 0);
        QCOMPARE(run.clientCount(), 0);
        // The raw reader reports the stream's own word. The client's text comes from another
        // layer, so it only has to be non-empty.
        QCOMPARE(rawError, QStringLiteral("closed"));
        QVERIFY(!clientError.isEmpty());
    }

    // A failed transfer ends by itself; an abort before its end is
    // reported would set a second error, which Qt warns about.
    void abortLeavesAFailedReply_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("aborts");
        // Two aborts are counted for a running transfer: one from the explicit call and one when
        // the ProbeHttpReply goes out of scope. A transfer that has already failed gets neither.
        QTest::newRow("running") << int(QNetworkReply::NoError) << 2;
        QTest::newRow("failed, end not yet reported") << int(QNetworkReply::RemoteHostClosedError) << 0;
    }
    void abortLeavesAFailedReply()
    {
        QFETCH(int, error);
        QFETCH(int, aborts);
        SystemClock clock;
        int counted = 0;
        auto* raw = new PendingReply(QNetworkReply::NetworkError(error), &counted);
        {
            // The inner scope makes the destructor run before the count is compared. The test
            // never deletes the raw reply, which the wrapper takes over.
            ProbeHttpReply reply(raw, &clock);
            reply.abort();
        }
        QCOMPARE(counted, aborts);
        // No event loop runs in this test, so a deletion posted for the raw reply is carried out
        // here by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    test::TestAuthority m_authority;
};

QTEST_GUILESS_MAIN(TestProbeTransport)
#include "tst_probetransport.moc"
