#pragma once

#include "core/appcontroller.h"
#include "home/controllerlisteners.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace vorn {

// The tunnel's state as the desktop pane shows it, in index order.
enum class ConnectionPhase { connected, connecting, disconnecting, error, disconnected };

ConnectionPhase connectionPhaseOf(VpnStatus status);
QString connectionPhaseName(ConnectionPhase phase);
QString connectionPhaseText(ConnectionPhase phase);

// Where the pane's backdrop levels go for a phase, and how fast.
struct PhaseTargets {
    double glow;
    double busy;
    double level;
};
PhaseTargets phaseTargets(ConnectionPhase phase);

// The status, start time, selection and mode the pane was drawn with.
QString statusPaneSignature(const AppController& controller);

// The right pane of the desktop home page. It redraws only when its
// signature changes, so the frequent notifications of a ping run pass it by.
class DesktopStatusPaneState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorn::AppController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QString phase READ phaseName NOTIFY redrawn)
    Q_PROPERTY(QString phaseText READ phaseText NOTIFY redrawn)
    Q_PROPERTY(bool connected READ connected NOTIFY redrawn)
    Q_PROPERTY(bool busy READ busy NOTIFY redrawn)
    Q_PROPERTY(bool failed READ failed NOTIFY redrawn)
    // Why the last connect failed; empty outside the error phase.
    Q_PROPERTY(QString failureText READ failureText NOTIFY redrawn)
    // The tunnel status the pane showed; the power button hands it on.
    Q_PROPERTY(QString shownStatus READ shownStatus NOTIFY redrawn)
    // Invalid outside the connected phase.
    Q_PROPERTY(QDateTime timerStart READ timerStart NOTIFY redrawn)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY redrawn)
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY redrawn)
    Q_PROPERTY(QString selectedDisplayName READ selectedDisplayName NOTIFY redrawn)
    Q_PROPERTY(QString selectedCountry READ selectedCountry NOTIFY redrawn)
    Q_PROPERTY(bool tunMode READ tunMode NOTIFY redrawn)
    Q_PROPERTY(int redraws READ redraws NOTIFY redrawn)
    Q_PROPERTY(double glowTarget READ glowTarget NOTIFY targetsChanged)
    Q_PROPERTY(double busyTarget READ busyTarget NOTIFY targetsChanged)
    Q_PROPERTY(double levelTarget READ levelTarget NOTIFY targetsChanged)
    Q_PROPERTY(int glowDuration READ glowDuration CONSTANT)
    Q_PROPERTY(int busyDuration READ busyDuration CONSTANT)
    Q_PROPERTY(int levelDuration READ levelDuration CONSTANT)
public:
    static constexpr std::chrono::milliseconds kGlowDuration { 1600 };
    static constexpr std::chrono::milliseconds kBusyDuration { 900 };
    static constexpr std::chrono::milliseconds kLevelDuration { 1600 };
    static constexpr double kInitialGlow = 0.13;

    explicit DesktopStatusPaneState(QObject* parent = nullptr);
    ~DesktopStatusPaneState() override;

    AppController* controller() const { return m_controller; }
    void setController(AppController* controller);

    ConnectionPhase phase() const { return m_phase; }
    QString phaseName() const { return connectionPhaseName(m_phase); }
    QString phaseText() const { return connectionPhaseText(m_phase); }
    bool connected() const { return m_phase == ConnectionPhase::connected; }
    bool busy() const { return m_phase == ConnectionPhase::connecting || m_phase == ConnectionPhase::disconnecting; }
    bool failed() const { return m_phase == ConnectionPhase::error; }
    QString failureText() const { return m_failureText; }
    QString shownStatus() const { return vpnStatusName(m_status); }
    QDateTime timerStart() const { return m_timerStart; }
    bool hasSelection() const { return !m_selectedName.isEmpty(); }
    QString selectedName() const { return m_selectedName; }
    QString selectedDisplayName() const { return m_selectedDisplayName; }
    QString selectedCountry() const { return m_selectedCountry; }
    bool tunMode() const { return m_tunMode; }
    int redraws() const { return m_redraws; }
    QString signature() const { return m_signature; }

    double glowTarget() const { return m_targets.glow; }
    double busyTarget() const { return m_targets.busy; }
    double levelTarget() const { return m_targets.level; }
    int glowDuration() const { return int(kGlowDuration.count()); }
    int busyDuration() const { return int(kBusyDuration.count()); }
    int levelDuration() const { return int(kLevelDuration.count()); }

    // The mode toggle's choice.
    Q_INVOKABLE void setDesktopMode(bool tun);
    // Until a home page hands the tap on, the pane toggles the tunnel itself.
    Q_INVOKABLE void togglePower();

Q_SIGNALS:
    void controllerChanged();
    void redrawn();
    void targetsChanged();

private:
    void rebuildIfChanged();
    void redraw();
    void animatePhase(ConnectionPhase phase);

    QPointer<AppController> m_controller;
    ControllerListeners m_listeners;
    QString m_signature;
    int m_redraws = 0;
    ConnectionPhase m_phase = ConnectionPhase::disconnected;
    std::optional<ConnectionPhase> m_lastPhase;
    PhaseTargets m_targets { kInitialGlow, 0, 0 };
    VpnStatus m_status = VpnStatus::stopped;
    QString m_failureText;
    QDateTime m_timerStart;
    QString m_selectedName;
    QString m_selectedDisplayName;
    QString m_selectedCountry;
    bool m_tunMode = false;
};

} // namespace vorn
