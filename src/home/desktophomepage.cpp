/*
 * Turns what the user does on the desktop home page into controller calls. The slots called from
 * QML translate names into values and start coroutines detached; these await the controller and
 * report a failure as a toast, but only if the page still exists by then. Separately, controller
 * notifications run relayout, which mirrors two facts into flags for QML. Without a controller,
 * the actions do nothing.
 */
#include "home/desktophomepage.h"

#include "base/detached.h"
#include "base/locations.h"
#include "home/homestatus.h"
#include "look/toast.h"
#include "service/formaterror.h"
#include "store/settingsstore.h"

#include <QQmlEngine>

#include <algorithm>
#include <exception>

namespace vorn {

namespace {

const QString kChooseFirst = QStringLiteral("Сначала выберите локацию");
const QString kPowerReason = QStringLiteral("power button");
constexpr double kLeftShare = 0.42;
constexpr double kLeftMin = 300;
constexpr double kLeftMax = 520;

// Rethrows the stored exception to get its type back. Handlers are tried in order, so the two
// types with their own message come before the general std::exception. The pointer must not be
// null, which is why callers test it first.
QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const MessageError& error) {
        return error.message();
    } catch (const StateError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Неизвестная ошибка");
    }
}

// Searches the listed values for the one whose vpnStatusName matches. A status left out of this
// list yields nothing, and power then ignores the press.
std::optional<VpnStatus> statusFromName(const QString& name)
{
    for (VpnStatus status :
        { VpnStatus::stopped, VpnStatus::starting, VpnStatus::running, VpnStatus::stopping, VpnStatus::error })
        if (vpnStatusName(status) == name)
            return status;
    return std::nullopt;
}

} // namespace

QString shortenDesktopMessage(const QString& text)
{
    // Exactly 160 UTF-16 units pass unchanged; 161 become 160 plus the ellipsis.
    if (text.size() <= DesktopHomePageState::kMessageLimit)
        return text;
    return text.left(DesktopHomePageState::kMessageLimit) + QChar(0x2026);
}

// A page 1000 wide gives 420; 600 would give 252 and is raised to 300; 1400 would give 588 and is
// cut to 520.
double desktopLeftColumnWidth(double pageWidth) { return std::clamp(pageWidth * kLeftShare, kLeftMin, kLeftMax); }

DesktopHomePageState::DesktopHomePageState(QObject* parent)
    : QObject(parent)
{
}

void DesktopHomePageState::setController(AppController* controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    m_listeners.follow(
        m_controller, this, &DesktopHomePageState::relayout, ControllerListeners::Sources::controllerOnly);
    Q_EMIT controllerChanged();
    // The new controller may already hold data, so the flags are computed now instead of at its
    // next notification.
    relayout();
}

void DesktopHomePageState::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
}

void DesktopHomePageState::relayout()
{
    const bool hasSubscription = m_controller && m_controller->subscriptionSummary().has_value();
    // Without a controller both flags are false, so the page does not claim to be empty before it
    // knows.
    const bool empty = m_controller && !hasSubscription && m_controller->allLocations().isEmpty();
    if (hasSubscription == m_hasSubscription && empty == m_emptyState)
        return;
    // Both flags are set before the one signal, so a handler reading either property sees a
    // matching pair.
    m_hasSubscription = hasSubscription;
    m_emptyState = empty;
    Q_EMIT layoutChanged();
}

void DesktopHomePageState::toast(const QString& text)
{
    // A function set through setToast wins. Otherwise the object needs a QML engine, and without
    // one the text is dropped.
    if (m_toast) {
        m_toast(text);
        return;
    }
    if (QQmlEngine* engine = qmlEngine(this))
        ToastHost::of(*engine)->showToast(text);
}

// Acts on the status the user saw, not on the current one, so a press meant to stop cannot become
// a connect when the tunnel changes in between. A press while starting also stops; one while
// stopping does nothing.
QCoro::Task<> DesktopHomePageState::togglePower(VpnStatus seen)
{
    QPointer<AppController> controller = m_controller;
    if (!controller)
        co_return;
    // Page and controller can both go away while the coroutine is suspended, so each is held by a
    // QPointer and tested again after the await.
    QPointer self(this);
    std::exception_ptr failure;
    try {
        switch (seen) {
        case VpnStatus::running:
        case VpnStatus::starting:
            co_await controller->vpn()->stop(kPowerReason);
            co_return;
        case VpnStatus::stopping:
            co_return;
        case VpnStatus::stopped:
        case VpnStatus::error:
            if (!controller->selectedLocation()) {
                toast(kChooseFirst);
                co_return;
            }
            co_await controller->connect();
            // An attempt can also end without an exception and leave its reason in lastError, so
            // that is checked as well.
            if (self && controller && controller->lastError())
                toast(shortenDesktopMessage(*controller->lastError()));
            co_return;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        toast(shortenDesktopMessage(failureText(failure)));
}

// The location is taken by value, so the coroutine frame owns it for as long as the call runs.
QCoro::Task<> DesktopHomePageState::selectLocation(Location location)
{
    QPointer<AppController> controller = m_controller;
    if (!controller)
        co_return;
    // The guard compares with what the tunnel carries: when the location in
    // use was hidden, the list shows a fallback as selected, and choosing
    // that one must still move the tunnel.
    const VpnConnection* vpn = controller->vpn();
    if (vpn && vpn->isActive() && vpn->serverId() == location.name())
        co_return;
    QPointer self(this);
    std::exception_ptr failure;
    try {
        co_await controller->selectLocation(std::move(location));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        toast(shortenDesktopMessage(failureText(failure)));
}

bool DesktopHomePageState::autoPing()
{
    if (m_autoPingTried)
        return false;
    // Set before the checks below, so a call without a controller or with no ping due also uses up
    // the single try.
    m_autoPingTried = true;
    if (!m_controller || !automaticPingDue(*m_controller))
        return false;
    fireAndForget(m_controller->pingLocations(), QStringLiteral("Ping"), QStringLiteral("automatic ping"));
    return true;
}

void DesktopHomePageState::power(const QString& seenStatus)
{
    if (const auto status = statusFromName(seenStatus))
        fireAndForget(togglePower(*status), QStringLiteral("VPN"), QStringLiteral("power button"));
}

void DesktopHomePageState::select(const QString& name)
{
    if (!m_controller)
        return;
    // A name that is no longer known is ignored. The coroutine gets its own copy, as this optional
    // ends with the function.
    if (const auto location = m_controller->findAnyLocation(name))
        fireAndForget(selectLocation(*location), QStringLiteral("VPN"), QStringLiteral("select location"));
}

void DesktopHomePageState::addSubscription(const QString& link)
{
    // The lambda captures nothing: parameters are copied into the coroutine frame, while captures
    // would live in the local closure and be gone after the first suspension. If the page closes
    // meanwhile, only the toast is lost.
    auto run = [](QPointer<DesktopHomePageState> self, QPointer<AppController> controller,
                   QString link) -> QCoro::Task<> {
        if (!controller)
            co_return;
        std::exception_ptr failure;
        try {
            co_await controller->addSubscription(std::move(link));
        } catch (...) {
            failure = std::current_exception();
        }
        if (self && failure)
            self->toast(shortenDesktopMessage(failureText(failure)));
    };
    fireAndForget(run(this, m_controller, link), QStringLiteral("Subscription"), QStringLiteral("add subscription"));
}

} // namespace vorn
