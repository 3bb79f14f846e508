/*
 * Feeds the appearance page: it reads what the controls show from the controller's settings store
 * and sends choices back to it. Getters fall back to a default while no controller is set, and one
 * changed signal, raised by the controller, the theme or the object itself, makes bindings read
 * their values again. The plain choices pass through change(), which starts
 * AppController::changeSetting() without waiting; palette and custom colour have coroutines of
 * their own, and light or dark goes through Theme first. The free functions do the arithmetic for
 * scale, columns, colour and tile sizes.
 */
#include "settings/appearancescreen.h"

#include "base/detached.h"
#include "look/locationdisplay.h"
#include "look/palettepreset.h"
#include "look/sheetpresenter.h"
#include "look/theme.h"
#include "look/themebuilder.h"
#include "look/themefonts.h"
#include "platform/platformflags.h"
#include "store/settingsstore.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

const QString kAppearanceTag = QStringLiteral("Appearance");
const QUrl kCustomColorSheet(QStringLiteral("qrc:/qt/qml/Vorn/Settings/CustomColorDialog.qml"));

struct FontOption {
    const char* id;
    const char* label;
};
// The first entry is also the answer of appearanceFontLabel() for an unknown id, so "system" has
// to stay first. Labels are read as UTF-8 for the Cyrillic one, while ids are compared as Latin-1.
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
            { QStringLiteral("label"), QString::fromUtf8(option.label) },
            { QStringLiteral("family"), fontFamilyForId(QString::fromLatin1(option.id)) } });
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
    // Rounded, not cut: 1.15 * 100 is 114.99999999999999 in a double and would otherwise read
    // 114%. A stored 1.6 reads 160% here while sliderScale() stops at 1.4.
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
    // QColor reports hue -1 for a colour without one, such as grey; raising it to 0 keeps the hue
    // in range, and the zero saturation keeps the result grey.
    return customColorAt(std::max(0.0, double(hsl.hslHueF())) * 360.0, hsl.hslSaturationF());
}

QColor customColorAt(double hue, double saturation)
{
    // Hue stops at 359 because 360 is the same red as 0, so the two ends of the range stay
    // different colours.
    return QColor::fromHslF(std::clamp(hue, 0.0, 359.0) / 360.0, std::clamp(saturation, 0.0, 1.0), 0.5);
}

PaletteGridGeometry paletteGridGeometry(
    PaletteGridLayout layout, double width, double availableHeight, double textScale)
{
    PaletteGridGeometry grid;
    width = std::max(0.0, width);
    if (layout == PaletteGridLayout::phone) {
        grid.columns = 2;
        grid.spacing = 4;
    } else {
        // The fewest columns that keep each at most this wide.
        const double k = std::max(1.0, textScale);
        // The TV limit grows with the text but does not shrink below 240: at text scale 0.8 it is
        // still 240, at 1.5 it is 360.
        const double maxWidth = layout == PaletteGridLayout::tv ? 240 * k : 170;
        grid.spacing = layout == PaletteGridLayout::tv ? 12 : 4;
        // Adding one spacing to both sides of the division makes up for the gap the last column
        // does not have. On desktop, 700 wide gives 704 / 174 = 4.05, so 5 columns of 136.8. At
        // 692 four columns of 170 fit exactly, and the 1e-9 keeps a rounding error from making
        // that 5.
        grid.columns = std::max(1, int(std::ceil((width + grid.spacing) / (maxWidth + grid.spacing) - 1e-9)));
    }
    grid.tileWidth = std::max(0.0, (width - grid.spacing * (grid.columns - 1)) / grid.columns);
    if (layout == PaletteGridLayout::tv) {
        // Two lines of the medium title style: 16 px, line height 1.5.
        grid.nameHeight = 2 * 16 * textScale * 1.5;
        const double t = grid.nameHeight;
        // The name row is 48 at text scale 1, which bounds the tile to 120..254: with 200
        // available it is 184 high, with 100 it stays at 120 and exceeds the space.
        grid.tileHeight = std::max(72 + t, std::min(t + 206, availableHeight - 16));
    } else {
        grid.tileHeight = grid.tileWidth / 0.62;
    }
    return grid;
}

// The colour is brought to lightness 0.5 first, so hue and saturation are those color() will show,
// while initial() keeps the colour as given. The signal is emitted even for an equal value.
void CustomColorState::setInitial(const QColor& initial)
{
    m_initial = initial;
    const QColor start = customColorStart(initial);
    m_hue = std::max(0.0, double(start.hslHueF())) * 360.0;
    m_saturation = start.hslSaturationF();
    Q_EMIT changed();
}

void CustomColorState::setHue(double hue)
{
    // Clamped before the comparison, so moving further past an end that is already reached emits
    // nothing.
    hue = std::clamp(hue, 0.0, 359.0);
    if (hue == m_hue)
        return;
    m_hue = hue;
    Q_EMIT changed();
}

void CustomColorState::setSaturation(double saturation)
{
    saturation = std::clamp(saturation, 0.0, 1.0);
    if (saturation == m_saturation)
        return;
    m_saturation = saturation;
    Q_EMIT changed();
}

AppearanceScreenState::AppearanceScreenState(QObject* parent)
    : QObject(parent)
{
}

// The connection waits for this call because qmlEngine() gives null in the constructor, before QML
// has attached the object to its engine. An object without an engine is left unconnected.
void AppearanceScreenState::componentComplete()
{
    // In the system mode the chooser follows the theme's brightness.
    if (QQmlEngine* engine = qmlEngine(this))
        connect(Theme::of(*engine), &Theme::changed, this, &AppearanceScreenState::changed);
}

void AppearanceScreenState::setController(AppController* controller)
{
    if (m_controller == controller)
        return;
    // Without this the old controller would go on raising changed here after it was replaced.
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
    // Held as qint64 because an opaque ARGB value does not fit a signed 32-bit int: 0xFF000000 is
    // 4278190080.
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

QVariantList AppearanceScreenState::fonts() const
{
    const QVariantList list = appearanceFonts();
    // Each card draws its sample in its own family: the files are added now.
    for (const QVariant& font : list)
        ensureFontFamily(font.toMap().value(QStringLiteral("family")).toString());
    return list;
}

QVariantList AppearanceScreenState::palettes() const
{
    QVariantList list;
    for (const PalettePreset& preset : palettePresets())
        list.append(QVariantMap { { QStringLiteral("id"), preset.id }, { QStringLiteral("name"), preset.displayName },
            { QStringLiteral("festive"), preset.festive } });
    // This entry carries the id that chooseCustomColorNow() stores, which lets selectedPalette()
    // match the tile.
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

// The setter may run after the caller has returned, so the lambdas passed in hold copies of their
// values and not references. Without a controller the choice is dropped.
void AppearanceScreenState::change(std::function<void(SettingsStore&)> setter, const char* what)
{
    if (m_controller)
        fireAndForget(m_controller->changeSetting(std::move(setter)), kAppearanceTag, QString::fromLatin1(what));
}

void AppearanceScreenState::chooseIconShape(const QString& id)
{
    change([id](SettingsStore& s) { s.setIconShape(id); }, "icon shape");
}

void AppearanceScreenState::setThemedIcons(bool on)
{
    change([on](SettingsStore& s) { s.setThemedIcons(on); }, "themed icons");
}

void AppearanceScreenState::setAmoled(bool on)
{
    change([on](SettingsStore& s) { s.setAmoled(on); }, "pure black");
}

bool AppearanceScreenState::showTraffic() const
{
    return m_controller && m_controller->settings().showTraffic();
}

bool AppearanceScreenState::showTime() const
{
    return m_controller && m_controller->settings().showTime();
}

bool AppearanceScreenState::waveByPing() const
{
    return m_controller && m_controller->settings().waveByPing();
}

bool AppearanceScreenState::columnsOn() const
{
    return m_controller && m_controller->settings().locationColumnsEnabled();
}

int AppearanceScreenState::locationColumns() const
{
    return m_controller ? m_controller->settings().locationColumns() : 2;
}

bool AppearanceScreenState::haptics() const
{
    return m_controller && m_controller->settings().haptics();
}

void AppearanceScreenState::setShowTraffic(bool on)
{
    change([on](SettingsStore& s) { s.setShowTraffic(on); }, "show traffic");
}

void AppearanceScreenState::setShowTime(bool on)
{
    change([on](SettingsStore& s) { s.setShowTime(on); }, "show time");
}

void AppearanceScreenState::setWaveByPing(bool on)
{
    change([on](SettingsStore& s) { s.setWaveByPing(on); }, "wave by ping");
}

void AppearanceScreenState::setColumnsOn(bool on)
{
    change([on](SettingsStore& s) { s.setLocationColumnsEnabled(on); }, "location columns");
}

void AppearanceScreenState::chooseColumns(int columns)
{
    change([columns](SettingsStore& s) { s.setLocationColumns(columns); }, "column count");
}

void AppearanceScreenState::setHaptics(bool on)
{
    change([on](SettingsStore& s) { s.setHaptics(on); }, "haptics");
}

QVariantMap AppearanceScreenState::paletteGrid(
    const QString& layout, double width, double availableHeight, double textScale)
{
    // A layout name other than "tv" and "desktop" falls to the phone grid: two columns whatever
    // the width.
    const PaletteGridLayout kind = layout == u"tv" ? PaletteGridLayout::tv
        : layout == u"desktop"                     ? PaletteGridLayout::desktop
                                                   : PaletteGridLayout::phone;
    const PaletteGridGeometry grid = paletteGridGeometry(kind, width, availableHeight, textScale);
    return { { QStringLiteral("columns"), grid.columns }, { QStringLiteral("spacing"), grid.spacing },
        { QStringLiteral("tileWidth"), grid.tileWidth }, { QStringLiteral("tileHeight"), grid.tileHeight },
        { QStringLiteral("nameHeight"), grid.nameHeight } };
}

bool AppearanceScreenState::darkChosen() const
{
    // A stored mode other than "system" decides alone, and one that is not "dark" counts as light.
    // For "system" the engine's theme is asked; without an engine the window colour decides, where
    // lightness runs from 0 to 255 and below 128 is dark.
    const QString mode = m_controller ? m_controller->settings().themeMode() : QStringLiteral("system");
    if (mode != u"system")
        return mode == u"dark";
    // The platform's brightness, as the application's theme follows it.
    if (QQmlEngine* engine = qmlEngine(this))
        return Theme::of(*engine)->dark();
    return QGuiApplication::palette().window().color().lightness() < 128;
}

void AppearanceScreenState::chooseDark(bool dark)
{
    if (!m_controller)
        return;
    const ThemeMode mode = dark ? ThemeMode::dark : ThemeMode::light;
    Theme* theme = nullptr;
    if (QQmlEngine* engine = qmlEngine(this))
        theme = Theme::of(*engine);
    // The root view stores the mode and rebuilds; without one only the store takes it.
    if (theme)
        theme->chooseThemeMode(mode);
    // Stored before changed is emitted, since bindings that answer the signal call darkChosen(),
    // which reads the mode from the store.
    m_controller->settings().setThemeMode(themeModeName(mode));
    Q_EMIT changed();
}

void AppearanceScreenState::chooseFont(const QString& id)
{
    change([id](SettingsStore& s) { s.setFont(id); }, "font");
}

void AppearanceScreenState::chooseScale(double scale)
{
    change([scale](SettingsStore& s) { s.setUiScale(scale); }, "scale");
}

void AppearanceScreenState::choosePalette(const QString& id)
{
    fireAndForget(choosePaletteNow(id), kAppearanceTag, QStringLiteral("palette"));
}

QCoro::Task<> AppearanceScreenState::choosePaletteNow(QString id)
{
    if (!m_controller)
        co_return;
    // Both steps go in one setter. If the device colours stayed on, selectedPalette() would be
    // empty and the new palette would not be marked.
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

void AppearanceScreenState::pickCustomColor(QQuickItem* context)
{
    fireAndForget(pickCustomColorOver(context), kAppearanceTag, QStringLiteral("custom colour sheet"));
}

QCoro::Task<> AppearanceScreenState::pickCustomColorOver(QQuickItem* context)
{
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (!engine)
        co_return;
    // The sheet can stay open for long, and the state object or the screen item may be gone when
    // it answers. Both are watched through QPointer and checked before this object is used again.
    QPointer<AppearanceScreenState> guard(this);
    QPointer<QQuickItem> screen(context);
    const QVariantMap properties { { QStringLiteral("initial"), customSeed() } };
    const std::optional<QVariant> chosen
        = co_await SheetPresenter::of(*engine)->present(context, kCustomColorSheet, properties);
    if (!guard || !screen || !chosen || !chosen->canConvert<qint64>())
        co_return;
    co_await guard->chooseCustomColorNow(QColor::fromRgba(QRgb(chosen->toLongLong())));
}

QCoro::Task<> AppearanceScreenState::chooseCustomColorNow(QColor color)
{
    if (!m_controller)
        co_return;
    // The value of rgba() is unsigned, so opaque red becomes the positive 4294901760, which
    // customSeed() turns back into the same colour.
    const qint64 seed = qint64(color.rgba());
    // Seed, device colours and palette id change in one setter, so the custom palette is not
    // selected with the previous seed in between.
    std::function<void(SettingsStore&)> setter = [seed](SettingsStore& settings) {
        settings.setCustomSeed(seed);
        settings.disableAndroidColors();
        settings.setPalette(kCustomPaletteId);
    };
    co_await m_controller->changeSetting(setter);
}

} // namespace vorn
