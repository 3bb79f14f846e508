/*
 * Turns the controller's tunnel status, selected location and mode into the values a desktop pane
 * binds to. Controller notifications arrive at rebuildIfChanged, which compares a signature string
 * and the failure text with those last drawn and calls redraw only on a difference. Redraw copies
 * everything into members, so the getters return one consistent snapshot until the next redraw.
 * Backdrop targets have their own signal, sent only when the phase changes. User actions go
 * straight to the controller, and their effect comes back through the same notifications.
 */
#include "home/statuspane.h"

#include "base/detached.h"
#include "base/locations.h"
#include "platform/clock.h"

namespace vorn {

// There is no default case, so a compiler that warns about unhandled enumerators can point out a
// new status; until handled it would read as disconnected.
ConnectionPhase connectionPhaseOf(VpnStatus status)
{
    switch (status) {
    case VpnStatus::running:
        return ConnectionPhase::connected;
    case VpnStatus::starting:
        return ConnectionPhase::connecting;
    case VpnStatus::stopping:
        return ConnectionPhase::disconnecting;
    case VpnStatus::error:
        return ConnectionPhase::error;
    case VpnStatus::stopped:
        break;
    }
    return ConnectionPhase::disconnected;
}

QString connectionPhaseName(ConnectionPhase phase)
{
    switch (phase) {
    case ConnectionPhase::connected:
        return QStringLiteral("connected");
    case ConnectionPhase::connecting:
        return QStringLiteral("connecting");
    case ConnectionPhase::disconnecting:
        return QStringLiteral("disconnecting");
    case ConnectionPhase::error:
        return QStringLiteral("error");
    case ConnectionPhase::disconnected:
        break;
    }
    return QStringLiteral("disconnected");
}

QString connectionPhaseText(ConnectionPhase phase)
{
    switch (phase) {
    case ConnectionPhase::connected:
        return QStringLiteral("Подключено");
    case ConnectionPhase::connecting:
        return QStringLiteral("Подключаемся…");
    case ConnectionPhase::disconnecting:
        return QStringLiteral("Отключаемся…");
    case ConnectionPhase::error:
        return QStringLiteral("Ошибка подключения");
    case ConnectionPhase::disconnected:
        break;
    }
    return QStringLiteral("Не подключено");
}

// Values are in the order glow, busy, level. Both transitional phases set busy to 1, and only
// connected raises level.
PhaseTargets phaseTargets(ConnectionPhase phase)
{
    switch (phase) {
    case ConnectionPhase::connected:
        return { 0.3, 0, 1 };
    case ConnectionPhase::connecting:
        return { 0.24, 1, 0 };
    case ConnectionPhase::disconnecting:
        return { 0.2, 1, 0 };
    case ConnectionPhase::error:
    case ConnectionPhase::disconnected:
        break;
    }
    // The glow equals kInitialGlow, so a first drawing at rest leaves the backdrop where it
    // started.
    return { 0.13, 0, 0 };
}

// Every value that should trigger a redraw must be part of this string, except the failure text,
// which the caller compares separately. With no start time, no selection and tunnel mode off, the
// status name is followed by "|null|null|false".
QString statusPaneSignature(const AppController& controller)
{
    const VpnConnection& vpn = *controller.vpn();
    const std::optional<Location> selected = controller.selectedLocation();
    const QString since = vpn.since() ? QString::number(vpn.since()->toMSecsSinceEpoch()) : QStringLiteral("null");
    return vpnStatusName(vpn.status()) + u'|' + since + u'|' + (selected ? selected->name() : QStringLiteral("null"))
        + u'|' + (controller.settings().desktopTunMode() ? QStringLiteral("true") : QStringLiteral("false"));
}

DesktopStatusPaneState::DesktopStatusPaneState(QObject* parent)
    : QObject(parent)
{
}

DesktopStatusPaneState::~DesktopStatusPaneState() = default;

void DesktopStatusPaneState::setController(AppController* controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    m_listeners.follow(m_controller, this, &DesktopStatusPaneState::rebuildIfChanged);
    Q_EMIT controllerChanged();
    // With the controller removed, the members keep what was last drawn.
    if (!m_controller)
        return;
    // Stored here because redraw() doesn't do it; otherwise the next notification would redraw an
    // unchanged pane.
    m_signature = statusPaneSignature(*m_controller);
    redraw();
}

void DesktopStatusPaneState::rebuildIfChanged()
{
    if (!m_controller)
        return;
    const QString signature = statusPaneSignature(*m_controller);
    // A second failure may differ from the first in its reason alone.
    const VpnConnection& vpn = *m_controller->vpn();
    const QString failure = vpn.status() == VpnStatus::error ? vpn.errorText() : QString();
    if (signature == m_signature && failure == m_failureText)
        return;
    m_signature = signature;
    redraw();
}

// Needs a non-null controller, which both callers check.
void DesktopStatusPaneState::redraw()
{
    const VpnConnection& vpn = *m_controller->vpn();
    m_status = vpn.status();
    m_phase = connectionPhaseOf(m_status);
    m_failureText = m_phase == ConnectionPhase::error ? vpn.errorText() : QString();
    // May emit targetsChanged before the timer and selection members below are updated, so its
    // handlers should read only the targets.
    animatePhase(m_phase);
    // Without a start time the timer counts from this drawing.
    m_timerStart = m_phase == ConnectionPhase::connected ? vpn.since().value_or(m_controller->clock()->now())
                                                         : QDateTime();
    const std::optional<Location> selected = m_controller->selectedLocation();
    m_selectedName = selected ? selected->name() : QString();
    m_selectedDisplayName = selected ? locationDisplayName(*selected) : QString();
    m_selectedCountry
        = selected ? locationCountryCode(*selected, m_controller->exitCountries()).value_or(QString()) : QString();
    m_tunMode = m_controller->settings().desktopTunMode();
    ++m_redraws;
    // Sent last, once every member holds its new value, because bindings read them back on this
    // signal.
    Q_EMIT redrawn();
}

void DesktopStatusPaneState::animatePhase(ConnectionPhase phase)
{
    // m_lastPhase starts empty, so the first call always passes, even for disconnected. Going from
    // one failure to another redraws the pane but leaves the targets alone.
    if (m_lastPhase == phase)
        return;
    m_lastPhase = phase;
    m_targets = phaseTargets(phase);
    Q_EMIT targetsChanged();
}

// m_tunMode is not touched here: it follows the stored setting at the next redraw.
void DesktopStatusPaneState::setDesktopMode(bool tun)
{
    if (m_controller)
        fireAndForget(m_controller->setDesktopMode(tun), QStringLiteral("VPN"), QStringLiteral("desktop mode"));
}

void DesktopStatusPaneState::togglePower()
{
    if (m_controller)
        fireAndForget(m_controller->togglePower(), QStringLiteral("VPN"), QStringLiteral("power button"));
}

} // namespace vorn
