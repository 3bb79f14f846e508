#pragma once

#include "look/themedata.h"

#include <QMap>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class SettingsStore;

enum class ThemeMode { system, light, dark };

ThemeMode themeModeFromName(const QString& name);
QString themeModeName(ThemeMode mode);

QString fontFamilyForId(const QString& fontId);
TvFocusButtonStyle tvFocusButtonStyle(const ColorScheme& scheme);

// The platform's dynamic colours with the error roles turned toward primary.
ColorScheme harmonizeDynamicScheme(const ColorScheme& scheme);

ThemeData buildThemeData(Brightness brightness, bool amoledDark, const std::optional<ColorScheme>& scheme,
    std::optional<qint64> customSeed, const QString& fontId, bool desktop, const QString& paletteId, bool tv);

// The theme mode as a value that listeners follow.
class ThemeModeNotifier : public QObject {
    Q_OBJECT
public:
    explicit ThemeModeNotifier(ThemeMode mode, QObject* parent = nullptr)
        : QObject(parent)
        , m_value(mode)
    {
    }
    ThemeMode value() const { return m_value; }
    void setValue(ThemeMode mode);

Q_SIGNALS:
    void changed();

private:
    ThemeMode m_value;
};

// The root view's themes: one per brightness, kept under the signature of everything that feeds it.
class ThemeBuilder {
public:
    ThemeBuilder(SettingsStore* settings, std::function<bool()> isTv);
    ~ThemeBuilder();

    ThemeData themeFor(Brightness brightness, const std::optional<ColorScheme>& dynamic);
    QString signature(const std::optional<ColorScheme>& dynamic) const;
    int buildCount() const { return m_builds; }

    ThemeModeNotifier* initThemeMode();
    void setThemeMode(ThemeMode mode);

private:
    struct Entry {
        QString signature;
        ThemeData theme;
    };
    SettingsStore* m_settings;
    std::function<bool()> m_isTv;
    QMap<Brightness, Entry> m_cache;
    std::unique_ptr<ThemeModeNotifier> m_mode;
    int m_builds = 0;
};

} // namespace vorn
