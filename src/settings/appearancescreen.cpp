#include "settings/appearancescreen.h"

#include "core/detached.h"
#include "home/locationdisplay.h"
#include "look/palettepreset.h"
#include "look/theme.h"
#include "look/themebuilder.h"
#include "platform/platformflags.h"
#include "store/settingsstore.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

const QString kAppearanceTag = QStringLiteral("Appearance");

struct FontOption {
    const char* id;
    const char* label;
};
constexpr FontOption kFonts[] = {
    { "system", "Системный" },
    { "comfortaa", "Comfortaa" },
    { "montserrat", "Montserrat" },
    { "rubik", "Rubik" },
};

} // namespace

QVariantList appearanceFonts()
{
    QVariantList list;
    for (const FontOption& option : kFonts)
        list.append(QVariantMap { { QStringLiteral("id"), QString::fromLatin1(option.id) },
            { QStringLiteral("label"), QString::fromUtf8(option.label) } });
    return list;
}

QString appearanceFontLabel(const QString& id)
{
    for (const FontOption& option : kFonts) {
        if (id == QLatin1String(option.id))
            return QString::fromUtf8(option.label);
    }
    return QString::fromUtf8(kFonts[0].label);
}

double clampedUiScale(double scale)
{
    return std::clamp(scale, kUiScaleMin, kUiScaleMax);
}

QString uiScaleLabel(double scale)
{
    return QString::number(std::lround(scale * 100)) + u'%';
}

QString columnsFitHint(bool columnsOn, int columns, double screenWidth, double textScale)
{
    if (!columnsOn)
        return {};
    const int fit = locationGridColumns(textScale, columns, screenWidth - 32);
    if (fit <= 1)
        return QStringLiteral("При таком размере интерфейса не помещаются");
    if (fit < columns)
        return QStringLiteral("При таком размере интерфейса помещаются только ") + QString::number(fit);
    return {};
}

QColor customColorStart(const QColor& initial)
{
    const QColor hsl = initial.toHsl();
    return customColorAt(std::max(0.0, double(hsl.hslHueF())) * 360.0, hsl.hslSaturationF());
}

QColor customColorAt(double hue, double saturation)
{
    return QColor::fromHslF(std::clamp(hue, 0.0, 359.0) / 360.0, std::clamp(saturation, 0.0, 1.0), 0.5);
}

AppearanceScreenState::AppearanceScreenState(QObject* parent)
    : QObject(parent)
{
}

void AppearanceScreenState::setController(AppController* controller)
{
    if (m_controller == controller)
        return;
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (controller)
        connect(controller, &AppController::changed, this, &AppearanceScreenState::changed);
    Q_EMIT changed();
}

QString AppearanceScreenState::font() const
{
    return m_controller ? m_controller->settings().font() : QStringLiteral("system");
}

double AppearanceScreenState::sliderScale() const
{
    return clampedUiScale(m_controller ? m_controller->settings().uiScale() : 1.0);
}

QString AppearanceScreenState::scaleLabel() const
{
    return uiScaleLabel(m_controller ? m_controller->settings().uiScale() : 1.0);
}

QString AppearanceScreenState::selectedPalette() const
{
    if (!m_controller || m_controller->settings().androidColors())
        return {};
    return m_controller->settings().palette();
}

QColor AppearanceScreenState::customSeed() const
{
    const std::optional<qint64> seed = m_controller ? m_controller->settings().customSeed() : std::nullopt;
    return QColor::fromRgba(QRgb(seed.value_or(qint64(kDefaultCustomSeed))));
}

bool AppearanceScreenState::androidGroups() const
{
    return PlatformFlags::isAndroid();
}

QString AppearanceScreenState::columnsHint(double screenWidth, double textScale) const
{
    if (!m_controller)
        return {};
    const SettingsStore& settings = m_controller->settings();
    return columnsFitHint(settings.locationColumnsEnabled(), settings.locationColumns(), screenWidth, textScale);
}

QVariantList AppearanceScreenState::palettes() const
{
    QVariantList list;
    for (const PalettePreset& preset : palettePresets())
        list.append(QVariantMap { { QStringLiteral("id"), preset.id }, { QStringLiteral("name"), preset.displayName },
            { QStringLiteral("festive"), preset.festive } });
    list.append(QVariantMap { { QStringLiteral("id"), kCustomPaletteId },
        { QStringLiteral("name"), QStringLiteral("Свой цвет") }, { QStringLiteral("festive"), false } });
    return list;
}

QString AppearanceScreenState::iconShape() const
{
    return m_controller ? m_controller->settings().iconShape() : QStringLiteral("circle");
}

bool AppearanceScreenState::themedIcons() const
{
    return m_controller && m_controller->settings().themedIcons();
}

bool AppearanceScreenState::amoled() const
{
    return m_controller && m_controller->settings().amoled();
}

void AppearanceScreenState::chooseIconShape(const QString& id)
{
    if (m_controller)
        fireAndForget(m_controller->changeSetting([id](SettingsStore& s) { s.setIconShape(id); }), kAppearanceTag,
            QStringLiteral("icon shape"));
}

void AppearanceScreenState::setThemedIcons(bool on)
{
    if (m_controller)
        fireAndForget(m_controller->changeSetting([on](SettingsStore& s) { s.setThemedIcons(on); }), kAppearanceTag,
            QStringLiteral("themed icons"));
}

void AppearanceScreenState::setAmoled(bool on)
{
    if (m_controller)
        fireAndForget(m_controller->changeSetting([on](SettingsStore& s) { s.setAmoled(on); }), kAppearanceTag,
            QStringLiteral("pure black"));
}

bool AppearanceScreenState::darkChosen() const
{
    const QString mode = m_controller ? m_controller->settings().themeMode() : QStringLiteral("system");
    if (mode == u"system")
        return QGuiApplication::palette().window().color().lightness() < 128; // the platform's brightness
    return mode == u"dark";
}

void AppearanceScreenState::chooseDark(bool dark)
{
    if (!m_controller)
        return;
    m_controller->settings().setThemeMode(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    if (QQmlEngine* engine = qmlEngine(this))
        Theme::of(*engine)->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
    Q_EMIT changed();
}

void AppearanceScreenState::chooseFont(const QString& id)
{
    if (m_controller)
        fireAndForget(m_controller->changeSetting([id](SettingsStore& s) { s.setFont(id); }), kAppearanceTag,
            QStringLiteral("font"));
}

void AppearanceScreenState::chooseScale(double scale)
{
    if (m_controller)
        fireAndForget(m_controller->changeSetting([scale](SettingsStore& s) { s.setUiScale(scale); }), kAppearanceTag,
            QStringLiteral("scale"));
}

void AppearanceScreenState::choosePalette(const QString& id)
{
    fireAndForget(choosePaletteNow(id), kAppearanceTag, QStringLiteral("palette"));
}

QCoro::Task<> AppearanceScreenState::choosePaletteNow(QString id)
{
    if (!m_controller)
        co_return;
    std::function<void(SettingsStore&)> setter = [id](SettingsStore& settings) {
        settings.disableAndroidColors();
        settings.setPalette(id);
    };
    co_await m_controller->changeSetting(setter);
}

void AppearanceScreenState::chooseCustomColor(const QColor& color)
{
    fireAndForget(chooseCustomColorNow(color), kAppearanceTag, QStringLiteral("custom colour"));
}

QCoro::Task<> AppearanceScreenState::chooseCustomColorNow(QColor color)
{
    if (!m_controller)
        co_return;
    const qint64 seed = qint64(color.rgba());
    std::function<void(SettingsStore&)> setter = [seed](SettingsStore& settings) {
        settings.setCustomSeed(seed);
        settings.disableAndroidColors();
        settings.setPalette(kCustomPaletteId);
    };
    co_await m_controller->changeSetting(setter);
}

} // namespace vorn
