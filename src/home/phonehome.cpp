/*
 * Derives what the phone home page shows from the controller's state and runs the pull-to-refresh
 * gesture. Free functions map a status to a line, hint or notice. PhoneHomeState::rebuild() calls
 * on them to refill a cached snapshot, then emits one signal that makes QML read it again. User
 * actions go the other way: they start controller coroutines detached, and their effects come back
 * through the followed notifications. PullToRefreshState is a separate state machine fed by drag,
 * release and settle reports, and it ignores drags while its refresh runs.
 */
#include "home/phonehome.h"

#include "base/detached.h"
#include "base/locations.h"
#include "look/locationdisplay.h"
#include "look/sheetpresenter.h"

#include <QQmlEngine>

namespace vorn {

namespace {

const QString kErrorIcon = QStringLiteral("\uf8b6");

// Both pointers are taken by value as QPointer because the coroutine can outlive the call that
// started it, and either object may be destroyed meanwhile.
QCoro::Task<> presentPicker(QPointer<QQuickItem> context, QPointer<AppController> controller)
{
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (!engine || !controller)
        co_return;
    // Named values: g++ 12 mishandles braced temporaries in a co_await.
    const QUrl sheet(QStringLiteral("qrc:/qt/qml/Vorn/Home/LocationPickerSheet.qml"));
    QVariantMap properties;
    properties.insert(QStringLiteral("controller"), QVariant::fromValue(controller.data()));
    co_await SheetPresenter::of(*engine)->present(context, sheet, properties);
}

} // namespace

// The timer is tested first, so a running tunnel shows it even when the status is not protected_.
// For example, noTraffic with a running VPN gives timer if showTime is true and none if it is
// false.
HomeLine homeLineOf(HomeStatus status, VpnStatus vpn, bool showTime)
{
    if ((status == HomeStatus::protected_ || vpn == VpnStatus::running) && showTime)
        return HomeLine::timer;
    if (status == HomeStatus::off || status == HomeStatus::noServer)
        return HomeLine::hint;
    return HomeLine::none;
}

QString homeHintOf(HomeStatus status)
{
    if (status == HomeStatus::off)
        return QStringLiteral("нажмите, чтобы подключиться");
    if (status == HomeStatus::noServer)
        return QStringLiteral("добавьте подписку, чтобы начать");
    return {};
}

HomeNotice homeNoticeOf(HomeStatus status, const std::optional<QString>& tunnelError)
{
    switch (status) {
    case HomeStatus::noInternet:
        return { QStringLiteral("noInternet"), QStringLiteral("\ue648"),
            QStringLiteral("На этой сети нет интернета — подключимся, когда он появится") };
    case HomeStatus::noTraffic:
        return { QStringLiteral("noTraffic"), kErrorIcon,
            QStringLiteral("Сервер подключён, но проверочная страница через него не открылась") };
    case HomeStatus::error:
        // An error status with no text, or an empty one, falls through to the empty notice, so no
        // blank notice is shown.
        if (tunnelError && !tunnelError->isEmpty())
            return { QStringLiteral("error"), kErrorIcon, *tunnelError };
        break;
    default:
        break;
    }
    return {};
}

bool isCurrentLocation(const AppController& controller, const QString& name)
{
    // The tunnel's own location, not the list's: when the running location
    // was hidden the lists show a fallback as selected, and a tap on that
    // one must still move the tunnel.
    const VpnConnection* vpn = controller.vpn();
    if (vpn && vpn->isActive())
        return vpn->serverId() == name;
    const std::optional<Location> selected = controller.selectedLocation();
    // With no active tunnel and nothing selected, no name counts as current.
    return selected && selected->name() == name;
}

PhoneHomeState::PhoneHomeState(QObject* parent)
    : QObject(parent)
{
}

PhoneHomeState::~PhoneHomeState() = default;

void PhoneHomeState::setController(AppController* controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    // Later notifications of the controller run rebuild(); the direct call below fills the
    // snapshot for the first time.
    m_listeners.follow(m_controller, this, &PhoneHomeState::rebuild);
    Q_EMIT controllerChanged();
    rebuild();
}

void PhoneHomeState::setErrorColor(const QColor& colour)
{
    if (m_errorColor == colour)
        return;
    m_errorColor = colour;
    rebuild();
}

void PhoneHomeState::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    rebuild();
}

// Only the brightness and the error role are set from the page; the other roles keep the defaults
// of ColorScheme. This is the scheme that the ping and protocol colours are computed from.
ColorScheme PhoneHomeState::scheme() const
{
    ColorScheme s;
    s.brightness = m_dark ? Brightness::dark : Brightness::light;
    s[ColorRole::error] = m_errorColor.rgba();
    return s;
}

void PhoneHomeState::rebuild()
{
    if (!m_controller)
        return;
    const AppController& c = *m_controller;
    const VpnConnection& vpn = *c.vpn();
    const SettingsStore& settings = c.settings();
    // The order matters from here on: the line and the notice depend on m_status, the start time
    // on m_line, and the suggestion on both m_selected and m_status.
    m_status = homeStatusOf(c);
    m_running = vpn.status() == VpnStatus::running;
    m_line = homeLineOf(m_status, vpn.status(), settings.showTime());
    // A tunnel that reports no start time counts from the clock's present moment. The value is a
    // null QDateTime whenever the timer is not shown.
    m_since = m_line == HomeLine::timer ? vpn.since().value_or(c.clock()->now()) : QDateTime();
    m_notice = homeNoticeOf(m_status, vpn.error());
    m_showTraffic = settings.showTraffic();
    m_selected = c.selectedLocation();
    // A location missing from the pings yields an empty optional, the same as one without an
    // answer.
    m_selectedPing = m_selected ? c.pings().value(m_selected->name()) : std::nullopt;
    m_measuring = m_selected && c.pinging().contains(m_selected->name());
    m_suggestion = findFasterLocation(m_selected, c.pings(), c.locations(), m_status);
    m_suggestionPing = m_suggestion ? c.pings().value(m_suggestion->name()) : std::nullopt;
    // The ping tints the wave only when the setting is on, the status is protected_ and a latency
    // is known. Otherwise the colour stays invalid.
    m_wavePrimary = settings.waveByPing() && m_status == HomeStatus::protected_ && m_selectedPing
        ? pingColor(scheme(), *m_selectedPing)
        : QColor();
    m_lastError = c.lastErrorText();
    // Emitted once, after the last field is written, so bindings never read a half-updated
    // snapshot.
    Q_EMIT changed();
}

QString PhoneHomeState::lineName() const
{
    switch (m_line) {
    case HomeLine::timer:
        return QStringLiteral("timer");
    case HomeLine::hint:
        return QStringLiteral("hint");
    case HomeLine::none:
        break;
    }
    return QStringLiteral("none");
}

QString PhoneHomeState::selectedDisplayName() const
{
    return m_selected ? locationDisplayName(*m_selected) : QString();
}

QString PhoneHomeState::selectedCountry() const
{
    if (!m_selected || !m_controller)
        return {};
    return locationCountryCode(*m_selected, m_controller->exitCountries()).value_or(QString());
}

QString PhoneHomeState::selectedProtocol() const
{
    return m_selected ? locationProtocolLabel(*m_selected) : QString();
}

QColor PhoneHomeState::selectedProtocolColor() const
{
    return protocolColor(scheme(), selectedProtocol());
}

QString PhoneHomeState::suggestionText() const
{
    if (!m_suggestion)
        return {};
    // Latency and speed are looked up at the time of the call, not taken from the snapshot.
    const QString figure = m_controller ? locationLatencyText(m_controller->pings().value(m_suggestion->name()), m_controller->speeds().value(m_suggestion->name())).value_or(QString())
                                        : QString();
    return locationDisplayName(*m_suggestion) + QStringLiteral(" · ") + figure;
}

void PhoneHomeState::togglePower()
{
    // The status is checked here as well as in the page, so a tap in a state that is not tappable
    // starts nothing.
    if (m_controller && tappable())
        fireAndForget(m_controller->togglePower(), QStringLiteral("VPN"), QStringLiteral("power button"));
}

void PhoneHomeState::openPicker(QQuickItem* context)
{
    fireAndForget(presentPicker(context, m_controller), QStringLiteral("App"), QStringLiteral("location picker"));
}

void PhoneHomeState::selectSuggestion()
{
    if (m_controller && m_suggestion)
        fireAndForget(m_controller->selectLocation(*m_suggestion), QStringLiteral("VPN"),
            QStringLiteral("faster location"));
}

PullToRefreshState::PullToRefreshState(QObject* parent)
    : QObject(parent)
{
}

QString PullToRefreshState::statusName() const
{
    switch (m_status) {
    case Status::dragging:
        return QStringLiteral("dragging");
    case Status::armed:
        return QStringLiteral("armed");
    case Status::snapping:
        return QStringLiteral("snapping");
    case Status::refreshing:
        return QStringLiteral("refreshing");
    case Status::done:
        return QStringLiteral("done");
    case Status::cancelled:
        return QStringLiteral("cancelled");
    case Status::idle:
        break;
    }
    return QStringLiteral("idle");
}

double PullToRefreshState::spinnerScale() const
{
    switch (m_status) {
    case Status::armed:
        return 0.85;
    case Status::snapping:
    case Status::refreshing:
        return 1;
    default:
        return 0;
    }
}

void PullToRefreshState::setStatus(Status status)
{
    // Repeated drag reports within one state emit no signal.
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void PullToRefreshState::dragged(double overshoot)
{
    // From release until the refresh ends, refresh() owns the status; content moving during the
    // snap back must not overwrite it.
    if (m_status == Status::snapping || m_status == Status::refreshing)
        return;
    if (overshoot <= 0) {
        if (m_status == Status::dragging || m_status == Status::armed)
            setStatus(Status::cancelled);
        return;
    }
    // Arming is reversible until release. With kArmDistance at 100, a pull of 60 is dragging, 100
    // is armed, and easing back to 80 is dragging again.
    setStatus(overshoot >= kArmDistance ? Status::armed : Status::dragging);
}

void PullToRefreshState::released()
{
    if (m_status == Status::armed) {
        // A QCoro task starts running at once, so refresh() moves the status on to refreshing
        // within this same call.
        setStatus(Status::snapping);
        fireAndForget(refresh(), QStringLiteral("Subscription"), QStringLiteral("pull to refresh"));
    } else if (m_status == Status::dragging) {
        setStatus(Status::cancelled);
    }
}

void PullToRefreshState::settled()
{
    // A snap back that ends while the refresh is still running is ignored here, so the spinner
    // stays until refresh() reports done.
    if (m_status == Status::done || m_status == Status::cancelled)
        setStatus(Status::idle);
}

QCoro::Task<> PullToRefreshState::refresh()
{
    // The object may be destroyed while the coroutine is suspended, so self is checked before the
    // status is touched again.
    QPointer self(this);
    setStatus(Status::refreshing);
    // The refresh reports its own failures; the gesture ends either way.
    try {
        if (m_refresh)
            co_await m_refresh();
        else if (QPointer<AppController> controller = m_controller)
            co_await controller->refreshSubscription(false);
    } catch (const std::exception&) {
    }
    if (self)
        setStatus(Status::done);
}

} // namespace vorn
