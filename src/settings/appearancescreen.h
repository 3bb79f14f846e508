#pragma once

#include "core/appcontroller.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <functional>
#include <optional>

namespace vorn {

inline constexpr double kUiScaleMin = 0.7;
inline constexpr double kUiScaleMax = 1.4;

// The fonts of the appearance screen, in order: id, label and family.
QVariantList appearanceFonts();
// The label of a stored font id; "Системный" for one not in the list.
QString appearanceFontLabel(const QString& id);
// The slider shows the stored scale within 0.7..1.4; the label does not clamp.
double clampedUiScale(double scale);
QString uiScaleLabel(double scale);
// Nothing, or why the chosen number of columns does not fit.
QString columnsFitHint(bool columnsOn, int columns, double screenWidth, double textScale);
// The custom colour sheet's start: the colour's hue and saturation at lightness 0.5.
QColor customColorStart(const QColor& initial);
QColor customColorAt(double hue, double saturation);

enum class PaletteGridLayout { phone, desktop, tv };

// Where the palette tiles sit: columns, gaps and the size of one tile. The TV
// tile has a fixed height from the space left and two lines of its name.
struct PaletteGridGeometry {
    int columns = 2;
    double spacing = 4;
    double tileWidth = 0;
    double tileHeight = 0;
    double nameHeight = 0; // the name's row on TV: two lines of the medium title style
};
PaletteGridGeometry paletteGridGeometry(
    PaletteGridLayout layout, double width, double availableHeight, double textScale = 1);

// The custom colour sheet: a hue and a saturation at lightness 0.5; the
// sliders move them and the preview follows the colour.
class CustomColorState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor initial READ initial WRITE setInitial NOTIFY changed)
    Q_PROPERTY(double hue READ hue WRITE setHue NOTIFY changed)
    Q_PROPERTY(double saturation READ saturation WRITE setSaturation NOTIFY changed)
    Q_PROPERTY(QColor color READ color NOTIFY changed)
    Q_PROPERTY(qint64 argb READ argb NOTIFY changed)
public:
    using QObject::QObject;

    QColor initial() const { return m_initial; }
    void setInitial(const QColor& initial);
    double hue() const { return m_hue; }
    void setHue(double hue);
    double saturation() const { return m_saturation; }
    void setSaturation(double saturation);
    QColor color() const { return customColorAt(m_hue, m_saturation); }
    qint64 argb() const { return qint64(color().rgba()); }

Q_SIGNALS:
    void changed();

private:
    QColor m_initial;
    double m_hue = 0;
    double m_saturation = 0;
};

// The rules of "Внешний вид": what each control shows of the stored settings
// and the one changeSetting each choice makes.
class AppearanceScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(vorn::AppController* controller READ controller WRITE setController NOTIFY changed)
    Q_PROPERTY(QString font READ font NOTIFY changed)
    Q_PROPERTY(QString fontLabel READ fontLabel NOTIFY changed)
    Q_PROPERTY(double sliderScale READ sliderScale NOTIFY changed)
    Q_PROPERTY(QString scaleLabel READ scaleLabel NOTIFY changed)
    Q_PROPERTY(QString selectedPalette READ selectedPalette NOTIFY changed)
    Q_PROPERTY(QColor customSeed READ customSeed NOTIFY changed)
    Q_PROPERTY(bool androidGroups READ androidGroups CONSTANT)
    Q_PROPERTY(QVariantList fonts READ fonts CONSTANT)
    Q_PROPERTY(QVariantList palettes READ palettes CONSTANT)
    Q_PROPERTY(QString iconShape READ iconShape NOTIFY changed)
    Q_PROPERTY(bool themedIcons READ themedIcons NOTIFY changed)
    Q_PROPERTY(bool amoled READ amoled NOTIFY changed)
    Q_PROPERTY(bool darkChosen READ darkChosen NOTIFY changed)
    Q_PROPERTY(bool showTraffic READ showTraffic NOTIFY changed)
    Q_PROPERTY(bool showTime READ showTime NOTIFY changed)
    Q_PROPERTY(bool waveByPing READ waveByPing NOTIFY changed)
    Q_PROPERTY(bool columnsOn READ columnsOn NOTIFY changed)
    Q_PROPERTY(int locationColumns READ locationColumns NOTIFY changed)
    Q_PROPERTY(bool haptics READ haptics NOTIFY changed)
public:
    explicit AppearanceScreenState(QObject* parent = nullptr);
    void classBegin() override { }
    void componentComplete() override;

    AppController* controller() const { return m_controller; }
    void setController(AppController* controller);

    QString font() const;
    QString fontLabel() const { return appearanceFontLabel(font()); }
    double sliderScale() const;
    QString scaleLabel() const;
    // The selected tile's palette id; empty while the device colours are on.
    QString selectedPalette() const;
    QColor customSeed() const;
    // The home-screen and list groups exist only on Android.
    bool androidGroups() const;
    Q_INVOKABLE QString columnsHint(double screenWidth, double textScale = 1) const;
    // The fonts with their families, each registered on first use.
    QVariantList fonts() const;
    // The fifteen presets in order, then the custom colour: id, name, festive.
    QVariantList palettes() const;
    QString iconShape() const;
    bool themedIcons() const;
    bool amoled() const;
    Q_INVOKABLE void chooseIconShape(const QString& id);
    Q_INVOKABLE void setThemedIcons(bool on);
    Q_INVOKABLE void setAmoled(bool on);
    // The home-screen and list switches of Android, by setting.
    bool showTraffic() const;
    bool showTime() const;
    bool waveByPing() const;
    bool columnsOn() const;
    int locationColumns() const;
    bool haptics() const;
    Q_INVOKABLE void setShowTraffic(bool on);
    Q_INVOKABLE void setShowTime(bool on);
    Q_INVOKABLE void setWaveByPing(bool on);
    Q_INVOKABLE void setColumnsOn(bool on);
    Q_INVOKABLE void chooseColumns(int columns);
    Q_INVOKABLE void setHaptics(bool on);
    // The palette grid for a layout ("phone", "desktop", "tv") as QML reads it.
    Q_INVOKABLE static QVariantMap paletteGrid(
        const QString& layout, double width, double availableHeight, double textScale = 1);
    // The chooser's value: the stored mode, or the platform's brightness for "system".
    bool darkChosen() const;
    // Light or dark for the whole application at once; never back to "system".
    Q_INVOKABLE void chooseDark(bool dark);

    Q_INVOKABLE void chooseFont(const QString& id);
    Q_INVOKABLE void chooseScale(double scale);
    Q_INVOKABLE void choosePalette(const QString& id);
    // The custom colour sheet answered with an ARGB value.
    Q_INVOKABLE void chooseCustomColor(const QColor& color);
    // Asks for a colour in the custom colour sheet over the screen item and
    // stores it; closing the sheet otherwise changes nothing.
    Q_INVOKABLE void pickCustomColor(QQuickItem* context);
    QCoro::Task<> pickCustomColorOver(QQuickItem* context);
    QCoro::Task<> choosePaletteNow(QString id);
    QCoro::Task<> chooseCustomColorNow(QColor color);

Q_SIGNALS:
    void changed();

private:
    void change(std::function<void(SettingsStore&)> setter, const char* what);

    QPointer<AppController> m_controller;
};

} // namespace vorn
