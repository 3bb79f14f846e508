#pragma once

#include "core/appcontroller.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>

namespace vorn {

class ClockTimer;

// Hours:minutes:seconds, each at least two digits; a single space (which
// keeps the line's height) when there is no start time.
QString sessionTimerText(std::optional<std::chrono::milliseconds> elapsed);

// The running connection's read-out; ticks once a second, only while the
// application is in the foreground.
class SessionTimerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorn::AppController* controller READ controller WRITE setController NOTIFY controllerChanged)
    // An invalid time is none: the caller passes none without a running connection.
    Q_PROPERTY(QDateTime connectedAt READ connectedAt WRITE setConnectedAt NOTIFY connectedAtChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
public:
    static constexpr std::chrono::seconds kTick { 1 };

    explicit SessionTimerState(QObject* parent = nullptr);
    ~SessionTimerState() override;

    AppController* controller() const { return m_controller; }
    void setController(AppController* controller);
    QDateTime connectedAt() const { return m_connectedAt; }
    void setConnectedAt(const QDateTime& at);
    QString text() const { return m_text; }
    bool isTicking() const;

Q_SIGNALS:
    void controllerChanged();
    void connectedAtChanged();
    void textChanged();

private:
    void sync();
    void rebuild();

    QPointer<AppController> m_controller;
    QMetaObject::Connection m_foregroundListener;
    std::unique_ptr<ClockTimer> m_timer;
    QDateTime m_connectedAt;
    QString m_text = QStringLiteral(" ");
};

} // namespace vorn
