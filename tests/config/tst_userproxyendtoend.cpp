#include "config/assembly.h"
#include "config/routingconfig.h"
#include "config/userproxy.h"
#include "peers/localpeers.h"
#include "peers/standincore.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using namespace vorn;

namespace {

constexpr int kFetchLimitMs = 4000;

std::optional<QByteArray> fetchThrough(const QString& url, quint16 httpPort)
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), httpPort));
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(kFetchLimitMs);
    QNetworkReply* reply = manager.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!finished.wait(kFetchLimitMs + 1000))
        reply->abort();
    const bool ok = reply->error() == QNetworkReply::NoError
        && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    const QByteArray body = ok ? reply->readAll() : QByteArray();
    reply->deleteLater();
    return ok ? std::optional(body) : std::nullopt;
}

} // namespace

// A user's HTTP proxy with a login, added as a link, connected like any
// location: the stand-in core carries the traffic through tinyproxy.
class TestUserProxyEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void httpUserProxyCarriesTraffic()
    {
        auto tinyproxy = std::make_unique<test::TinyproxyPeer>();
        QVERIFY(tinyproxy->start(QStringLiteral("alice"), QStringLiteral("s3cret")));
        test::HttpTarget target;
        QVERIFY(target.start());

        const QString link = QStringLiteral("http://alice:s3cret@127.0.0.1:%1#Офис").arg(tinyproxy->port());
        const QList<Location> locations = buildProxyLocations({link}, {}, {});
        QCOMPARE(locations.size(), 1);
        const DesktopProxyPorts ports{test::freeTcpPort(), test::freeTcpPort()};
        const QString config = buildDesktopConfig(locations[0], RoutingConfig(), std::nullopt, {}, false, ports);
        test::StandinCore core;
        QVERIFY2(core.start(config.toUtf8()), qPrintable(core.output()));

        // "localhost" is a name, so the proxy document's private-range rule
        // (which sends literal local addresses directly) does not take it.
        const QString url = QStringLiteral("http://localhost:%1/office").arg(target.port());
        QCOMPARE(fetchThrough(url, ports.http), target.body());
        QCOMPARE(target.lastPath(), QByteArray("/office"));
        // The proxy's login is for the proxy alone.
        QVERIFY(!target.lastHead().toLower().contains("proxy-authorization"));

        // Without tinyproxy the location carries nothing: the traffic went through it.
        tinyproxy.reset();
        const int hits = target.hits();
        QVERIFY(!fetchThrough(url, ports.http));
        QCOMPARE(target.hits(), hits);
    }
};

QTEST_GUILESS_MAIN(TestUserProxyEndToEnd)
#include "tst_userproxyendtoend.moc"
