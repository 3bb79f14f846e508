// The subscription on the controller: the refresh and its schedule, add,
// change of link, removal, the summary, the stored answer at start, and the
// two entry flows (a deep link, a paste).
#include "config/userproxy.h"
#include "core/appcontroller.h"
#include "store/applog.h"
#include "base/detached.h"
#include "store/settingsstore.h"
#include "platform/clock.h"
#include "service/domainconfig.h"
#include "service/serviceaccess.h"
#include "service/subscriptionerror.h"
#include "service/subscriptionfetch.h"
#include "service/subscriptionlinks.h"
#include "service/subscriptionparser.h"
#include "service/subscriptionsummary.h"

#include <QPointer>
#include <QRegularExpression>

#include <exception>
#include <limits>

namespace vorn {

namespace {

const QString kTag = QStringLiteral("Subscription");

QString notAccepted()
{
    return QStringLiteral("Принимаются только ссылки подписки vorn");
}

QString noLocations()
{
    return QStringLiteral("В подписке нет локаций: проверьте срок в боте");
}

QString connected()
{
    return QStringLiteral("Подписка подключена");
}

} // namespace

// Without a proxy the download goes directly. The service access is lent as a raw pointer, stays
// owned by the controller and may be null.
QCoro::Task<SubscriptionAnswer> AppController::downloadSubscription(QString link, std::optional<QString> proxy)
{
    return vorn::downloadSubscription(m_client, std::move(link), std::move(proxy), m_serviceAccess.get());
}

// Downloads, parses, stores and shows the subscription, one run at a time: m_refreshing turns a
// second call away. A silent run keeps the previous error while it works and reports a failure on
// screen only if there are no locations to show.
QCoro::Task<> AppController::refreshSubscription(bool silent)
{
    if (m_seams.refreshSubscription) {
        co_await m_seams.refreshSubscription(*this, silent);
        co_return;
    }
    const std::optional<QString> link = m_settings->subscriptionUrl();
    if (!link || m_refreshing)
        co_return;
    QPointer self(this);
    m_refreshing = true;
    if (!silent)
        m_lastError.reset();
    notify();

    const std::optional<QString> proxy
        = m_settings->subscriptionViaVpn() ? tunnelProxyDirective() : std::optional<QString>();
    std::optional<SubscriptionAnswer> answer;
    QList<Location> parsed;
    std::optional<SubscriptionError> failure;
    std::exception_ptr other;
    // Errors are only recorded here. The controller may have been destroyed during the download,
    // so no member may be touched until the guard below has been checked.
    try {
        answer = co_await downloadSubscription(*link, proxy);
        parsed = parseSubscriptionLocations(answer->body);
    } catch (const SubscriptionError& error) {
        failure = error;
    } catch (...) {
        other = std::current_exception();
    }
    if (!self)
        co_return;

    // A removal or a change of link while this download ran: its answer
    // belongs to a subscription that is no longer the stored one.
    const bool stale = !failure && !other && m_settings->subscriptionUrl() != link;
    // A stale answer skips this whole block: it is neither stored nor shown, and the current list
    // and measurements stay.
    if (!failure && !other && !stale) {
        try {
            // Saved first, because the cache entry after it has to carry the revision that the
            // store reports once this body is in it.
            m_settings->saveSubscriptionResponse(answer->body, answer->headers);
            // The body just stored is the one parsed here: no second parse at the next pin.
            m_storedBody = StoredBody { m_settings->subscriptionBodyRevision(), true, parsed };
            // A refresh brings hidden locations back. This has to come before the visible list is
            // built, which reads the hidden names from the settings.
            if (!m_settings->hidden().isEmpty())
                m_settings->setHidden({});
            m_locations = buildVisibleLocations(parsed);
            rebuildProxyLocations();
            // The timer is replaced only when the effective interval changes, since a new timer
            // starts its wait from zero. If the service's suggestion goes from 12 to 6 hours the
            // timer restarts, unless the user has set hours of their own, which win both times.
            const qint64 hoursBefore = subscriptionRefreshHours();
            m_subscriptionInfo = SubscriptionUsage::fromHeaders(answer->headers);
            if (subscriptionRefreshHours() != hoursBefore)
                scheduleSubscriptionRefresh();
            // An answer with no locations still counts as a successful refresh: it is stored, the
            // list becomes empty, and the user gets a message instead of an exception.
            m_lastError = parsed.isEmpty() ? std::optional(noLocations()) : std::nullopt;
            AppLog::info(kTag,
                QStringLiteral("refreshed: %1 locations").arg(parsed.size())
                    + (proxy ? QStringLiteral(" via VPN") : QString()));
            m_pings.clear();
            m_speeds.clear();
            if (m_settings->pingAuto())
                fireAndForget(pingLocations(), QStringLiteral("Ping"), QStringLiteral("automatic ping"));
        } catch (...) {
            other = std::current_exception();
        }
    }
    if (failure) {
        AppLog::warning(kTag, QStringLiteral("refresh failed: ") + failure->message());
        if (!silent || m_locations.isEmpty())
            m_lastError = failure->message();
    }
    // Cleared before the rethrow and before the repeated refresh below: left set, it would make
    // that call, and every later one, return at once.
    m_refreshing = false;
    notify();
    // Unexpected errors are passed on only now, after the busy flag is reset and the screens have
    // been told.
    if (other)
        std::rethrow_exception(other);
    // The link that replaced the fetched one is loaded now.
    if (stale && m_settings->subscriptionUrl())
        co_await refreshSubscription(silent);
}

// The user's own setting wins, then the interval suggested by the service, then one hour. A stored
// 0 is still a setting, so it does not fall through to the suggestion.
qint64 AppController::subscriptionRefreshHours() const
{
    if (const auto hours = m_settings->updateHours())
        return *hours;
    if (const auto& suggested = m_subscriptionInfo.updateIntervalHours)
        return *suggested;
    return 1;
}

void AppController::scheduleSubscriptionRefresh()
{
    // The old timer goes first, so that zero or negative hours leave no timer at all and switch
    // the automatic refresh off.
    m_subscriptionRefreshTimer.reset();
    const qint64 hours = subscriptionRefreshHours();
    if (hours <= 0 || !m_clock)
        return;
    // Hours beyond what milliseconds can count wait for ever rather than wrap.
    constexpr qint64 kMsPerHour = 3'600'000;
    // 24 hours become 86,400,000 ms. The limit compared against is 2,562,047,788,015 hours;
    // checking by division avoids the overflow that the multiplication itself could cause.
    const Millis interval = hours > std::numeric_limits<qint64>::max() / kMsPerHour ? Millis::max()
                                                                                  : Millis(hours * kMsPerHour);
    auto timer = m_clock->createTimer();
    QObject::connect(timer.get(), &ClockTimer::timeout, this,
        [this] { fireAndForget(refreshSubscription(true), kTag, QStringLiteral("scheduled refresh")); });
    timer->start(interval);
    m_subscriptionRefreshTimer = std::move(timer);
}

QCoro::Task<> AppController::setSubscriptionRefreshHours(int hours)
{
    m_settings->setUpdateHours(hours);
    scheduleSubscriptionRefresh();
    notify();
    co_return;
}

QCoro::Task<bool> AppController::isAllowedSubscriptionUrl(QString link)
{
    // Without service access there is nothing to check a link against, so every link is refused.
    if (!m_serviceAccess)
        co_return false;
    co_return co_await m_serviceAccess->domainConfig().isAllowedSubscriptionUrl(std::move(link));
}

// Refusal is reported by an exception here, unlike in changeSubscriptionLink(), which returns a
// message. The link is stored before the download, so a failed fetch leaves it in place for a
// later refresh.
QCoro::Task<> AppController::addSubscription(QString link)
{
    QPointer self(this);
    const bool allowed = co_await isAllowedSubscriptionUrl(link);
    if (!self)
        co_return;
    if (!allowed)
        throw SubscriptionError(notAccepted());
    m_settings->setSubscriptionUrl(link.trimmed());
    co_await refreshSubscription(false);
}

// An empty result means the link is in use or was already the stored one; a text is the reason for
// refusal, and the stored link is then unchanged.
QCoro::Task<std::optional<QString>> AppController::changeSubscriptionLink(QString text)
{
    const QString link = extractSubscriptionLink(text).value_or(text.trimmed());
    QPointer self(this);
    const bool allowed = co_await isAllowedSubscriptionUrl(link);
    if (!self)
        co_return std::nullopt;
    if (!allowed)
        co_return notAccepted();
    if (m_settings->subscriptionUrl() == link)
        co_return std::nullopt;

    // The new link is tested before it replaces the stored one, always directly.
    std::optional<QString> problem;
    // The downloaded answer only proves that the link works and is thrown away. The refresh at the
    // end fetches again and does the storing.
    try {
        const SubscriptionAnswer answer = co_await downloadSubscription(link, std::nullopt);
        if (parseSubscriptionLocations(answer.body).isEmpty())
            problem = noLocations();
    } catch (const SubscriptionError& error) {
        problem = error.message();
    } catch (const std::exception& error) {
        problem = QStringLiteral("Не удалось загрузить подписку: ") + QString::fromUtf8(error.what());
    }
    // The problem text lives in this coroutine, so it can be returned even when the controller is
    // gone.
    if (!self || problem)
        co_return problem;

    AppLog::info(kTag, QStringLiteral("link changed"));
    m_settings->setSubscriptionUrl(link);
    co_await refreshSubscription(false);
    co_return std::nullopt;
}

// The tunnel is stopped first, whatever location it uses. A refresh still downloading then finds
// its link no longer stored and discards its answer.
QCoro::Task<> AppController::removeSubscription()
{
    QPointer self(this);
    if (m_vpn && m_vpn->status() != VpnStatus::stopped) {
        co_await m_vpn->stop(QStringLiteral("subscription removed"));
        if (!self)
            co_return;
    }
    m_settings->clearSubscription();
    m_locations.clear();
    m_subscriptionInfo = {};
    m_pings.clear();
    notify();
}

std::optional<SubscriptionSummary> AppController::subscriptionSummary()
{
    const std::optional<QString> link = m_settings->subscriptionUrl();
    if (!link)
        return std::nullopt;
    SubscriptionSummary summary = SubscriptionSummary::from(*link, m_subscriptionInfo,
        m_settings->subscriptionHeaders(), m_settings->subscriptionUpdatedAt(), int(m_locations.size()));
    // The three actions hold a guarded pointer, so a summary that outlives the controller does
    // nothing when used.
    QPointer self(this);
    summary.refresh = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->refreshSubscription(false);
    };
    summary.remove = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->removeSubscription();
    };
    summary.changeLink = [self](QString text) -> QCoro::Task<std::optional<QString>> {
        if (!self)
            co_return std::nullopt;
        co_return co_await self->changeSubscriptionLink(std::move(text));
    };
    return summary;
}

// Parses the stored answer once per body revision. Three cases are kept apart: no body (present is
// false), a body that parses (locations is set), and one that does not (present, but no
// locations). The last is cached too, so a broken body is not parsed again on each call. The
// reference holds only until m_storedBody is next replaced.
const AppController::StoredBody& AppController::storedBody() const
{
    const quint64 revision = m_settings->subscriptionBodyRevision();
    if (m_storedBody && m_storedBody->revision == revision)
        return *m_storedBody;
    StoredBody parsed { revision };
    if (const auto body = m_settings->subscriptionBody()) {
        parsed.present = true;
        try {
            parsed.locations = parseSubscriptionLocations(*body);
        } catch (const std::exception&) {
        }
    }
    m_storedBody = std::move(parsed);
    return *m_storedBody;
}

QList<Location> AppController::storedSubscriptionLocations() const
{
    const StoredBody& stored = storedBody();
    // With no usable stored answer, callers such as togglePinned() rework the list already on
    // screen instead of emptying it.
    return stored.locations ? *stored.locations : m_locations;
}

QCoro::Task<> AppController::loadCachedSubscription()
{
    if (m_seams.loadCachedSubscription) {
        co_await m_seams.loadCachedSubscription(*this);
        co_return;
    }
    const StoredBody& stored = storedBody();
    if (stored.present) {
        // A stored answer that no longer parses leaves the list as it was.
        if (stored.locations)
            m_locations = buildVisibleLocations(*stored.locations);
        m_subscriptionInfo = SubscriptionUsage::fromHeaders(m_settings->subscriptionHeaders());
    }
    // Runs even when no subscription is stored, so that the user's proxies and the chains still
    // appear at start.
    rebuildProxyLocations();
    co_return;
}

// A first link, or the stored one again, is saved and refreshed directly. A different link takes
// the path that tests it before replacing the old one. The result is always a text for the user
// while the controller lives.
QCoro::Task<std::optional<QString>> AppController::takeSubscriptionLink(QString link)
{
    QPointer self(this);
    const std::optional<QString> stored = m_settings->subscriptionUrl();
    std::optional<QString> message;
    if (!stored || stored == link) {
        co_await addSubscription(link);
    } else {
        message = co_await changeSubscriptionLink(link);
    }
    if (!self)
        co_return std::nullopt;
    // addSubscription() returns no message, and a refresh leaves its failure in m_lastError, so
    // that is looked at before success is reported.
    if (!message)
        message = m_lastError;
    co_return message.value_or(connected());
}

QCoro::Task<AppController::LinkOutcome> AppController::openLink(QString text)
{
    const std::optional<QString> link = extractSubscriptionLink(text);
    if (!link)
        co_return LinkOutcome {};
    QPointer self(this);
    // Asked for its side effect: a new host of the service becomes known.
    co_await isAllowedSubscriptionUrl(*link);
    if (!self || !m_serviceAccess)
        co_return LinkOutcome {};
    // The endpoints are read after the wait above, so a host learned there already counts.
    if (const auto refusal
        = validateSubscriptionLink(*link, m_settings->subscriptionUrl(), m_serviceAccess->endpoints()))
        co_return LinkOutcome { refusal, false };
    // The flag tells a link that was acted on from one refused beforehand; it is true even if the
    // message reports a failed download.
    co_return LinkOutcome { co_await takeSubscriptionLink(*link), true };
}

// A subscription link anywhere in the text takes precedence and any proxies beside it are ignored.
// Otherwise each piece between white space is tried as a proxy link and other words are dropped:
// "P1 hello P2" gives P1 and P2.
QCoro::Task<std::optional<QString>> AppController::pasteSubscription(QString clipboardText)
{
    const QString text = clipboardText.trimmed();
    if (text.isEmpty())
        co_return std::nullopt;
    if (const std::optional<QString> link = extractSubscriptionLink(text)) {
        if (!m_serviceAccess)
            co_return notAccepted();
        if (const auto refusal
            = validateSubscriptionLink(*link, m_settings->subscriptionUrl(), m_serviceAccess->endpoints()))
            co_return refusal;
        co_return co_await takeSubscriptionLink(*link);
    }
    QStringList links;
    static const QRegularExpression kWhiteSpace(QStringLiteral("\\s+"));
    for (const QString& piece : text.split(kWhiteSpace, Qt::SkipEmptyParts))
        if (UserProxy::parse(piece))
            links.append(piece);
    if (links.isEmpty())
        co_return QStringLiteral("В буфере нет ссылки на подписку или прокси");
    // Counted before the list is moved into addProxies(), after which its contents can no longer
    // be relied on.
    const qsizetype count = links.size();
    co_await addProxies(std::move(links));
    co_return count == 1 ? QStringLiteral("Прокси добавлен") : QStringLiteral("Добавлено прокси: %1").arg(count);
}

} // namespace vorn
