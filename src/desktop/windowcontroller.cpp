/*
 * Ties the application's window to its settings and menu-bar icon. QtWindowControl translates
 * QWindow events into signals; WindowController turns those signals, tray clicks and host calls
 * into showing, hiding, saving the frame or quitting. setUp comes first, as it supplies the
 * settings, window and icon that the other methods check for null. Signal handlers start the
 * coroutines detached, so hideToTray and quit check through a QPointer after an await that the
 * controller still exists. Once m_quitting is set, it stays set until exit.
 */
#include "desktop/windowcontroller.h"

#include "store/applog.h"
#include "base/detached.h"
#include "store/settingsstore.h"
#include "platform/channels.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

#include <nlohmann/json.hpp>

namespace vorn {

namespace {

const QString kTag = QStringLiteral("Window");

// A number member; none when absent, a type error when not a number.
std::optional<double> number(const nlohmann::ordered_json& object, const char* key)
{
    // A stored null counts as absent. For a string or another type get() throws, which
    // restoreFrame catches and logs.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return it->get<double>();
}

} // namespace

QtWindowControl::QtWindowControl(QWindow* window, QObject* parent)
    : WindowControl(parent)
    , m_window(window)
{
    m_wasMaximized = window->windowStates().testFlag(Qt::WindowMaximized);
    window->installEventFilter(this);
    connect(window, &QWindow::activeChanged, this, [this] {
        // activeChanged also fires when the window loses focus; just gaining it is reported.
        if (m_window && m_window->isActive())
            Q_EMIT focused();
    });
}

bool QtWindowControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Close:
            if (m_preventClose) {
                // The close is both ignored and consumed, so the window stays open and onClose
                // decides between hiding and quitting.
                event->ignore();
                Q_EMIT closeRequested();
                return true;
            }
            break;
        case QEvent::Move:
            Q_EMIT moved();
            break;
        case QEvent::Resize:
            Q_EMIT resized();
            break;
        case QEvent::WindowStateChange: {
            const bool maximized = m_window->windowStates().testFlag(Qt::WindowMaximized);
            // Minimizing changes the state too; the signal goes out when the maximized flag itself
            // differs.
            if (maximized != m_wasMaximized) {
                m_wasMaximized = maximized;
                Q_EMIT maximizedChanged(maximized);
            }
            break;
        }
        default:
            break;
        }
    }
    return WindowControl::eventFilter(watched, event);
}

void QtWindowControl::setMinimumSize(QSizeF size)
{
    m_window->setMinimumSize(size.toSize());
}
QRectF QtWindowControl::frame() const
{
    // geometry() leaves out the window decorations and setGeometry() takes the same rectangle, so
    // a saved frame does not drift by their size with each restart.
    return QRectF(m_window->geometry());
}
void QtWindowControl::setFrame(QRectF frame)
{
    m_window->setGeometry(frame.toRect());
}
void QtWindowControl::setSize(QSizeF size)
{
    m_window->resize(size.toSize());
}
bool QtWindowControl::isMaximized() const
{
    return m_window->windowStates().testFlag(Qt::WindowMaximized);
}
bool QtWindowControl::isVisible() const
{
    return m_window->isVisible();
}
bool QtWindowControl::isMinimized() const
{
    return m_window->windowStates().testFlag(Qt::WindowMinimized);
}
void QtWindowControl::maximize()
{
    m_window->showMaximized();
}
void QtWindowControl::unmaximize()
{
    m_window->showNormal();
}
void QtWindowControl::hide()
{
    m_window->hide();
}

void QtWindowControl::show()
{
    // Clearing the one flag keeps the others, so a window minimized while maximized comes back
    // maximized; showNormal() would lose that.
    if (isMinimized())
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void QtWindowControl::focus()
{
    m_window->requestActivate();
}
void QtWindowControl::startDrag()
{
    m_window->startSystemMove();
}

WindowController::WindowController(Clock* clock, PlatformHost* host, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_host(host)
    , m_frameSaveTimer(clock->createTimer())
    , m_exit([](int code) { QCoreApplication::exit(code); })
{
    m_frameSaveTimer->setSingleShot(true);
    connect(m_frameSaveTimer.get(), &ClockTimer::timeout, this,
        [this] { fireAndForget(saveFrame(), kTag, QStringLiteral("save the window frame")); });
}

WindowController::~WindowController() = default;

QCoro::Task<> WindowController::setUp(
    SettingsStore* settings, WindowControl* window, MenuBarIcon* icon, bool launchedByLoginAgent)
{
    m_settings = settings;
    m_window = window;
    connect(window, &WindowControl::closeRequested, this, &WindowController::onClose);
    connect(window, &WindowControl::focused, this, [this] { setVisible(true); });
    connect(window, &WindowControl::maximizedChanged, this, &WindowController::scheduleSaveFrame);
    connect(window, &WindowControl::resized, this, &WindowController::scheduleSaveFrame);
    connect(window, &WindowControl::moved, this, &WindowController::scheduleSaveFrame);
    window->setPreventClose(true);
    window->setMinimumSize(QSizeF(kMinWidth, kMinHeight));
    co_await restoreFrame();
    // The frame is restored before this, so a window that starts hidden already has its place when
    // the tray menu shows it later.
    if (launchedByLoginAgent && settings->autostartInTray() && icon && icon->available()) {
        setVisible(false);
        window->hide();
    }
    // The channel holds on to this handler, so it carries a QPointer; a call after the controller
    // is gone is answered with an empty value.
    m_host->methodChannel(kLifecycleChannel)
        ->setMethodCallHandler(
            [self = QPointer(this)](const QString& method, const QVariant& arguments) -> QCoro::Task<QVariant> {
                if (self)
                    co_await self->onLifecycleCall(method, arguments);
                co_return QVariant();
            });

    m_icon = icon;
    if (!icon)
        co_return;
    connect(icon, &MenuBarIcon::pressed, this, [this](Qt::MouseButton button) {
        if (button == Qt::LeftButton && m_icon)
            m_icon->popUpMenu();
    });
    connect(icon, &MenuBarIcon::itemClicked, this, &WindowController::onTrayMenuItem);
    try {
        m_trayIconOn = false;
        icon->setIcon(kIconOff);
        icon->setToolTip(QStringLiteral("vorn"));
        icon->setMenu(buildTrayMenu(std::nullopt));
    } catch (const std::exception& e) {
        AppLog::warning(kTag, QStringLiteral("menu bar icon failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> WindowController::restoreFrame()
{
    if (!m_settings || !m_window)
        co_return;
    try {
        // Parsed here, not through the store's lenient reader, so that text
        // that is no JSON is reported like a member of the wrong type.
        const auto text = m_settings->windowBoundsText();
        if (!text)
            co_return;
        const auto bounds = std::optional(nlohmann::ordered_json::parse(text->toStdString()));
        if (!bounds->is_object())
            co_return;
        const auto w = number(*bounds, "w");
        const auto h = number(*bounds, "h");
        // Both sizes are required and must reach the minimum; otherwise the window keeps its
        // present size and place, and a stored maximized flag is not applied either.
        if (!w || !h || *w < kMinWidth || *h < kMinHeight)
            co_return;
        const auto x = number(*bounds, "x");
        const auto y = number(*bounds, "y");
        // A window on a screen left of the main one has a negative x, such as -1440, and is
        // restored there. At -10000 or below, or with a coordinate missing, the position is
        // dropped and the size alone applied.
        if (x && y && *x > -10000 && *y > -10000)
            m_window->setFrame(QRectF(*x, *y, *w, *h));
        else
            m_window->setSize(QSizeF(*w, *h));
        const auto maximized = bounds->find("maximized");
        // Comes after the frame, so that unmaximizing has the normal frame to go back to.
        if (maximized != bounds->end() && maximized->is_boolean() && maximized->get<bool>())
            m_window->maximize();
    } catch (const std::exception& e) {
        AppLog::warning(kTag, QStringLiteral("could not restore the window frame: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> WindowController::saveFrame()
{
    if (!m_settings || !m_window)
        co_return;
    try {
        nlohmann::ordered_json bounds;
        // While maximized, the geometry is the enlarged one, so the stored normal frame is kept
        // and just the flag is changed. With 100, 80, 1000, 700 stored, saving gives the same four
        // numbers and maximized true.
        if (m_window->isMaximized()) {
            const auto stored = m_settings->windowBounds();
            bounds = stored && stored->is_object() ? *stored : nlohmann::ordered_json::object();
            bounds["maximized"] = true;
        } else {
            const QRectF frame = m_window->frame();
            bounds = { { "x", double(frame.x()) }, { "y", double(frame.y()) }, { "w", double(frame.width()) },
                { "h", double(frame.height()) }, { "maximized", false } };
        }
        m_settings->setWindowBounds(bounds);
    } catch (const std::exception&) {
        // The previous frame stays stored.
    }
}

// Restarts the wait on each call, so a drag that sends a hundred moves in quick succession leads
// to one save, kFrameSaveDelay after the last of them.
void WindowController::scheduleSaveFrame()
{
    m_frameSaveTimer->stop();
    m_frameSaveTimer->start(kFrameSaveDelay);
}

// hideToTray and quit call this before they save at once; a timer left running would save a second
// time later.
void WindowController::cancelFrameSave()
{
    m_frameSaveTimer->stop();
}

void WindowController::onClose()
{
    // quit() may still be waiting for onQuit; a further close must not hide the window meanwhile.
    if (m_quitting)
        return;
    // Without a menu-bar icon nothing could show the window again.
    const bool hide = (m_settings ? m_settings->minimizeToTray() : true) && trayAvailable();
    if (hide)
        fireAndForget(hideToTray(), kTag, QStringLiteral("hide to the menu bar"));
    else
        fireAndForget(quit(), kTag, QStringLiteral("quit"));
}

bool WindowController::trayAvailable() const
{
    return m_icon && m_icon->available();
}

QCoro::Task<> WindowController::hideToTray()
{
    QPointer self(this);
    cancelFrameSave();
    co_await saveFrame();
    if (!self)
        co_return;
    setVisible(false);
    if (m_window)
        m_window->hide();
}

QCoro::Task<> WindowController::showWindow()
{
    setVisible(true);
    if (m_window) {
        m_window->show();
        m_window->focus();
    }
    co_return;
}

// A minimized window counts as not shown, so toggling restores it instead of hiding it.
QCoro::Task<> WindowController::toggleWindow()
{
    // Without a menu-bar icon a hidden window could not come back.
    if (m_window && m_window->isVisible() && !m_window->isMinimized() && trayAvailable())
        co_await hideToTray();
    else
        co_await showWindow();
}

QCoro::Task<> WindowController::quit()
{
    if (m_quitting)
        co_return;
    // Set before the first await, so a second quit request or a close that arrives meanwhile
    // returns at once.
    m_quitting = true;
    QPointer self(this);
    if (onQuit) {
        try {
            co_await onQuit();
        } catch (const std::exception&) {
            // Quitting goes on whatever the tunnel said.
        }
        if (!self)
            co_return;
    }
    cancelFrameSave();
    co_await saveFrame();
    if (!self)
        co_return;
    try {
        if (m_icon)
            m_icon->remove();
    } catch (const std::exception&) {
    }
    if (m_window) {
        m_window->hide();
        // Lifted so that a close sent during application exit is no longer swallowed by the event
        // filter.
        m_window->setPreventClose(false);
    }
    m_exit(0);
}

QCoro::Task<QVariant> WindowController::onLifecycleCall(const QString& method, const QVariant&)
{
    // Runs detached, so the host gets its answer without waiting for the whole shutdown.
    if (method == QStringLiteral("quitRequested"))
        fireAndForget(quit(), kTag, QStringLiteral("quit"));
    co_return QVariant();
}

QCoro::Task<> WindowController::updateTray(TrayMenuState state)
{
    const QString signature = traySignature(state);
    if (signature == m_traySignature)
        co_return;
    m_traySignature = signature;
    try {
        // The icon depends on connected alone, so setTrayIcon does its own comparison and a new
        // status text does not reload it. When it throws, setMenu is not reached.
        co_await setTrayIcon(state.connected);
        if (m_icon)
            m_icon->setMenu(buildTrayMenu(state));
    } catch (const std::exception&) {
        // The previous icon and menu stay.
    }
}

QCoro::Task<> WindowController::setTrayIcon(bool on)
{
    if (m_trayIconOn == on)
        co_return;
    m_trayIconOn = on;
    if (m_icon)
        m_icon->setIcon(on ? kIconOn : kIconOff);
}

void WindowController::onTrayMenuItem(const QString& key)
{
    if (key.isEmpty())
        return;
    if (key == QStringLiteral("toggle")) {
        if (onToggle)
            onToggle();
    } else if (key.startsWith(QStringLiteral("location:"))) {
        // The prefix location: has nine characters, so location:berlin passes on berlin.
        if (onSelectLocation)
            onSelectLocation(key.mid(9));
    } else if (key == QStringLiteral("show")) {
        fireAndForget(showWindow(), kTag, QStringLiteral("show the window"));
    } else if (key == QStringLiteral("quit")) {
        fireAndForget(quit(), kTag, QStringLiteral("quit"));
    }
}

void WindowController::setVisible(bool visible)
{
    // Focus is reported on each activation; this check keeps visibleChanged to real changes.
    if (m_visible == visible)
        return;
    m_visible = visible;
    Q_EMIT visibleChanged();
}

} // namespace vorn
