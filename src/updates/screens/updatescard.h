#pragma once

#include "core/appcontroller.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class ClockTimer;

using namespace std::chrono_literals;

// The stages of the updates card, in this order.
class UpdateStage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("an enumeration")
public:
    enum Value { idle, checking, latest, found, error };
    Q_ENUM(Value)
};

// The state of the updates card: the stage of the last check, its status
// line, the manual check with its minimum spinner time, the return to idle
// after "Последняя версия", and the automatic-check switch.
class UpdatesSectionState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorn::AppController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY controllerChanged)
    Q_PROPERTY(int stage READ stageValue NOTIFY changed)
    // The stage by name ("idle", "checking", ...): QML reads no lower-case enum values.
    Q_PROPERTY(QString stageName READ stageName NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool downloading READ downloading NOTIFY changed)
    Q_PROPERTY(QVariant progress READ progressValue NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool autoCheck READ autoCheckShown NOTIFY changed)
    Q_PROPERTY(bool autoCheckRead READ autoCheckRead NOTIFY changed)
    Q_PROPERTY(QString autoCheckSubtitle READ autoCheckSubtitle NOTIFY changed)
    Q_PROPERTY(bool sheetOpen READ sheetOpen NOTIFY changed)
public:
    using Stage = UpdateStage::Value;
    static constexpr std::chrono::milliseconds kMinimumSpinner = 900ms;
    static constexpr std::chrono::milliseconds kLatestShown = 4s;

    explicit UpdatesSectionState(QObject* parent = nullptr);
    ~UpdatesSectionState() override;

    AppController* controller() const { return m_controller; }
    // The card's start: reads the switch and the version and takes a release
    // the controller already holds.
    void setController(AppController* controller);
    QQuickItem* context() const { return m_context; }
    void setContext(QQuickItem* item);

    Stage stage() const { return m_stage; }
    int stageValue() const { return int(m_stage); }
    QString stageName() const;
    const std::optional<AppUpdate>& found() const { return m_found; }
    QString statusText() const;
    bool downloading() const;
    QVariant progressValue() const;
    // A download runs or the check does: the button gives way to a gap.
    bool busy() const { return m_stage == Stage::checking || downloading(); }
    std::optional<bool> autoCheck() const { return m_autoCheck; }
    bool autoCheckShown() const { return m_autoCheck.value_or(true); }
    bool autoCheckRead() const { return m_autoCheck.has_value(); }
    QString autoCheckSubtitle() const;
    bool sheetOpen() const { return m_sheetOpen; }

    Q_INVOKABLE void check();
    QCoro::Task<> runCheck();
    Q_INVOKABLE void toggleAutoCheck(bool value);
    QCoro::Task<> openDialog(AppUpdate update);

    // Replaces the update sheet (tests).
    void setSheetOpener(std::function<QCoro::Task<>(AppUpdate)> opener) { m_openSheet = std::move(opener); }

Q_SIGNALS:
    void controllerChanged();
    void changed();

private:
    void setStage(Stage stage);
    void tap();
    void confirm();

    QPointer<AppController> m_controller;
    QPointer<QQuickItem> m_context;
    Stage m_stage = Stage::idle;
    std::optional<AppUpdate> m_found;
    std::optional<bool> m_autoCheck;
    QString m_version;
    std::unique_ptr<ClockTimer> m_revert;
    bool m_sheetOpen = false;
    std::function<QCoro::Task<>(AppUpdate)> m_openSheet;
};

// The cubic curves of the card and the sheet, for painters driven by a
// plain 0..1 value.
class UpdateCurves : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    static double cubic(double x1, double y1, double x2, double y2, double t);
    // cubic(0.2, 0.0, 0.0, 1.0)
    Q_INVOKABLE static double standard(double t) { return cubic(0.2, 0.0, 0.0, 1.0, t); }
    // cubic(0.645, 0.045, 0.355, 1.0)
    Q_INVOKABLE static double reveal(double t) { return cubic(0.645, 0.045, 0.355, 1.0, t); }
    // cubic(0.05, 0.7, 0.1, 1.0)
    Q_INVOKABLE static double badge(double t) { return cubic(0.05, 0.7, 0.1, 1.0, t); }
};

// The reveal's radius: p of the way from the centre to the farthest corner.
double revealRadius(double p, QSizeF size, QPointF centre);

// Fills a circle of the reveal's radius from the badge's centre; nothing
// at p = 0.
class CircularRevealPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY changed)
    Q_PROPERTY(QPointF centre READ centre WRITE setCentre NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
public:
    explicit CircularRevealPainter(QQuickItem* parent = nullptr);
    double progress() const { return m_progress; }
    void setProgress(double progress);
    QPointF centre() const { return m_centre; }
    void setCentre(QPointF centre);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

private:
    double m_progress = 0;
    QPointF m_centre { 36, 36 };
    QColor m_color = Qt::transparent;
};

// The badge's shape: the Cookie9Sided-to-Sunny morph at a position, turned
// by a rotation in degrees.
class CookieSunnyItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double position READ position WRITE setPosition NOTIFY changed)
    Q_PROPERTY(double rotationDegrees READ rotationDegrees WRITE setRotationDegrees NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
public:
    explicit CookieSunnyItem(QQuickItem* parent = nullptr);
    double position() const { return m_position; }
    void setPosition(double position);
    double rotationDegrees() const { return m_rotation; }
    void setRotationDegrees(double degrees);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

private:
    double m_position = 0;
    double m_rotation = 0;
    QColor m_color = Qt::black;
};

} // namespace vorn
