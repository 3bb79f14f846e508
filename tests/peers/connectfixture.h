#pragma once

#include "core/appcontroller.h"
#include "store/applog.h"
#include "core/vpnconnection.h"
#include "platform/clock.h"
#include "platform/fakehost.h"

#include <QTcpServer>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace vorn::test {

inline const QString kSocksUser = QStringLiteral("vornuser");
inline const QString kSocksPassword = QStringLiteral("vornpass");

// A location whose traffic goes through a SOCKS5 server on loopback with
// the login above; a proxy link makes it a user proxy.
Location socksLocation(const QString& name, quint16 port = 1080, std::optional<QString> proxyLink = std::nullopt);

// A location name led by the flag emoji of a two-letter country code, as
// subscriptions name them ("DE" and "Берлин" give "🇩🇪 Берлин").
QString flaggedName(const char* code, const QString& name);

// A desktop driver that records what the tunnel asked of it; onStart may
// report back through the connection as the manager would.
class RecordingDriver final : public DesktopVpnDriver {
public:
    struct Start {
        QString check;
        QString config;
        QString serverId;
        bool tun = false;
    };

    QList<Start> starts;
    QStringList stops;
    std::optional<TrafficTotals> totals;
    bool failTraffic = false;
    std::function<void(const Start&)> onStart;
    DesktopProxyPorts ports;

    QCoro::Task<> start(QString check, QString config, QString serverId, bool tun) override;
    QCoro::Task<> stop(QString reason) override;
    QCoro::Task<std::optional<TrafficTotals>> trafficTotals() override;
    DesktopProxyPorts proxyPorts() const override { return ports; }
};

// One controller over a fresh store, a fake clock and a fake host, with the
// tunnel's status listener in place as the start-up sets it.
class ControllerFixture {
public:
    ControllerFixture();
    ~ControllerFixture();

    // A new controller; the platform flag must be set before (the tunnel
    // listens to the host's events only on Android).
    AppController& make();
    AppController& controller() { return *m_controller; }
    VpnConnection& vpn() { return *m_controller->vpn(); }
    // Installs a recording desktop driver and returns it.
    RecordingDriver& useRecordingDriver();

    FakeClock& clock() { return m_clock; }
    FakeHost& host() { return m_host; }
    // The journal's messages of one tag, without time and level.
    QStringList journal(const QString& tag) const;
    void clearJournal() { m_log->clear(); }

    // Moves the fake clock on in small steps, letting real sockets work
    // between them, until the condition holds; false after limit.
    bool advanceUntil(const std::function<bool()>& condition, Millis limit = 120s, Millis step = 100ms);

private:
    QTemporaryDir m_dir;
    FakeClock m_clock;
    FakeHost m_host;
    std::unique_ptr<AppLog> m_log;
    std::unique_ptr<AppController> m_controller;
};

// An HTTP server on loopback that answers every request with a chosen
// status (no body), or holds the connection without answering; it keeps
// the fake clock's time of each request.
class StatusServer : public QObject {
    Q_OBJECT
public:
    explicit StatusServer(const Clock* clock = nullptr, QObject* parent = nullptr);
    bool start();
    QString url(const QString& path = QStringLiteral("/generate_204")) const;
    void setStatus(int status) { m_status = status; }
    // 0: never answer.
    int status() const { return m_status; }
    int hits() const { return int(m_times.size()); }
    // Clock times of the requests in arrival order.
    const QList<qint64>& times() const { return m_times; }
    QByteArray lastHead() const { return m_lastHead; }

private:
    QTcpServer m_server;
    const Clock* m_clock;
    int m_status = 204;
    QList<qint64> m_times;
    QByteArray m_lastHead;
};

} // namespace vorn::test
