/*
 * Declares two QML-facing readouts of tunnel traffic, each fed by a poller that it creates for its
 * controller. Setting the controller or a switch re-evaluates whether to poll, and the answers
 * update the figures behind three ready-made texts that share one change signal. The strip is told
 * by its owner whether it runs, while the panel reads that from the connection.
 */
#pragma once

#include "core/vpnconnection.h"

#include "core/appcontroller.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vorn {

class TrafficPoller;

// The phone home's strip: rates between consecutive answers and the bytes
// moved since the strip's first answer after its last synchronisation.
class TrafficStripState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorn::AppController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(QString downText READ downText NOTIFY valuesChanged)
    Q_PROPERTY(QString upText READ upText NOTIFY valuesChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY valuesChanged)
public:
    explicit TrafficStripState(QObject* parent = nullptr);
    ~TrafficStripState() override;

    AppController* controller() const { return m_controller; }
    void setController(AppController* controller);
    bool running() const { return m_running; }
    void setRunning(bool running);
    // Null while no controller is set. setController() deletes the old poller, so the pointer must
    // not be kept across a change of controller.
    TrafficPoller* poller() const { return m_poller; }

    // Empty until the second answer after a sync, which downText() shows as a dash.
    std::optional<qint64> downRate() const { return m_downRate; }
    std::optional<qint64> upRate() const { return m_upRate; }
    // Zero after the first answer, since that answer is its own baseline.
    std::optional<qint64> bytesMoved() const { return m_bytes; }
    QString downText() const;
    QString upText() const;
    QString totalText() const;

Q_SIGNALS:
    void controllerChanged();
    void runningChanged();
    void valuesChanged();

private:
    void sync();
    void apply(TrafficTotals sample);

    QPointer<AppController> m_controller;
    // Kept so that setController() can cut the link to the old controller's lifecycle.
    QMetaObject::Connection m_foregroundListener;
    TrafficPoller* m_poller = nullptr;
    bool m_running = false;
    // Set by the first answer after a sync and unchanged until the next one, as the moved bytes
    // are counted from it.
    std::optional<TrafficTotals> m_baseline;
    std::optional<TrafficTotals> m_previous;
    std::optional<qint64> m_downRate;
    std::optional<qint64> m_upRate;
    std::optional<qint64> m_bytes;
};

// The desktop pane's panel: the tunnel's own totals, and rates from the
// second answer after a start or a pause on.
class TrafficPanelState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorn::AppController* controller READ controller WRITE setController NOTIFY controllerChanged)
    // Whether the main window is shown; the shell binds it.
    Q_PROPERTY(bool windowVisible READ windowVisible WRITE setWindowVisible NOTIFY windowVisibleChanged)
    Q_PROPERTY(bool running READ running NOTIFY valuesChanged)
    Q_PROPERTY(QString downText READ downText NOTIFY valuesChanged)
    Q_PROPERTY(QString upText READ upText NOTIFY valuesChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY valuesChanged)
public:
    explicit TrafficPanelState(QObject* parent = nullptr);
    ~TrafficPanelState() override;

    AppController* controller() const { return m_controller; }
    void setController(AppController* controller);
    bool windowVisible() const { return m_windowVisible; }
    void setWindowVisible(bool visible);
    TrafficPoller* poller() const { return m_poller; }

    bool running() const;
    qint64 downRate() const { return m_downRate; }
    qint64 upRate() const { return m_upRate; }
    qint64 sessionBytes() const { return m_sessionBytes; }
    QString downText() const;
    QString upText() const;
    QString totalText() const;

Q_SIGNALS:
    void controllerChanged();
    void windowVisibleChanged();
    void valuesChanged();

private:
    // Unlike the strip's sync(), this keeps the figures while the tunnel runs, so it can be called
    // at every connection change.
    void syncPolling();
    void apply(TrafficTotals totals);

    QPointer<AppController> m_controller;
    QList<QMetaObject::Connection> m_listeners;
    TrafficPoller* m_poller = nullptr;
    bool m_windowVisible = true;
    // Base for the next rate; reset when polling stops.
    std::optional<TrafficTotals> m_lastTotals;
    // Plain zeros, not empty values: the texts go by running(), so a running tunnel shows a zero
    // rate before its first answers, not a dash.
    qint64 m_downRate = 0;
    qint64 m_upRate = 0;
    qint64 m_sessionBytes = 0;
};

} // namespace vorn
