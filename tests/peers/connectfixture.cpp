/*
 * Builds a controller on fake time and a fake host, and gives it counterparts to talk to: a SOCKS
 * location, a driver that only records, and a loopback HTTP server. make() comes before the
 * accessors that reach the controller or its tunnel, and useRecordingDriver() after it, as the
 * driver is installed on the current controller's tunnel. advanceUntil() moves the clock that the
 * controller, its settings and the journal share; a StatusServer given that clock stamps requests
 * in the same time.
 */
#include "peers/connectfixture.h"
#include "peers/localpeers.h"

#include "store/settingsstore.h"
#include "platform/keyvaluestore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>

namespace vorn::test {

Location socksLocation(const QString& name, quint16 port, std::optional<QString> proxyLink)
{
    auto config = nlohmann::ordered_json::parse(R"({"outbounds": [
        {"tag": "proxy", "protocol": "socks",
         "settings": {"address": "127.0.0.1"},
         "streamSettings": {"network": "tcp", "security": "none"}},
        {"tag": "direct", "protocol": "freedom"}]})");
    auto& settings = config["outbounds"][0]["settings"];
    settings["port"] = port;
    settings["user"] = kSocksUser.toStdString();
    settings["pass"] = kSocksPassword.toStdString();
    return Location(name, config, std::nullopt, std::move(proxyLink));
}

// Takes two upper-case ASCII letters. The offset is U+1F1E6 less 'A' (0x41), so 'D' (0x44) gives
// U+1F1E9 and 'Z' gives U+1F1FF, the last of the symbols.
QString flaggedName(const char* code, const QString& name)
{
    // Regional indicator symbols start at U+1F1E6 for 'A'.
    const char32_t points[] = { char32_t(0x1F1A5 + code[0]), char32_t(0x1F1A5 + code[1]) };
    return QString::fromUcs4(points, 2) + u' ' + name;
}

QCoro::Task<> RecordingDriver::start(QString check, QString config, QString serverId, bool tun)
{
    // Recorded before the callback runs, so onStart can already find this entry in starts.
    starts.append({ check, config, serverId, tun });
    if (onStart)
        onStart(starts.constLast());
    co_return;
}

QCoro::Task<> RecordingDriver::stop(QString reason)
{
    stops.append(reason);
    co_return;
}

QCoro::Task<std::optional<TrafficTotals>> RecordingDriver::trafficTotals()
{
    // The throw is kept in the task and comes out where the task is awaited, not at the call.
    if (failTraffic)
        throw std::runtime_error("the counters could not be read");
    co_return totals;
}

ControllerFixture::ControllerFixture()
    : m_log(std::make_unique<AppLog>(&m_clock, QString()))
{
}

ControllerFixture::~ControllerFixture()
{
    // The controller goes while the clock and host it was built on still live.
    m_controller.reset();
}

AppController& ControllerFixture::make()
{
    // The old controller's store uses the same path, so it goes before the file is removed and the
    // new store opens without its settings.
    m_controller.reset();
    const QString path = m_dir.filePath(QStringLiteral("settings.json"));
    QFile::remove(path);
    auto store = std::make_unique<KeyValueStore>(path);
    // The raw pointer stays good after the store is moved into the controller: the move passes on
    // ownership, not the object's place.
    auto settings = std::make_unique<SettingsStore>(store.get(), &m_clock);
    auto* vpn = new VpnConnection(&m_host);
    m_controller = std::make_unique<AppController>(
        std::move(store), std::move(settings), vpn, ClientInfo { QStringLiteral("2.0.0"), {}, {} }, &m_clock);
    QObject::connect(vpn, &VpnConnection::changed, m_controller.get(), &AppController::onVpnStatusChanged);
    // A random check port may be taken by a test running beside this one.
    m_controller->seams().checkEndpoint = &freeLocalEndpoint;
    // Calls and lines from the set-up are dropped, so a test sees only what follows make().
    m_host.clearCalls();
    m_log->clear();
    return *m_controller;
}

RecordingDriver& ControllerFixture::useRecordingDriver()
{
    auto driver = std::make_unique<RecordingDriver>();
    auto* raw = driver.get();
    vpn().setDesktopDriver(std::move(driver));
    return *raw;
}

QStringList ControllerFixture::journal(const QString& tag) const
{
    QStringList out;
    // A line holding "/net: up" gives "up" for the tag "net"; lines without the marker are left
    // out.
    const QString marker = u'/' + tag + QStringLiteral(": ");
    for (const QString& line : m_log->lines()) {
        if (const auto at = line.indexOf(marker); at >= 0)
            out << line.mid(at + marker.size());
    }
    return out;
}

bool ControllerFixture::advanceUntil(const std::function<bool()>& condition, Millis limit, Millis step)
{
    // Step must be above zero or the loop would not end. With the defaults a condition that stays
    // false costs 1201 rounds of about 10 ms, some 12 s of real time.
    for (Millis passed { 0 }; passed <= limit; passed += step) {
        // Give the sockets a moment of real time before the clock moves.
        for (int i = 0; i < 5 && !condition(); ++i)
            QTest::qWait(2);
        if (condition())
            return true;
        m_clock.advance(step);
    }
    // The last round moved the clock after its check, so the condition is asked once more.
    return condition();
}

StatusServer::StatusServer(const Clock* clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // Peeking leaves a partial head in the socket, so the next readyRead sees it from
                // the start again.
                const QByteArray head = socket->peek(64 * 1024);
                if (!head.contains("\r\n\r\n") || socket->property("seen").toBool())
                    return;
                socket->setProperty("seen", true);
                socket->readAll();
                m_lastHead = head;
                // Without a clock a zero is still added, because hits() counts these entries.
                m_times.append(m_clock ? m_clock->nowMs() : 0);
                if (m_status == 0)
                    return;
                socket->write("HTTP/1.1 " + QByteArray::number(m_status)
                    + " Status\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            });
        }
    });
}

bool StatusServer::start()
{
    // Port 0 lets the system choose, so url() is meaningful only after this succeeds.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString StatusServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
}

} // namespace vorn::test
