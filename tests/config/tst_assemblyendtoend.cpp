/*
 * Sends real HTTP requests through a core started with the output of buildDesktopConfig and checks
 * where they arrive. The SOCKS5 server and the targets start first, because the server's port goes
 * into the location; the core then reads the finished text, and fetch asks through its local
 * proxies. Hit counters on the targets show which requests got there. Stopping the SOCKS5 server
 * halfway proves the path: traffic that depended on it must fail, and direct traffic must go on.
 */
#include "config/assembly.h"
#include "peers/localpeers.h"
#include "peers/standincore.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace vorn;
using json = nlohmann::ordered_json;

namespace {

constexpr auto kFetchLimit = std::chrono::seconds(4);

// An HTTP answer on a loopback address of our choice, so that address rules
// can tell it from the peers on 127.0.0.1.
class LoopbackResponder : public QObject {
public:
    explicit LoopbackResponder(const QHostAddress& address)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so all pending
            // ones are taken.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Peeking leaves the bytes in the buffer, so a request head that arrives in
                    // pieces is still seen from its start. The answered property stops later data
                    // on the same socket from counting as a second hit.
                    if (!socket->peek(64 * 1024).contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    ++m_hits;
                    // The length covers the six letters and the newline. disconnectFromHost sends
                    // what is still waiting to be written before it closes.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\ndirect\n");
                    socket->disconnectFromHost();
                });
            }
        });
        // Port 0 lets the system choose, and url() reads the choice back. The result is not looked
        // at here, so a caller has to ask isListening().
        m_server.listen(address, 0);
    }
    bool isListening() const { return m_server.isListening(); }
    QString url() const
    {
        return QStringLiteral("http://%1:%2/").arg(m_server.serverAddress().toString()).arg(m_server.serverPort());
    }
    int hits() const { return m_hits; }

private:
    QTcpServer m_server;
    int m_hits = 0;
};

// The body of a GET through the proxy, nothing when it fails.
std::optional<QByteArray> fetch(const QString& url, const QNetworkProxy& proxy)
{
    QNetworkAccessManager manager;
    manager.setProxy(proxy);
    QNetworkRequest request { QUrl(url) };
    // The transfer limit of 4,000 ms should end a stalled request first; the wait below allows
    // 5,000 ms and then aborts, so a fetch cannot hang the test.
    request.setTransferTimeout(int(std::chrono::milliseconds(kFetchLimit).count()));
    QNetworkReply* reply = manager.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!finished.wait(int(std::chrono::milliseconds(kFetchLimit).count()) + 1000))
        reply->abort();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    // An aborted request has an error set, and one without an HTTP answer has status 0, so both
    // give nothing.
    const bool ok = reply->error() == QNetworkReply::NoError && status == 200;
    reply->deleteLater();
    return ok ? std::optional(body) : std::nullopt;
}

QNetworkProxy proxyAt(QNetworkProxy::ProxyType type, int port, const QString& user = {}, const QString& pass = {})
{
    return QNetworkProxy(type, QStringLiteral("127.0.0.1"), quint16(port), user, pass);
}

// A SOCKS5 location whose every destination, loopback included, goes
// through the server.
Location socksLocation(quint16 port)
{
    json config = json::parse(R"({"remarks": "SOCKS", "outbounds": [
        {"tag": "proxy", "protocol": "socks",
         "settings": {"address": "127.0.0.1", "user": "vornuser", "pass": "vornpass"},
         "streamSettings": {"network": "tcp", "security": "none"}},
        {"tag": "direct", "protocol": "freedom"}]})");
    // The port is known only once the server runs, so it is added to the parsed document. Index 0
    // must stay the proxy outbound, and the user and password above must match those given to the
    // server.
    config["outbounds"][0]["settings"]["port"] = port;
    return Location(QStringLiteral("SOCKS"), config);
}

// Keeps the tests off the default ports 2080 and 2081, which may be in use on the machine.
DesktopProxyPorts freePorts()
{
    return { test::freeTcpPort(), test::freeTcpPort() };
}

} // namespace

class TestAssemblyEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void desktopProxyModeForwardsThroughMicrosocks()
    {
        // Held by pointer so that reset() can stop the server in the middle of the test.
        auto socks = std::make_unique<test::MicrosocksPeer>();
        QVERIFY(socks->start(QStringLiteral("vornuser"), QStringLiteral("vornpass")));
        test::HttpTarget target;
        QVERIFY(target.start());

        const LocalEndpoint check = test::freeLocalEndpoint();
        const DesktopProxyPorts ports = freePorts();
        const QString config
            = buildDesktopConfig(socksLocation(socks->port()), RoutingConfig(), check, {}, false, ports);
        test::StandinCore core;
        QVERIFY2(core.start(config.toUtf8()), qPrintable(core.output()));

        // One request for each local inbound: SOCKS, HTTP and the check inbound with its
        // credentials. Each path differs, so lastPath tells which one arrived last.
        QCOMPARE(fetch(target.url(QStringLiteral("/socks")), proxyAt(QNetworkProxy::Socks5Proxy, ports.socks)),
            target.body());
        QCOMPARE(
            fetch(target.url(QStringLiteral("/http")), proxyAt(QNetworkProxy::HttpProxy, ports.http)), target.body());
        QCOMPARE(fetch(target.url(QStringLiteral("/check")),
                     proxyAt(QNetworkProxy::HttpProxy, check.port(), check.user(), check.password())),
            target.body());
        QCOMPARE(target.hits(), 3);
        QCOMPARE(target.lastPath(), QByteArray("/check"));

        // The check inbound is for the application alone.
        QVERIFY(!fetch(target.url(), proxyAt(QNetworkProxy::HttpProxy, check.port())));
        // Without the SOCKS5 server nothing reaches the target: the traffic went through it.
        socks.reset();
        QVERIFY(!fetch(target.url(QStringLiteral("/after")), proxyAt(QNetworkProxy::HttpProxy, ports.http)));
        // Still three, so neither the request without credentials nor the one after the server
        // stopped reached the target.
        QCOMPARE(target.hits(), 3);
    }

    void routingRulesSplitTraffic()
    {
        auto socks = std::make_unique<test::MicrosocksPeer>();
        QVERIFY(socks->start(QStringLiteral("vornuser"), QStringLiteral("vornpass")));
        test::HttpTarget viaVpn;
        QVERIFY(viaVpn.start());
        LoopbackResponder direct(QHostAddress(QStringLiteral("127.0.0.2")));
        QVERIFY(direct.isListening());

        const RoutingConfig routing = RoutingConfig().moveEntries({ QStringLiteral("127.0.0.2") }, kTargetDirect);
        const DesktopProxyPorts ports = freePorts();
        const QString config
            = buildDesktopConfig(socksLocation(socks->port()), routing, std::nullopt, {}, false, ports);
        test::StandinCore core;
        QVERIFY2(core.start(config.toUtf8()), qPrintable(core.output()));
        const QNetworkProxy proxy = proxyAt(QNetworkProxy::HttpProxy, ports.http);

        QCOMPARE(fetch(viaVpn.url(), proxy), viaVpn.body());
        QCOMPARE(fetch(direct.url(), proxy), QByteArray("direct\n"));
        QCOMPARE(viaVpn.hits(), 1);
        QCOMPARE(direct.hits(), 1);

        // With the SOCKS5 server gone only the direct host still answers.
        socks.reset();
        // The counters complete the proof: the target behind the server stays at one hit and the
        // direct one rises to two.
        QVERIFY(!fetch(viaVpn.url(), proxy));
        QCOMPARE(fetch(direct.url(), proxy), QByteArray("direct\n"));
        QCOMPARE(viaVpn.hits(), 1);
        QCOMPARE(direct.hits(), 2);
    }
};

QTEST_GUILESS_MAIN(TestAssemblyEndToEnd)
#include "tst_assemblyendtoend.moc"
