/*
 * Reads the Android permission statuses over the host's method channel and opens the system page
 * for one of them. A read starts the channel call detached and polls a shared result until it
 * arrives or the time limit passes, so a silent host cannot block the page. Failures and time-outs
 * end in a default PermissionStatus instead of an exception. The screen state reads when it gets a
 * controller and again whenever the application resumes, which is how a change made on a system
 * page shows up.
 */
#include "settings/permissionsscreen.h"

#include "base/detached.h"
#include "look/haptics.h"
#include "platform/channels.h"
#include "platform/clock.h"

#include <QQmlEngine>

#include <memory>

namespace vorn {

namespace {

// Three outcomes: a missing key counts as true, a bool is taken as it is, and another type gives
// nullopt, which makes fromMap reject the whole map. So {camera: false} yields camera false and
// the other flags true.
std::optional<bool> flag(const QVariantMap& map, const char* key)
{
    const QString name = QString::fromLatin1(key);
    if (!map.contains(name))
        return true;
    const QVariant value = map.value(name);
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

// Both the answer and the time-out race for one result.
struct PermissionRace {
    // Still empty after a time-out; the reader then falls back to the default status.
    std::optional<PermissionStatus> result;
    bool done = false;
};

// Shares ownership of the race, because the reply may come after the reader has timed out and
// returned.
QCoro::Task<> askPermissions(std::shared_ptr<PermissionRace> race, QPointer<MethodChannel> channel)
{
    PermissionStatus status;
    try {
        QString method = QStringLiteral("permissions");
        QVariant none;
        const QVariant answer = co_await channel->invokeMethod(std::move(method), std::move(none));
        // A null answer passes and becomes an empty map, so its four flags read as true; any other
        // non-map goes to the catch below.
        if (answer.isValid() && !answer.isNull() && answer.typeId() != QMetaType::QVariantMap)
            throw std::runtime_error("not a map");
        status = PermissionStatus::fromMap(answer.toMap()).value_or(PermissionStatus {});
    } catch (const std::exception&) {
        status = PermissionStatus {};
    }
    // An answer that lost to the time-out is dropped.
    if (!race->done) {
        race->done = true;
        race->result = status;
    }
}

} // namespace

std::optional<PermissionStatus> PermissionStatus::fromMap(const QVariantMap& map)
{
    PermissionStatus status;
    const auto notifications = flag(map, "notifications");
    const auto battery = flag(map, "battery");
    const auto camera = flag(map, "camera");
    const auto install = flag(map, "install");
    if (!notifications || !battery || !camera || !install)
        return std::nullopt;
    status.notifications = *notifications;
    status.battery = *battery;
    status.camera = *camera;
    status.install = *install;
    if (map.contains(QStringLiteral("autostart"))) {
        const QVariant value = map.value(QStringLiteral("autostart"));
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        status.autostart = value.toString();
    }
    return status;
}

QCoro::Task<PermissionStatus> readAndroidPermissions(MethodChannel* vpnChannel, Clock* clock)
{
    if (!vpnChannel || !clock)
        co_return PermissionStatus {};
    auto race = std::make_shared<PermissionRace>();
    // Runs detached, so a call that never replies holds up only itself and not this coroutine.
    fireAndForget(askPermissions(race, vpnChannel), QStringLiteral("Permissions"), QStringLiteral("read"));
    // The answer may already be there; otherwise wait in small steps up to the limit.
    const qint64 deadline = clock->nowMs() + kPermissionsTimeout.count();
    // The limit is checked between steps, so the wait can overrun it by part of a step: a limit of
    // 120 ms would end after the third sleep, at about 150 ms.
    while (!race->done && clock->nowMs() < deadline)
        co_await clock->sleep(std::chrono::milliseconds(50));
    // Closes the race, so that a later answer writes nothing.
    race->done = true;
    co_return race->result.value_or(PermissionStatus {});
}

QCoro::Task<bool> openAndroidPermission(MethodChannel* vpnChannel, QString kind)
{
    if (!vpnChannel)
        co_return false;
    try {
        QVariantMap arguments;
        arguments.insert(QStringLiteral("kind"), kind);
        const QVariant answer = co_await vpnChannel->invokeMethod(QStringLiteral("openPermission"), arguments);
        // A reply that is not a bool counts as not opened.
        co_return answer.typeId() == QMetaType::Bool && answer.toBool();
    } catch (const std::exception&) {
        co_return false;
    }
}

PermissionsScreenState::PermissionsScreenState(QObject* parent)
    : QObject(parent)
{
}

void PermissionsScreenState::setControllerObject(QObject* controller)
{
    setController(qobject_cast<AppController*>(controller));
}

void PermissionsScreenState::setController(AppController* controller)
{
    if (controller == m_controller)
        return;
    QObject::disconnect(m_resume);
    m_controller = controller;
    if (m_controller) {
        // Back from a system page: read the statuses again.
        m_resume = connect(m_controller->lifecycle(), &AppLifecycle::resumed, this, &PermissionsScreenState::reload);
        reload();
    }
    Q_EMIT changed();
}

MethodChannel* PermissionsScreenState::channel() const
{
    // Each link of the chain may be absent; the null result then makes a read give the default
    // status and an open give false.
    if (!m_controller || !m_controller->vpn() || !m_controller->vpn()->host())
        return nullptr;
    return m_controller->vpn()->host()->methodChannel(QStringLiteral("vorn/vpn"));
}

void PermissionsScreenState::reload()
{
    fireAndForget(reloadTask(), QStringLiteral("Permissions"), QStringLiteral("reload"));
}

QCoro::Task<> PermissionsScreenState::reloadTask()
{
    // The page can be destroyed while the read waits, so members may be touched only after this
    // pointer is checked.
    QPointer self(this);
    const PermissionStatus status
        = co_await readAndroidPermissions(channel(), m_controller ? m_controller->clock() : nullptr);
    if (!self)
        co_return;
    // Reloads may overlap; the one that finishes last decides the status.
    m_status = status;
    Q_EMIT changed();
}

void PermissionsScreenState::open(const QString& kind)
{
    if (QQmlEngine* engine = qmlEngine(this))
        Haptics::of(*engine)->hapticTap();
    // Noted before the call is made, whether or not the page then opens.
    m_opened.append(kind);
    // The channel and kind go in as parameters, not captures: parameters are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    fireAndForget(
        [](QPointer<MethodChannel> channel, QString which) -> QCoro::Task<> {
            co_await openAndroidPermission(channel, which);
        }(channel(), kind),
        QStringLiteral("Permissions"), QStringLiteral("open"));
}

} // namespace vorn
