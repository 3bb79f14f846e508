#pragma once

#include "look/platformcolors.h"
#include "look/themebuilder.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace vorn {

class AppController;
class Haptics;
class IconShapes;
class SharedControls;
class Theme;

// The root view's state: on start and on every settings revision (and every
// theme-mode change) it re-reads the look settings and hands them to the
// engine's look objects at once, so the whole window follows: both themes
// (kept while their signature holds), the theme mode, the interface scale,
// the icon shape, the themed badges, the TV flag and the festive layer.
// Haptics follow the controller's cached flag. Made by the root window, so
// its first build runs before the layouts are loaded.
class RootAppState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(bool festive READ festive NOTIFY built)
public:
    explicit RootAppState(QObject* parent = nullptr);
    ~RootAppState() override;

    QObject* controllerObject() const;
    void setController(QObject* controller);

    void classBegin() override { }
    void componentComplete() override;

    // One rebuild: the platform's dynamic schemes handed to buildApp.
    void build();
    void buildApp(const std::optional<ColorScheme>& lightDynamic, const std::optional<ColorScheme>& darkDynamic);
    ThemeData themeFor(Brightness brightness, const std::optional<ColorScheme>& dynamic);
    // Sets the mode (the window follows at once) and stores it.
    void setThemeMode(ThemeMode mode);
    ThemeModeNotifier* themeMode();

    // The platform's colours (none on Linux unless an accent is set).
    PlatformColors& platformColors() { return m_platform; }
    // Whether the platform asks for dark: on Linux its palette's window colour.
    static bool platformDark();

    bool festive() const { return m_festive; }
    int buildCount() const { return m_builds; }
    const ThemeBuilder* themeBuilder() const { return m_builder.get(); }

Q_SIGNALS:
    void controllerChanged();
    void built();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();

    QPointer<AppController> m_controller;
    std::unique_ptr<ThemeBuilder> m_builder;
    PlatformColors m_platform;
    QPointer<Theme> m_theme;
    QPointer<IconShapes> m_shapes;
    QPointer<SharedControls> m_controls;
    bool m_complete = false;
    bool m_festive = false;
    int m_builds = 0;
};

} // namespace vorn
