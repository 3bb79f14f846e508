#pragma once

#include "core/appcontroller.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <optional>

namespace vorn {

inline constexpr double kUiScaleMin = 0.7;
inline constexpr double kUiScaleMax = 1.4;

// The fonts of the appearance screen, in order: id and label.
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

// The rules of "Внешний вид": what each control shows of the stored settings
// and the one changeSetting each choice makes.
class AppearanceScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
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
public:
    explicit AppearanceScreenState(QObject* parent = nullptr);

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
    QVariantList fonts() const { return appearanceFonts(); }
    // The fifteen presets in order, then the custom colour: id, name, festive.
    QVariantList palettes() const;
    QString iconShape() const;
    bool themedIcons() const;
    bool amoled() const;
    Q_INVOKABLE void chooseIconShape(const QString& id);
    Q_INVOKABLE void setThemedIcons(bool on);
    Q_INVOKABLE void setAmoled(bool on);
    // The chooser's value: the stored mode, or the platform's brightness for "system".
    bool darkChosen() const;
    // Light or dark for the whole application at once; never back to "system".
    Q_INVOKABLE void chooseDark(bool dark);

    Q_INVOKABLE void chooseFont(const QString& id);
    Q_INVOKABLE void chooseScale(double scale);
    Q_INVOKABLE void choosePalette(const QString& id);
    // The custom colour sheet answered with an ARGB value.
    Q_INVOKABLE void chooseCustomColor(const QColor& color);
    QCoro::Task<> choosePaletteNow(QString id);
    QCoro::Task<> chooseCustomColorNow(QColor color);

Q_SIGNALS:
    void changed();

private:
    QPointer<AppController> m_controller;
};

} // namespace vorn
