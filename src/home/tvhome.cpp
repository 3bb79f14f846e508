/*
 * Presents an AppController to a TV screen as texts, theme roles and list rows, and carries the
 * screen's actions back to it. A change in the controller leads to rebuild, which refills the
 * location model and then emits changed; the getters keep no copies and ask the controller anew
 * when they are read. The actions called from QML check their input and start coroutines without
 * waiting for them. Those coroutines hold QPointers to this object and the controller, because
 * either may be destroyed while they are suspended, and they report failures as toasts.
 */
#include "home/tvhome.h"

#include "look/locationdisplay.h"

#include "base/detached.h"
#include "base/locations.h"
#include "home/homestatus.h"
#include "home/statuspane.h"
#include "look/palettepreset.h"

namespace vorn {

namespace {

// Inverts vpnStatusName by comparing the name with that of each listed status. An unknown name
// gives nothing, and power then does nothing.
std::optional<VpnStatus> statusFromName(const QString& name)
{
    for (VpnStatus s : { VpnStatus::stopped, VpnStatus::starting, VpnStatus::running, VpnStatus::stopping, VpnStatus::error })
        if (vpnStatusName(s) == name)
            return s;
    return std::nullopt;
}

// Rethrows the stored exception to sort it by type, with StateError tried first so that its own
// message is used. The pointer must not be null, which the callers check beforehand.
QString failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const StateError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Неизвестная ошибка");
    }
}

} // namespace

QString tvStatusText(VpnStatus status)
{
    // The same words as the desktop pane's phases.
    return connectionPhaseText(connectionPhaseOf(status));
}

bool tvPulseRuns(VpnStatus status)
{
    return status == VpnStatus::starting || status == VpnStatus::stopping;
}

// Fill first, icon second. Stopped and error share the last, neutral pair, so these colours alone
// do not tell a failure from an idle tunnel.
std::pair<QString, QString> tvPulseRoles(VpnStatus status)
{
    if (status == VpnStatus::running)
        return { QStringLiteral("primary"), QStringLiteral("onPrimary") };
    if (tvPulseRuns(status))
        return { QStringLiteral("primaryContainer"), QStringLiteral("onPrimaryContainer") };
    return { QStringLiteral("surfaceContainerHighest"), QStringLiteral("onSurface") };
}

// hasPing tells a location never measured from one that gave no answer: (false, nothing) gives the
// dash, while (true, nothing) and (true, -1) both give "нет ответа".
QString tvPingText(bool hasPing, std::optional<int> ms)
{
    if (!hasPing)
        return QStringLiteral("—");
    if (!ms || *ms < 0)
        return QStringLiteral("нет ответа");
    return formatLatencyMs(*ms);
}

// The bounds belong to the slower band: 149 is good, 150 and 349 are fair, 350 is error. The
// greyscale palette replaces the hues with roles of differing emphasis.
QString tvPingTextRole(std::optional<int> ms, bool greyscale)
{
    if (!ms || *ms < 0)
        return QStringLiteral("onSurfaceVariant");
    if (*ms < 150)
        return greyscale ? QStringLiteral("onSurface") : QStringLiteral("good");
    if (*ms < 350)
        return greyscale ? QStringLiteral("onSurfaceVariant") : QStringLiteral("fair");
    return greyscale ? QStringLiteral("outline") : QStringLiteral("error");
}

// The model is a child of this object, which deletes it, and it is never replaced, as the CONSTANT
// locations property requires.
TvHomeState::TvHomeState(QObject* parent)
    : QObject(parent)
    , m_locations(new PickerSectionModel(this))
{
}

TvHomeState::~TvHomeState() = default;

void TvHomeState::setController(AppController* controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    m_listeners.follow(m_controller, this, &TvHomeState::rebuild);
    // A return to the foreground starts a ping rather than a rebuild, so it gets a connection of
    // its own beside the one to rebuild.
    if (m_controller)
        m_listeners.add(
            connect(m_controller->lifecycle(), &AppLifecycle::resumed, this, [this] { autoPingIfEnabled(); }));
    Q_EMIT controllerChanged();
    rebuild();
}

// Builds all rows afresh from the controller and hands them to the model in one go. The selected
// row is found by comparing names.
void TvHomeState::rebuild()
{
    if (!m_controller)
        return;
    const AppController& c = *m_controller;
    const std::optional<Location> selected = c.selectedLocation();
    QList<PickerSectionModel::Row> rows;
    for (const Location& l : c.allLocations()) {
        PickerSectionModel::Row row;
        row.name = l.name();
        row.displayName = locationDisplayName(l);
        row.country = locationCountryCode(l, c.exitCountries()).value_or(QString());
        row.selected = selected && selected->name() == l.name();
        row.measuring = c.pinging().contains(l.name());
        row.hasResult = c.pings().contains(l.name());
        // A missing entry and an entry without a value both read as nothing here, so hasResult
        // above is what keeps them apart. An entry of 42 sets hasResult and ms = 42; an entry
        // without a value sets hasResult alone.
        if (const std::optional<int> ms = c.pings().value(l.name()))
            row.ms = *ms;
        rows << row;
    }
    m_locations->apply(std::move(rows));
    // Emitted after the model is filled, so that whoever reacts to it finds the rows and the
    // getters in step.
    Q_EMIT changed();
}

VpnStatus TvHomeState::status() const
{
    return m_controller ? m_controller->vpn()->status() : VpnStatus::stopped;
}

// A running status implies a controller, since status() reports stopped without one; the later
// dereferences rely on that. A running tunnel with no recorded start counts from now.
QDateTime TvHomeState::since() const
{
    if (status() != VpnStatus::running)
        return {};
    return m_controller->vpn()->since().value_or(m_controller->clock()->now());
}

bool TvHomeState::hasSelection() const
{
    return m_controller && m_controller->selectedLocation().has_value();
}

QString TvHomeState::selectedDisplayName() const
{
    const auto selected = m_controller ? m_controller->selectedLocation() : std::nullopt;
    return selected ? locationDisplayName(*selected) : QString();
}

QString TvHomeState::selectedCountry() const
{
    const auto selected = m_controller ? m_controller->selectedLocation() : std::nullopt;
    return selected ? locationCountryCode(*selected, m_controller->exitCountries()).value_or(QString()) : QString();
}

// An invalid QVariant marks an unknown amount, which keeps it distinct from a known 0. The number
// goes out as a double, the number type of QML's JavaScript. The reference binds to a temporary
// optional and keeps it alive until the return.
QVariant TvHomeState::usedBytes() const
{
    const auto& v = m_controller ? m_controller->subscriptionInfo().usedBytes : std::nullopt;
    return v ? QVariant(double(*v)) : QVariant();
}

QVariant TvHomeState::totalBytes() const
{
    const auto& v = m_controller ? m_controller->subscriptionInfo().totalBytes : std::nullopt;
    return v ? QVariant(double(*v)) : QVariant();
}

QVariant TvHomeState::expiresAt() const
{
    const auto& v = m_controller ? m_controller->subscriptionInfo().expiresAt : std::nullopt;
    return v ? QVariant(*v) : QVariant();
}

bool TvHomeState::pinging() const
{
    return m_controller && !m_controller->pinging().isEmpty();
}

bool TvHomeState::loading() const
{
    return m_controller && m_controller->refreshing();
}

bool TvHomeState::canRefresh() const
{
    return m_controller && m_controller->hasSubscriptionUrl() && !loading();
}

bool TvHomeState::hasSummary() const
{
    return m_controller && m_controller->hasSubscriptionUrl();
}

// A subscription URL alone makes the home non-empty, even while it has no locations. Without a
// controller it is empty.
bool TvHomeState::empty() const
{
    return !hasSummary() && (!m_controller || m_controller->allLocations().isEmpty());
}

bool TvHomeState::greyscale() const
{
    return m_controller && isGreyscalePalette(m_controller->settings());
}

QString TvHomeState::emptyText() const
{
    return loading() ? QStringLiteral("Загружаем локации…") : QStringLiteral("Локаций пока нет");
}

void TvHomeState::toast(const QString& text, const QString& tone)
{
    Q_EMIT toastRequested(shortenMessage(text), tone);
}

// Acts on the status the user saw when pressing, not on the current one, so a change in between
// does not reverse the meaning of the press. Running and starting lead to a stop, so a connection
// attempt can be cancelled; stopped and error lead to a connect; stopping is ignored.
QCoro::Task<> TvHomeState::togglePower(VpnStatus seen)
{
    QPointer self(this);
    QPointer<AppController> controller = m_controller;
    if (!controller || seen == VpnStatus::stopping)
        co_return;
    std::exception_ptr failure;
    try {
        if (seen == VpnStatus::running || seen == VpnStatus::starting) {
            co_await controller->vpn()->stop(QStringLiteral("tv power button"));
        } else if (!controller->selectedLocation()) {
            toast(QStringLiteral("Сначала выберите локацию"));
            co_return;
        } else {
            co_await controller->connect();
            // connect() can return without throwing and still leave an error in the controller, so
            // both ways of failing are reported. The pointers are tested again because the wait
            // may have outlived either object.
            if (self && controller && controller->lastError())
                toast(*controller->lastError());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        toast(failureText(failure));
}

QCoro::Task<> TvHomeState::selectLocation(Location location)
{
    QPointer self(this);
    QPointer<AppController> controller = m_controller;
    if (!controller)
        co_return;
    // The tunnel's own location, not the list's fallback selection: a hidden
    // running location must not swallow the choice.
    const VpnConnection* vpn = controller->vpn();
    // Just an active tunnel blocks the choice: once it has stopped, picking the same location
    // again goes through.
    if (vpn->isActive() && vpn->serverId() == location.name())
        co_return;
    std::exception_ptr failure;
    try {
        co_await controller->selectLocation(std::move(location));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        toast(failureText(failure));
}

// The outcome is read from lastError after the wait, and the toast has a fixed text instead of
// that error's own. An exception is not caught here and passes to whoever holds the task.
QCoro::Task<> TvHomeState::refreshSubscription()
{
    QPointer self(this);
    QPointer<AppController> controller = m_controller;
    if (!controller)
        co_return;
    co_await controller->refreshSubscription(false);
    if (!self || !controller)
        co_return;
    if (controller->lastError())
        toast(QStringLiteral("Не удалось обновить подписку"), QStringLiteral("error"));
    else
        toast(QStringLiteral("Подписка обновлена"), QStringLiteral("success"));
}

// True means that a run was started, not that it has finished; results arrive later through the
// controller.
bool TvHomeState::autoPingIfEnabled()
{
    if (!m_controller || !automaticPingDue(*m_controller))
        return false;
    fireAndForget(m_controller->pingLocations(), QStringLiteral("Ping"), QStringLiteral("automatic ping"));
    return true;
}

void TvHomeState::power(const QString& seenStatus)
{
    if (const auto seen = statusFromName(seenStatus))
        fireAndForget(togglePower(*seen), QStringLiteral("VPN"), QStringLiteral("tv power button"));
}

// Looks the name up at the moment of the choice and ignores one that is not found. The coroutine
// receives its own Location, so the list may be rebuilt while it waits.
void TvHomeState::select(const QString& name)
{
    if (!m_controller)
        return;
    if (const auto location = m_controller->findAnyLocation(name))
        fireAndForget(selectLocation(*location), QStringLiteral("VPN"), QStringLiteral("tv location"));
}

// A ping asked for by hand skips the automaticPingDue test, but does not start while another is
// under way.
void TvHomeState::pingAll()
{
    if (m_controller && !pinging())
        fireAndForget(m_controller->pingLocations(), QStringLiteral("Ping"), QStringLiteral("tv ping"));
}

void TvHomeState::refresh()
{
    if (canRefresh())
        fireAndForget(refreshSubscription(), QStringLiteral("Subscription"), QStringLiteral("tv refresh"));
}

void TvHomeState::addSubscription(const QString& link)
{
    fireAndForget(takeSubscription(link), QStringLiteral("Subscription"), QStringLiteral("tv pairing"));
}

// Takes the link by value because the coroutine can outlive the call from addSubscription, whose
// reference would then dangle. Success is not toasted here.
QCoro::Task<> TvHomeState::takeSubscription(QString link)
{
    QPointer self(this);
    QPointer<AppController> controller = m_controller;
    if (!controller)
        co_return;
    std::exception_ptr failure;
    try {
        co_await controller->addSubscription(std::move(link));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        toast(failureText(failure));
}

// Both undefined and null from QML become "no value"; without the test toInt() would turn them
// into a latency of 0 ms.
QString TvHomeState::pingText(bool hasPing, const QVariant& ms) const
{
    return tvPingText(hasPing, ms.isValid() && !ms.isNull() ? std::optional(ms.toInt()) : std::nullopt);
}

QString TvHomeState::pingTextRole(const QVariant& ms) const
{
    return tvPingTextRole(ms.isValid() && !ms.isNull() ? std::optional(ms.toInt()) : std::nullopt, greyscale());
}

} // namespace vorn
