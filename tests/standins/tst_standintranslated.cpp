#include "config/assembly.h"
#include "config/localendpoint.h"
#include "config/location.h"
#include "config/routingconfig.h"
#include "config/userproxy.h"
#include "peers/localpeers.h"
#include "peers/standincore.h"

#include <QAuthenticator>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace vorn;
using namespace vorn::test;
using json = nlohmann::ordered_json;

namespace {

const QString kSecret = QStringLiteral("TranslatedApiSecret24abc");

QByteArray apiGet(quint16 port, const QString& secret)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000))
        return {};
    socket.write(
        "GET /connections HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + secret.toUtf8() + "\r\n\r\n");
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 5000) {
        QTest::qWait(5);
        answer += socket.readAll();
    }
    return answer + socket.readAll();
}

} // namespace

// The application's own configuration for a user's SOCKS5 proxy, as the
// translator writes it, carried by the stand-in core.
class TestStandinTranslated : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void userProxyDocumentRunsInTheCore();
};

void TestStandinTranslated::userProxyDocumentRunsInTheCore()
{
    MicrosocksPeer socks;
    QVERIFY2(socks.start(QStringLiteral("alice"), QStringLiteral("s0cks-pass")), "microsocks did not start");
    HttpTarget target;
    QVERIFY(target.start());

    const QString link = QStringLiteral("socks5://alice:s0cks-pass@127.0.0.1:%1#Mine").arg(socks.port());
    const auto proxy = UserProxy::parse(link);
    QVERIFY(proxy);
    const Location location(QStringLiteral("Mine"), proxy->toCoreConfig(QStringLiteral("Mine")), std::nullopt, link);
    const LocalEndpoint check(freeTcpPort(), QStringLiteral("checkuser"), QStringLiteral("checkpass"));
    const DesktopProxyPorts ports { freeTcpPort(), freeTcpPort() };
    const RoutingConfig routing = RoutingConfig().withBlock({ QStringLiteral("domain:blocked.test") });
    const QString native = buildDesktopConfig(location, routing, check, {}, false, ports);

    // The local API entry, added the way the manager adds it.
    const quint16 api = freeTcpPort();
    json entries = json::parse(native.toStdString());
    entries.push_back(
        { { "clash_api_address", "127.0.0.1:" + std::to_string(api) }, { "secret", kSecret.toStdString() } });
    StandinCore core;
    QVERIFY2(core.start(QByteArray::fromStdString(entries.dump())), qPrintable(core.output() + '\n' + native));

    // The check endpoint challenges first; the page then comes through the
    // user's proxy (a name, so the document's direct rule for private
    // addresses does not apply).
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), check.port()));
    int challenges = 0;
    connect(&manager, &QNetworkAccessManager::proxyAuthenticationRequired, this,
        [&](const QNetworkProxy&, QAuthenticator* authenticator) {
            ++challenges;
            authenticator->setUser(check.user());
            authenticator->setPassword(check.password());
        });
    const int connectionsBefore = socks.connections();
    const QUrl page(QStringLiteral("http://localhost:%1/translated").arg(target.port()));
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(page)));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(15000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), target.body());
    QCOMPARE(challenges, 1);
    QCOMPARE(target.lastPath(), QByteArray("/translated"));
    QCOMPARE(socks.connections(), connectionsBefore + 1);

    // The user's block list holds.
    const int hits = target.hits();
    std::unique_ptr<QNetworkReply> blocked(manager.get(QNetworkRequest(QUrl(QStringLiteral("http://blocked.test/")))));
    QSignalSpy blockedDone(blocked.get(), &QNetworkReply::finished);
    QVERIFY(blockedDone.wait(15000));
    QCOMPARE(blocked->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 403);
    QCOMPARE(target.hits(), hits);

    // The totals count the page; a wrong secret learns nothing.
    const QByteArray totals = apiGet(api, kSecret);
    QVERIFY2(totals.startsWith("HTTP/1.1 200"), totals.constData());
    const json body = json::parse(totals.mid(totals.indexOf("\r\n\r\n") + 4).toStdString());
    QVERIFY(body["downloadTotal"].get<qint64>() >= target.body().size());
    QVERIFY(body["uploadTotal"].get<qint64>() > 0);
    QVERIFY(apiGet(api, QStringLiteral("TranslatedApiSecret24abd")).startsWith("HTTP/1.1 401"));

    QCOMPARE(core.stop(), 0);
}

QTEST_GUILESS_MAIN(TestStandinTranslated)
#include "tst_standintranslated.moc"
