/*
 * Feeds the look settings of the current controller to the engine's shared look objects. Setting a
 * controller and completing the QML component both lead to start, which needs a controller and an
 * engine; it gathers the look objects, connects the change signals and runs the first build. From
 * then on changed settings and theme modes go through build to buildApp, while a changed palette
 * reaches the theme through the event filter.
 */
#include "shell/rootappstate.h"

#include "core/appcontroller.h"
#include "look/haptics.h"
#include "look/iconshapes.h"
#include "look/particlefield.h"
#include "look/sharedcontrols.h"
#include "look/theme.h"
#include "store/settingsstore.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>

namespace vorn {

RootAppState::RootAppState(QObject* parent)
    : QObject(parent)
{
}

// The theme is found through the engine and can outlive this object, so the chooser is taken back
// here.
RootAppState::~RootAppState()
{
    if (m_theme)
        m_theme->setThemeModeChooser({});
}

QObject* RootAppState::controllerObject() const
{
    return m_controller;
}

void RootAppState::setController(QObject* controller)
{
    // An object of another type casts to null: the old controller is let go and start returns
    // early.
    auto* app = qobject_cast<AppController*>(controller);
    if (app == m_controller)
        return;
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = app;
    // The builder was made on the old controller's settings and goes with it. Until start makes a
    // new one, buildApp returns early and themeFor gives a default ThemeData.
    m_builder.reset();
    Q_EMIT controllerChanged();
    // Before completion the controller is only stored; componentComplete calls start later.
    if (m_complete)
        start();
}

void RootAppState::componentComplete()
{
    m_complete = true;
    start();
}

void RootAppState::start()
{
    QQmlEngine* engine = qmlEngine(this);
    if (!m_controller || !engine)
        return;
    AppController* controller = m_controller;
    m_builder = std::make_unique<ThemeBuilder>(&controller->settings(), [controller] { return controller->isTv(); });
    m_theme = Theme::of(*engine);
    m_shapes = IconShapes::of(*engine);
    m_controls = SharedControls::of(*engine);
    SharedControls::installToolTip(*engine);
    if (m_theme) {
        m_theme->setSystemDark(platformDark());
        m_theme->setThemeModeChooser([self = QPointer(this)](ThemeMode mode) {
            if (self)
                self->setThemeMode(mode);
        });
    }
    Haptics::of(*engine)->follow(controller);
    connect(controller, &AppController::settingsRevisionChanged, this, &RootAppState::build);
    connect(controller, &AppController::showPerformanceOverlayChanged, this, &RootAppState::build);
    connect(themeMode(), &ThemeModeNotifier::changed, this, &RootAppState::build);
    // start can run again for a new controller; one registration stays.
    qApp->removeEventFilter(this);
    qApp->installEventFilter(this);
    build();
}

ThemeModeNotifier* RootAppState::themeMode()
{
    return m_builder ? m_builder->initThemeMode() : nullptr;
}

void RootAppState::setThemeMode(ThemeMode mode)
{
    if (m_builder)
        m_builder->setThemeMode(mode);
}

bool RootAppState::platformDark()
{
    // Lightness runs from 0 to 255: a window of #202020 gives 32 and counts as dark, #f0f0f0 gives
    // 240 and does not.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void RootAppState::build()
{
    buildApp(m_platform.dynamicScheme(Brightness::light), m_platform.dynamicScheme(Brightness::dark));
}

ThemeData RootAppState::themeFor(Brightness brightness, const std::optional<ColorScheme>& dynamic)
{
    return m_builder ? m_builder->themeFor(brightness, dynamic) : ThemeData();
}

void RootAppState::buildApp(
    const std::optional<ColorScheme>& lightDynamic, const std::optional<ColorScheme>& darkDynamic)
{
    if (!m_builder || !m_controller)
        return;
    const SettingsStore& settings = m_controller->settings();
    ++m_builds;
    if (m_shapes) {
        m_shapes->setActiveIconShapeId(settings.iconShape());
        m_shapes->setThemedIcons(settings.themedIcons());
    }
    if (m_controls)
        m_controls->setTvMode(m_controller->isTv());
    m_festive = showsFestiveSnow(settings.palette(), settings.androidColors());
    if (m_theme) {
        const ThemeData light = themeFor(Brightness::light, lightDynamic);
        const ThemeData dark = themeFor(Brightness::dark, darkDynamic);
        m_theme->apply(light, dark, themeMode()->value(), settings.uiScale(), m_controller->isTv());
    }
    // Also the notifier of the festive property, so m_festive has to be set before it.
    Q_EMIT built();
}

bool RootAppState::eventFilter(QObject* watched, QEvent* event)
{
    // Linux has no brightness setting of its own: the desktop's palette
    // says it, and a changed palette is followed while running.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && m_theme)
        m_theme->setSystemDark(platformDark());
    return QObject::eventFilter(watched, event);
}

} // namespace vorn
