/*
 * Drives the updates card and paints its animated shapes. A manual check moves the state through
 * checking to latest, found or error, and a found release leads on to the update dialog.
 * Downloading is not a stage: it is read live from the controller and changes the text of the
 * found stage. The state survives awaits only through guards, because the card can be destroyed
 * while a check or a dialog is pending. The painters repaint and notify when a property really
 * changes.
 */
#include "updates/screens/updatescard.h"

#include "core/appcontroller.h"
#include "base/detached.h"
#include "look/haptics.h"
#include "look/shapemorph.h"
#include "platform/clock.h"
#include "store/settingsstore.h"
#include "updates/engine/updatelog.h"
#include "updates/screens/updatesheet.h"

#include <QEasingCurve>
#include <QMetaEnum>
#include <QPainter>
#include <QQmlEngine>

#include <cmath>

namespace vorn {

UpdatesSectionState::UpdatesSectionState(QObject* parent)
    : QObject(parent)
{
}

UpdatesSectionState::~UpdatesSectionState() = default;

void UpdatesSectionState::setController(AppController* controller)
{
    if (m_controller == controller)
        return;
    // Without this the old controller would go on refreshing a card that no longer shows it.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (controller) {
        m_autoCheck = controller->settings().autoUpdate();
        m_version = controller->version();
        // Version and switch are copies taken above, but download progress is read from the
        // controller on demand, so its signal is passed on to refresh the bindings.
        connect(controller, &AppController::changed, this, &UpdatesSectionState::changed);
        if (controller->latestRelease()) {
            m_stage = Stage::found;
            m_found = controller->latestRelease();
        }
    }
    Q_EMIT controllerChanged();
    Q_EMIT changed();
}

void UpdatesSectionState::setContext(QQuickItem* item)
{
    if (m_context == item)
        return;
    m_context = item;
    Q_EMIT controllerChanged();
}

QString UpdatesSectionState::stageName() const
{
    // The text is the enumerator's own name, so renaming an enumerator changes the string that QML
    // sees.
    return QString::fromLatin1(QMetaEnum::fromType<UpdateStage::Value>().valueToKey(m_stage));
}

QString UpdatesSectionState::statusText() const
{
    switch (m_stage) {
    case Stage::idle:
        return m_version.isEmpty() ? QStringLiteral("Есть ли новая версия") : QStringLiteral("Версия ") + m_version;
    case Stage::checking:
        return QStringLiteral("Ищем новую версию…");
    case Stage::latest:
        return m_version.isEmpty() ? QStringLiteral("Последняя версия")
                                   : QStringLiteral("Последняя версия · ") + m_version;
    case Stage::found: {
        const QString version = m_found ? m_found->version : QString();
        if (!downloading())
            return QStringLiteral("Вышла ") + version;
        // downloading() has already established that the controller exists and holds a progress
        // value.
        const double fraction = m_controller->updateProgress().value_or(0.0);
        // Rounds to the nearest percent, so 0.426 shows as 43%, while the sheet's progressText
        // truncates it to 42%.
        return QStringLiteral("Скачиваем %1 · %2%").arg(version).arg(qRound(fraction * 100));
    }
    case Stage::error:
        return QStringLiteral("Не удалось проверить");
    }
    return {};
}

bool UpdatesSectionState::downloading() const
{
    return m_controller && m_controller->updateProgress().has_value();
}

QVariant UpdatesSectionState::progressValue() const
{
    return m_controller ? m_controller->updateProgressValue() : QVariant();
}

QString UpdatesSectionState::autoCheckSubtitle() const
{
    return autoCheckShown() ? QStringLiteral("vorn сам предложит новую версию")
                            : QStringLiteral("Только по кнопке «Проверить»");
}

void UpdatesSectionState::check()
{
    fireAndForget(runCheck(), updateTag(), QStringLiteral("update check"));
}

// A call during a running check returns at once, and one with a release already found reopens its
// dialog instead of asking the service again.
QCoro::Task<> UpdatesSectionState::runCheck()
{
    if (m_stage == Stage::checking || !m_controller)
        co_return;
    if (m_stage == Stage::found && m_found) {
        co_await openDialog(*m_found);
        co_return;
    }
    tap();
    // Destroying the timer cancels a return to idle still pending from an earlier check.
    m_revert.reset();
    setStage(Stage::checking);

    // This object may be gone after any await below, so the guard is tested before members are
    // touched again.
    QPointer self(this);
    QPointer<AppController> controller = m_controller;
    Clock* clock = controller->clock();
    const qint64 started = clock->nowMs();
    std::optional<AppUpdate> update;
    bool failed = false;
    try {
        update = co_await controller->checkForUpdate();
    } catch (...) {
        failed = true;
    }
    // The spinner shows at least kMinimumSpinner.
    const Millis spent(clock->nowMs() - started);
    // A check that took 250 ms waits another 650 ms, and a failed one waits in the same way.
    if (self && spent < kMinimumSpinner)
        co_await clock->sleep(kMinimumSpinner - spent);
    if (!self)
        co_return;
    if (failed) {
        setStage(Stage::error);
        co_return;
    }
    if (!update) {
        tap();
        setStage(Stage::latest);
        m_revert = clock->createTimer();
        m_revert->setSingleShot(true);
        // The stage is tested again on time-out, so that only a card still showing the
        // latest-version line goes back to idle.
        connect(m_revert.get(), &ClockTimer::timeout, this, [this] {
            if (m_stage == Stage::latest)
                setStage(Stage::idle);
        });
        m_revert->start(kLatestShown);
        co_return;
    }
    confirm();
    // Stored before the stage changes, because the status text of the found stage reads the
    // version from here.
    m_found = update;
    setStage(Stage::found);
    co_await openDialog(*update);
}

// The new value is shown first and then handed to the controller, so the switch does not wait for
// the setting to be stored.
void UpdatesSectionState::toggleAutoCheck(bool value)
{
    tap();
    m_autoCheck = value;
    Q_EMIT changed();
    if (m_controller)
        m_controller->setAutoUpdate(value);
}

// The open flag stays set for as long as the awaited opener or dialog runs. With neither an opener
// nor a context and controller, it falls back at once.
QCoro::Task<> UpdatesSectionState::openDialog(AppUpdate update)
{
    QPointer self(this);
    m_sheetOpen = true; // the reveal runs forward
    Q_EMIT changed();
    if (m_openSheet)
        co_await m_openSheet(std::move(update));
    else if (m_context && m_controller)
        co_await showUpdateDialog(m_context, *m_controller, std::move(update));
    if (!self)
        co_return;
    m_sheetOpen = false; // and back
    Q_EMIT changed();
}

void UpdatesSectionState::setStage(Stage stage)
{
    m_stage = stage;
    Q_EMIT changed();
}

void UpdatesSectionState::tap()
{
    // The object's own engine is the fallback when no context item is set; without either engine
    // there is no haptic feedback.
    if (QQmlEngine* engine = m_context ? qmlEngine(m_context) : qmlEngine(this))
        Haptics::of(*engine)->hapticTap();
}

void UpdatesSectionState::confirm()
{
    if (QQmlEngine* engine = m_context ? qmlEngine(m_context) : qmlEngine(this))
        Haptics::of(*engine)->hapticConfirm();
}

double UpdateCurves::cubic(double x1, double y1, double x2, double y2, double t)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The spline starts at (0, 0), so one segment ending at (1, 1) is the whole curve. Values of t
    // outside 0..1 are clamped, so 1.2 gives the end value.
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

// The farther edge on each axis gives the farthest corner. For a size of 100 by 80 and a centre of
// (20, 20) the distances are 80 and 60, so p = 0.5 gives a radius of 50.
double revealRadius(double p, QSizeF size, QPointF centre)
{
    const double dx = std::max(centre.x(), size.width() - centre.x());
    const double dy = std::max(centre.y(), size.height() - centre.y());
    return p * std::hypot(dx, dy);
}

CircularRevealPainter::CircularRevealPainter(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void CircularRevealPainter::setProgress(double progress)
{
    // Against 0 this comparison matches only an exact 0, so even a tiny first step away from 0 is
    // repainted.
    if (qFuzzyCompare(m_progress, progress))
        return;
    m_progress = progress;
    update();
    Q_EMIT changed();
}

void CircularRevealPainter::setCentre(QPointF centre)
{
    if (m_centre == centre)
        return;
    m_centre = centre;
    update();
    Q_EMIT changed();
}

void CircularRevealPainter::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
    Q_EMIT changed();
}

void CircularRevealPainter::paint(QPainter* painter)
{
    if (m_progress <= 0)
        return;
    const double radius = revealRadius(m_progress, size(), m_centre);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_color);
    painter->drawEllipse(m_centre, radius, radius);
}

CookieSunnyItem::CookieSunnyItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void CookieSunnyItem::setPosition(double position)
{
    if (qFuzzyCompare(m_position, position))
        return;
    m_position = position;
    update();
    Q_EMIT changed();
}

void CookieSunnyItem::setRotationDegrees(double degrees)
{
    if (qFuzzyCompare(m_rotation, degrees))
        return;
    m_rotation = degrees;
    update();
    Q_EMIT changed();
}

void CookieSunnyItem::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
    Q_EMIT changed();
}

void CookieSunnyItem::paint(QPainter* painter)
{
    // Built on the first paint and shared by all items, since only position, rotation, size and
    // colour differ between them.
    static const shapes::ShapeMorph morph(
        shapes::shapePolygon(shapes::Shape::cookie9Sided), shapes::shapePolygon(shapes::Shape::sunny));
    QTransform t;
    // The last call applies to the outline first: its point (0.5, 0.5) moves to the origin, then
    // the shape is scaled, turned and moved to the item's centre. In another order it would not
    // turn about its own middle.
    t.translate(width() / 2, height() / 2);
    t.rotate(m_rotation);
    // The shorter side sets both scales, so the shape keeps its proportions in an item that is not
    // square.
    const double side = std::min(width(), height());
    t.scale(side, side);
    t.translate(-0.5, -0.5);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(shapes::pathOf(morph.outlineAt(m_position), t), m_color);
}

} // namespace vorn
