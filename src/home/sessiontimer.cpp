/*
 * Turns a connection's start time into running text. The elapsed time is worked out afresh from
 * the controller's clock at each tick, not counted up, so late or lost ticks cause no drift. A new
 * controller or a foreground change leads to sync, which stops or starts the timer. Ticks and a
 * new start time lead to rebuild, which signals only when the text differs.
 */
#include "home/sessiontimer.h"

#include "core/appcontroller.h"
#include "platform/clock.h"

namespace vorn {

QString sessionTimerText(std::optional<std::chrono::milliseconds> elapsed)
{
    if (!elapsed)
        return QStringLiteral(" ");
    // A start time ahead of this clock counts as just started.
    const qint64 seconds = std::max<qint64>(std::chrono::duration_cast<std::chrono::seconds>(*elapsed).count(), 0);
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    // 3725 s gives 01:02:05. Two digits are a minimum, so 100 hours show as 100:00:00.
    return two(seconds / 3600) + QLatin1Char(':') + two(seconds / 60 % 60) + QLatin1Char(':') + two(seconds % 60);
}

SessionTimerState::SessionTimerState(QObject* parent)
    : QObject(parent)
{
}

SessionTimerState::~SessionTimerState() = default;

void SessionTimerState::setController(AppController* controller)
{
    if (m_controller == controller)
        return;
    QObject::disconnect(m_foregroundListener);
    // The old timer came from the previous controller's clock; dropping it makes sync create one
    // from the new clock.
    m_timer.reset();
    m_controller = controller;
    if (m_controller) {
        m_foregroundListener
            = connect(m_controller->lifecycle(), &AppLifecycle::foregroundChanged, this, &SessionTimerState::sync);
    }
    Q_EMIT controllerChanged();
    sync();
}

void SessionTimerState::setConnectedAt(const QDateTime& at)
{
    if (m_connectedAt == at)
        return;
    m_connectedAt = at;
    Q_EMIT connectedAtChanged();
    rebuild();
}

bool SessionTimerState::isTicking() const
{
    return m_timer && m_timer->isActive();
}

void SessionTimerState::sync()
{
    if (m_timer)
        m_timer->stop();
    if (!m_controller || !m_controller->lifecycle()->foreground())
        return;
    // Refresh before the first tick, or a return to the foreground would show the old time for
    // another second.
    rebuild();
    if (!m_timer) {
        m_timer = m_controller->clock()->createTimer();
        connect(m_timer.get(), &ClockTimer::timeout, this, &SessionTimerState::rebuild);
    }
    m_timer->start(kTick);
}

void SessionTimerState::rebuild()
{
    std::optional<std::chrono::milliseconds> elapsed;
    if (m_connectedAt.isValid() && m_controller)
        elapsed = std::chrono::milliseconds(m_controller->clock()->nowMs() - m_connectedAt.toMSecsSinceEpoch());
    const QString text = sessionTimerText(elapsed);
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

} // namespace vorn
