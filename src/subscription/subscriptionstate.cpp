/*
 * Turns the controller's subscription summary into values for the views and carries out the user's
 * actions on it. The card state listens to the controller and rebuilds its prepared texts on each
 * change, so most getters just return the last snapshot. The page actions and the link dialog read
 * the controller when an action runs. Longer work goes through fire-and-forget coroutines: a busy
 * flag, or the controller's own refreshing flag, blocks repeats, and guarded pointers are checked
 * after each wait because the view may be gone by then. Both refresh buttons share one helper that
 * decides which toast to show.
 */
#include "subscription/subscriptionstate.h"

#include "core/appcontroller.h"
#include "base/detached.h"
#include "look/haptics.h"
#include "look/sheetpresenter.h"
#include "look/toast.h"
#include "platform/clock.h"
#include "service/serviceaccess.h"
#include "service/subscriptionlinks.h"
#include "subscription/subscriptionlog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>

namespace vorn {

namespace {

const QString kTag = QStringLiteral("Subscription");

// Does nothing for an object without a QML engine, as when it was created directly from C++.
void tapHaptic(QObject* viewObject)
{
    if (QQmlEngine* engine = qmlEngine(viewObject))
        Haptics::of(*engine)->hapticTap();
}

// Null for a null object and for one of another type, so a wrong object assigned from QML acts as
// no controller.
AppController* asController(QObject* object) { return qobject_cast<AppController*>(object); }

} // namespace

// Returns the toast to show rather than showing it, since the caller knows its view and whether
// that still exists. No value means the controller is gone and there is nothing to say.
QCoro::Task<std::optional<std::pair<QString, SnackTone>>> refreshForUser(QPointer<AppController> controller)
{
    if (!controller)
        co_return std::nullopt;
    const std::pair<QString, SnackTone> failed { QStringLiteral("Не удалось обновить подписку"), SnackTone::error };
    try {
        co_await controller->refreshSubscription(false);
    } catch (const std::exception&) {
        co_return failed;
    }
    // The controller may have been destroyed during the wait; the guarded pointer is then null.
    if (!controller)
        co_return std::nullopt;
    // A refresh can end without an exception and still leave an error in the controller.
    if (controller->lastError())
        co_return failed;
    co_return std::pair { QStringLiteral("Подписка обновлена"), SnackTone::success };
}

void showToastFor(QObject* viewObject, const QString& message, std::optional<SnackTone> tone)
{
    // Without an engine there is no toast host to ask, so the message goes to the log instead.
    if (QQmlEngine* engine = viewObject ? qmlEngine(viewObject) : nullptr)
        ToastHost::of(*engine)->show(message, tone);
    else
        qCInfo(lcSubscriptionScreens) << "toast without a view:" << message;
}

SubscriptionState::SubscriptionState(QObject* parent)
    : QObject(parent)
{
}

QObject* SubscriptionState::controllerObject() const { return m_controller; }

void SubscriptionState::setControllerObject(QObject* controller) { setController(asController(controller)); }

// Moves the subscription to another controller, or to none. Setting the same one again returns
// early and does not rebuild.
void SubscriptionState::setController(AppController* controller)
{
    if (controller == m_controller)
        return;
    // Drops the old controller's connection first, otherwise its changes would keep triggering
    // rebuilds here.
    QObject::disconnect(m_listener);
    m_controller = controller;
    if (m_controller)
        m_listener = connect(m_controller, &AppController::changed, this, &SubscriptionState::rebuild);
    Q_EMIT controllerChanged();
    // The new controller may not signal for a while, so its present summary is read at once; a
    // null controller clears the values.
    rebuild();
}

QDateTime SubscriptionState::now() const
{
    // The controller's clock comes first, so that texts follow the same time as the controller;
    // the system time is the fallback.
    return m_controller && m_controller->clock() ? m_controller->clock()->now() : QDateTime::currentDateTime();
}

void SubscriptionState::rebuild()
{
    m_summary = m_controller ? m_controller->subscriptionSummary() : std::nullopt;
    // The time is taken once, so the expiry, status and update texts of one rebuild agree even
    // around a boundary.
    const QDateTime at = now();
    if (m_summary) {
        m_expiry = expiryView(m_summary->expiresAt, at);
        m_usage = usageView(m_summary->usedBytes, m_summary->totalBytes);
        m_status = statusCardView(*m_summary, at);
        m_updated = vorn::updatedText(m_summary->updatedAt, at);
    } else {
        // Without a summary the views return to their defaults, so nothing of a removed
        // subscription stays visible.
        m_expiry = {};
        m_usage = {};
        m_status = {};
        m_updated.clear();
    }
    Q_EMIT changed();
}

// True only while there is nothing to show yet; a refresh over an existing summary counts as
// refreshing alone.
bool SubscriptionState::loading() const { return !m_summary && refreshing(); }
bool SubscriptionState::refreshing() const { return m_controller && m_controller->refreshing(); }

QString SubscriptionState::expiryState() const
{
    switch (m_expiry.state) {
    case ExpiryState::expired:
        return QStringLiteral("expired");
    case ExpiryState::soon:
        return QStringLiteral("soon");
    case ExpiryState::active:
        break;
    }
    return QStringLiteral("active");
}

QString SubscriptionState::badgeText() const { return m_expiry.badgeText; }
bool SubscriptionState::expiryKnown() const { return m_expiry.known; }
QString SubscriptionState::expiryDateText() const { return m_expiry.dateText; }
// -1 tells QML that there is no count, as an int property cannot be empty.
int SubscriptionState::expiryCount() const { return m_expiry.count.value_or(-1); }
QString SubscriptionState::expiryUnitVerb() const { return m_expiry.unitAndVerb; }
// Compared with the clock at the moment of the call, unlike expiryState, which keeps the result of
// the last rebuild.
bool SubscriptionState::expired() const { return m_summary && isExpired(m_summary->expiresAt, now()); }
bool SubscriptionState::unlimited() const { return m_usage.unlimited; }
// -1 again means no value, which keeps it apart from a real fraction of 0.
double SubscriptionState::usageFraction() const { return m_usage.fraction.value_or(-1); }
QString SubscriptionState::usagePercentText() const { return m_usage.percentText; }
QString SubscriptionState::usedText() const { return m_usage.usedText; }
QString SubscriptionState::usageRestText() const { return m_usage.restText; }
bool SubscriptionState::usageBarError() const { return m_usage.barError; }
QString SubscriptionState::locationsText() const
{
    return m_summary ? locationCountText(m_summary->locationCount) : QString();
}
QString SubscriptionState::updatedText() const { return m_updated; }
QString SubscriptionState::announcement() const
{
    return m_summary ? m_summary->announcement.value_or(QString()).trimmed() : QString();
}
QString SubscriptionState::statusTitle() const { return m_status.title; }
QString SubscriptionState::statusDateLine() const { return m_status.dateLine; }
bool SubscriptionState::showsChip() const { return m_status.showsChip; }

QVariant SubscriptionState::usedBytes() const
{
    // An unknown amount becomes an invalid QVariant, which QML sees as undefined and can tell from
    // 0. Numbers in QML are doubles, exact for whole values up to 2^53.
    return m_summary && m_summary->usedBytes ? QVariant(double(*m_summary->usedBytes)) : QVariant();
}
QVariant SubscriptionState::totalBytes() const
{
    return m_summary && m_summary->totalBytes ? QVariant(double(*m_summary->totalBytes)) : QVariant();
}
QVariant SubscriptionState::expiresAt() const
{
    return m_summary && m_summary->expiresAt ? QVariant(*m_summary->expiresAt) : QVariant();
}

void SubscriptionState::refresh()
{
    // The button follows the controller: a refresh started elsewhere disables it too.
    if (refreshing())
        return;
    fireAndForget(runRefresh(), kTag, QStringLiteral("refresh from the home card"));
}

QCoro::Task<> SubscriptionState::runRefresh()
{
    // Taken before the wait, because this state may be destroyed while the refresh is still
    // running.
    QPointer self(this);
    const auto toast = co_await refreshForUser(m_controller);
    if (self && toast)
        showToastFor(self, toast->first, toast->second);
}

void SubscriptionState::remove()
{
    // The summary carries its own removal action; when that is not set, the call does nothing.
    if (m_summary && m_summary->remove)
        fireAndForget(m_summary->remove(), kTag, QStringLiteral("remove"));
}

SubscriptionActionsState::SubscriptionActionsState(QObject* parent)
    : QObject(parent)
{
}

QObject* SubscriptionActionsState::controllerObject() const { return m_controller; }

void SubscriptionActionsState::setControllerObject(QObject* controller)
{
    // Compares after the cast, so replacing one unsuitable object by another does not signal a
    // change.
    if (asController(controller) == m_controller)
        return;
    m_controller = asController(controller);
    Q_EMIT controllerChanged();
}

QString SubscriptionActionsState::renewLabel(bool expired)
{
    return expired ? QStringLiteral("Продлить подписку") : QStringLiteral("Продлить в боте");
}

QString SubscriptionActionsState::renewIcon(bool expired)
{
    // Both code points lie in Unicode's private use area, so only a font that assigns them a glyph
    // can draw them.
    return QString(QChar(expired ? 0xEA0B : 0xE863));
}

void SubscriptionActionsState::renew() { openTelegramLink(kServiceBotUrl); }

// The tap is felt before the attempt, whatever its outcome; a toast appears only when the link
// could not be opened.
void SubscriptionActionsState::openTelegramLink(const QString& link)
{
    tapHaptic(this);
    if (!openOutsideLink(link, m_opener))
        showToastFor(this, QStringLiteral("Не удалось открыть Telegram"), SnackTone::error);
}

void SubscriptionActionsState::refresh()
{
    if (m_busy)
        return;
    fireAndForget(runRefresh(), kTag, QStringLiteral("refresh from the page"));
}

QCoro::Task<> SubscriptionActionsState::runRefresh()
{
    // Checked here as well as in refresh(), as the flag is set only further down, inside the
    // coroutine.
    if (m_busy)
        co_return;
    tapHaptic(this);
    m_busy = true;
    Q_EMIT busyChanged();
    QPointer self(this);
    const auto toast = co_await refreshForUser(m_controller);
    if (!self)
        co_return;
    // With no toast the flag below is still cleared, so the button does not stay disabled when the
    // controller vanished.
    if (toast)
        showToastFor(this, toast->first, toast->second);
    m_busy = false;
    Q_EMIT busyChanged();
}

void SubscriptionActionsState::support()
{
    if (!m_controller)
        return;
    // Read afresh from the controller, so the choice rests on the current link and not on one
    // remembered by the page.
    const auto summary = m_controller->subscriptionSummary();
    if (!summary)
        return;
    // Without service access there are no endpoints to compare with, and the subscription counts
    // as unknown.
    const bool known = m_controller->serviceAccess()
        && isKnownSubscriptionUrl(summary->url, m_controller->serviceAccess()->endpoints());
    const SupportChoice choice = supportChoice(known, summary->supportUrl);
    // The chat is left to the view, which gets the subscription's address through the signal;
    // otherwise the chosen link opens outside.
    if (choice.chat) {
        tapHaptic(this);
        Q_EMIT supportChatRequested(summary->url);
        return;
    }
    openTelegramLink(choice.link);
}

void SubscriptionActionsState::openShareSheet(QQuickItem* context, const QString& link)
{
    QQmlEngine* engine = qmlEngine(this);
    if (!engine || !context)
        return;
    tapHaptic(this);
    const QUrl sheet(QStringLiteral("qrc:/qt/qml/Vorn/Subscription/ShareSubscriptionSheet.qml"));
    const QVariantMap properties { { QStringLiteral("link"), link } };
    // The lambda captures nothing and takes its values as parameters. Parameters are copied into
    // the coroutine frame, while captures would die with the temporary lambda at the end of this
    // statement.
    fireAndForget(
        [](QPointer<SheetPresenter> presenter, QPointer<QQuickItem> at, QUrl content,
            QVariantMap values) -> QCoro::Task<> {
            if (presenter && at)
                co_await presenter->present(at, content, std::move(values));
        }(SheetPresenter::of(*engine), context, sheet, properties),
        kTag, QStringLiteral("share sheet"));
}

ChangeLinkState::ChangeLinkState(QObject* parent)
    : QObject(parent)
{
}

QObject* ChangeLinkState::controllerObject() const { return m_controller; }

void ChangeLinkState::setControllerObject(QObject* controller)
{
    if (asController(controller) == m_controller)
        return;
    m_controller = asController(controller);
    Q_EMIT controllerChanged();
}

void ChangeLinkState::save(const QString& text)
{
    if (m_busy)
        return;
    fireAndForget(runSave(text), kTag, QStringLiteral("change link"));
}

// The text is taken by value, because the coroutine runs on after the caller's string may be gone.
QCoro::Task<> ChangeLinkState::runSave(QString text)
{
    if (m_busy || !m_controller)
        co_return;
    tapHaptic(this);
    m_busy = true;
    // The old error disappears as soon as a new attempt starts, in the same signal that shows the
    // busy state.
    m_error.clear();
    Q_EMIT changed();
    QPointer self(this);
    std::optional<QString> problem;
    try {
        problem = co_await m_controller->changeSubscriptionLink(text);
    } catch (const std::exception& error) {
        // A thrown error takes the same path as a returned problem, and its text is shown in the
        // dialog.
        problem = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    // The dialog is opened again later with the same state.
    m_busy = false;
    if (!problem) {
        // Sent before saved(), so whoever closes the dialog on saved() already finds the state
        // idle.
        Q_EMIT changed();
        Q_EMIT saved();
        co_return;
    }
    m_error = *problem;
    Q_EMIT changed();
}

// Returns the trimmed clipboard text for the view to insert. An empty clipboard leaves the shown
// error in place, since the input does not change.
QString ChangeLinkState::pasteText()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text().trimmed() : QString();
    if (!text.isEmpty())
        clearError();
    return text;
}

void ChangeLinkState::clearError()
{
    // Can be called on every edit: without an error there is no signal.
    if (m_error.isEmpty())
        return;
    m_error.clear();
    Q_EMIT changed();
}

} // namespace vorn
