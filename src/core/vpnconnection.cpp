/*
 * Keeps the tunnel's state and passes commands to the side that runs it. Status maps come from the
 * host's event channel on Android or from the desktop driver, and both end in applyStatus, which
 * parses the whole map before it stores anything and emits changed. Commands go the other way, to
 * the driver or over the method channel. The start methods set starting themselves, so the
 * interface reacts before the platform reports.
 */
#include "core/vpnconnection.h"

#include "core/desktopcoremanager.h"
#include "base/errorhooks.h"
#include "platform/channels.h"
#include "platform/platformflags.h"

#include <QVariantMap>

#include <cmath>
#include <limits>

namespace vorn {

namespace {

const QString kVpnChannel = QStringLiteral("vorn/vpn");
const QString kVpnEventsChannel = QStringLiteral("vorn/vpn/events");

// An absent or null entry gives no value, while empty text is kept as a value. Other types are
// refused rather than converted: a "server" of 5 throws and does not become "5".
std::optional<QString> optionalText(const QVariantMap& map, const char* key)
{
    const auto it = map.constFind(QString::fromLatin1(key));
    if (it == map.constEnd() || it->isNull())
        return std::nullopt;
    if (it->typeId() != QMetaType::QString)
        throw MalformedStatusError(std::string("status map: \"") + key + "\" is not text");
    return it->toString();
}

VpnStatus statusFromText(const QString& text)
{
    if (text == u"starting")
        return VpnStatus::starting;
    if (text == u"running")
        return VpnStatus::running;
    if (text == u"stopping")
        return VpnStatus::stopping;
    if (text == u"error")
        return VpnStatus::error;
    // Unknown text lands here, and so does a map without a status, which is read as empty text.
    return VpnStatus::stopped;
}

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A counter of the host's traffic answer truncated to an integer; -1 when
// it is absent or not a number.
qint64 counter(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    if (!isNumber(value))
        return -1;
    const double number = value.toDouble();
    // The bound lies below the qint64 maximum of about 9.22e18, so the cast that follows cannot
    // overflow. A negative number within it is returned as it is, and the caller treats anything
    // below zero as unreadable.
    if (!std::isfinite(number) || std::abs(number) > 9.0e18)
        return -1;
    return static_cast<qint64>(std::trunc(number));
}

// The desktop core manager behind the driver interface.
class DesktopCoreDriver final : public DesktopVpnDriver {
public:
    // The manager's callback keeps a reference to the connection, which must therefore outlive
    // this driver.
    DesktopCoreDriver(VpnConnection& connection, Clock* clock, DesktopPaths paths)
        : m_manager(
            [&connection](const QVariantMap& status) { connection.applyStatus(status); }, clock, std::move(paths))
    {
    }

    QCoro::Task<> start(QString check, QString config, QString serverId, bool tun) override
    {
        return m_manager.start(std::move(check), std::move(config), std::move(serverId), tun);
    }
    QCoro::Task<> stop(QString reason) override { return m_manager.stop(std::move(reason)); }
    QCoro::Task<std::optional<TrafficTotals>> trafficTotals() override { return m_manager.trafficTotals(); }
    DesktopProxyPorts proxyPorts() const override
    {
        return { m_manager.paths().socksPort, m_manager.paths().httpPort };
    }
    QString coreLogText() const override { return m_manager.coreLogText(); }

private:
    DesktopCoreManager m_manager;
};

// Milliseconds since the epoch; 0 or less means no start time.
std::optional<QDateTime> sinceFrom(const QVariantMap& map)
{
    const QVariant value = map.value(QStringLiteral("since"));
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (!isNumber(value))
        throw MalformedStatusError("status map: \"since\" is not a number");
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        throw MalformedStatusError("status map: \"since\" is not a number");
    // QDateTime covers far less than qint64 milliseconds; beyond it is an error.
    constexpr double kLimit = 8.64e18;
    // Tested before the cast, since converting a double outside the qint64 range is undefined.
    if (std::abs(number) > kLimit)
        throw MalformedStatusError("status map: \"since\" is out of range");
    const auto ms = static_cast<qint64>(std::trunc(number));
    // The test follows the truncation, so 0.9 becomes 0 and means no start time, while 1.5 becomes
    // 1 and counts as one.
    if (ms < 1)
        return std::nullopt;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms);
    if (!at.isValid())
        throw MalformedStatusError("status map: \"since\" is out of range");
    return at;
}

} // namespace

std::unique_ptr<DesktopVpnDriver> makeDesktopCoreDriver(VpnConnection& connection, Clock* clock, DesktopPaths paths)
{
    return std::make_unique<DesktopCoreDriver>(connection, clock, std::move(paths));
}

QVariantMap AndroidStart::toMap() const
{
    // A missing check still gets its key, with a null value, so the set of keys is the same for
    // every start.
    return {
        { QStringLiteral("config"), config },
        { QStringLiteral("server"), server },
        { QStringLiteral("splitMode"), splitMode },
        { QStringLiteral("splitApps"), splitApps },
        { QStringLiteral("killSwitch"), killSwitch },
        { QStringLiteral("keepAwake"), keepAwake },
        { QStringLiteral("mtu"), mtu },
        { QStringLiteral("notifSpeed"), notifSpeed },
        { QStringLiteral("notifTime"), notifTime },
        { QStringLiteral("pingMs"), pingMs },
        { QStringLiteral("check"), check ? QVariant(*check) : QVariant::fromValue(nullptr) },
    };
}

// These spellings are the ones statusFromText reads; a new state needs an entry in both.
QString vpnStatusName(VpnStatus status)
{
    switch (status) {
    case VpnStatus::stopped:
        return QStringLiteral("stopped");
    case VpnStatus::starting:
        return QStringLiteral("starting");
    case VpnStatus::running:
        return QStringLiteral("running");
    case VpnStatus::stopping:
        return QStringLiteral("stopping");
    case VpnStatus::error:
        return QStringLiteral("error");
    }
    // Reached only by a value outside the enumeration.
    return QStringLiteral("stopped");
}

VpnConnection::VpnConnection(PlatformHost* host, QObject* parent)
    : QObject(parent)
    , m_host(host)
{
    // On the desktop, or without a host, nothing is subscribed and reports come only through
    // direct calls of applyStatus.
    if (PlatformFlags::isAndroid() && m_host) {
        EventChannel* events = m_host->eventChannel(kVpnEventsChannel);
        // A failure of the stream itself is the platform's error, not a report.
        connect(events, &EventChannel::error, this,
            [](const QString& code, const QString& message) { reportUncaughtError(PlatformException(code, message)); });
        connect(events, &EventChannel::event, this, [this](const QVariant& event) {
            // A malformed report must not unwind through the event loop.
            try {
                applyStatus(event);
            } catch (const std::exception& e) {
                // The earlier state is still in place here when parsing failed, because
                // applyStatus throws before it stores a field.
                reportUncaughtError(e);
            }
        });
    }
}

VpnConnection::~VpnConnection()
{
    // The driver may still report while it shuts down: it goes while the
    // state it reports into is alive.
    m_desktop.reset();
}

void VpnConnection::setDesktopDriver(std::unique_ptr<DesktopVpnDriver> driver)
{
    // A driver set earlier is destroyed by this assignment.
    m_desktop = std::move(driver);
}

void VpnConnection::applyStatus(const QVariant& event)
{
    if (event.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap map = event.toMap();
    // Read everything first so that a malformed map leaves the state as it was.
    const VpnStatus status = statusFromText(map.value(QStringLiteral("status")).toString());
    auto serverId = optionalText(map, "server");
    auto check = optionalText(map, "check");
    auto error = optionalText(map, "error");
    auto since = sinceFrom(map);

    // Absent entries clear their fields: after an error, a map with only "running" and a server
    // removes the error text, the check and the start time.
    m_status = status;
    m_serverId = std::move(serverId);
    m_check = std::move(check);
    m_error = std::move(error);
    m_since = std::move(since);
    // Emitted once all fields are stored, so a listener never sees a mix of two reports.
    Q_EMIT changed();
}

QCoro::Task<bool> VpnConnection::prepare()
{
    if (!PlatformFlags::isAndroid() || !m_host)
        co_return true;
    const QString method = QString::fromLatin1("prepare");
    const QVariant answer = co_await m_host->methodChannel(kVpnChannel)->invokeMethod(method);
    // A missing or null answer counts as a refusal.
    co_return answer.isValid() && !answer.isNull() && answer.toBool();
}

QCoro::Task<> VpnConnection::startAndroid(AndroidStart start)
{
    // Shown at once, without waiting for the host. An old error is cleared, while the start time
    // and check stay until the next report replaces them.
    m_status = VpnStatus::starting;
    m_serverId = start.server;
    m_error.reset();
    Q_EMIT changed();
    if (!m_host)
        co_return;
    const QVariant arguments = start.toMap();
    co_await m_host->methodChannel(kVpnChannel)->invokeMethod(QStringLiteral("start"), arguments);
}

QCoro::Task<> VpnConnection::startDesktop(std::optional<QString> check, QString config, QString serverId, bool tun)
{
    // Without a driver the state is left alone and nobody is notified.
    if (!m_desktop)
        co_return;
    m_status = VpnStatus::starting;
    // Copied here because the call below moves the id into the driver.
    m_serverId = serverId;
    m_error.reset();
    Q_EMIT changed();
    // The driver's interface has no optional check, so a missing one is handed over as empty text.
    co_await m_desktop->start(check.value_or(QString()), std::move(config), std::move(serverId), tun);
}

QCoro::Task<> VpnConnection::stop(QString reason)
{
    // A driver takes precedence over the channel. Neither path touches the state here; the change
    // to stopping or stopped arrives as a report.
    if (m_desktop) {
        co_await m_desktop->stop(std::move(reason));
        co_return;
    }
    if (PlatformFlags::isAndroid() && m_host) {
        // The host reads the reason under the key "why", not under the parameter's name.
        const QVariantMap arguments { { QString::fromLatin1("why"), reason } };
        co_await m_host->methodChannel(kVpnChannel)->invokeMethod(QString::fromLatin1("stop"), arguments);
    }
}

QCoro::Task<std::optional<TrafficTotals>> VpnConnection::trafficTotals()
{
    if (m_desktop) {
        // A failed reading becomes no value, as on the channel path below, so a caller that polls
        // needs no handler for these errors.
        try {
            co_return co_await m_desktop->trafficTotals();
        } catch (const std::exception&) {
            co_return std::nullopt;
        }
    }
    if (!PlatformFlags::isAndroid() || !m_host)
        co_return std::nullopt;
    QVariant answer;
    try {
        answer = co_await m_host->methodChannel(kVpnChannel)->invokeMethod(QStringLiteral("traffic"));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    // An answer that is not a map turns into an empty one, which makes both counters -1.
    const QVariantMap map = answer.toMap();
    const qint64 rx = counter(map, QStringLiteral("rx"));
    const qint64 tx = counter(map, QStringLiteral("tx"));
    // One bad counter discards the pair: rx 500 without tx gives no totals, not 500 and -1.
    if (rx < 0 || tx < 0)
        co_return std::nullopt;
    co_return TrafficTotals { rx, tx };
}

} // namespace vorn
