/*
 * Declares the object behind the speed-test screen and the helpers it measures with. QML reads the
 * properties, all refreshed by the one changed() signal, and calls toggle(), which either launches
 * runTest() or calls stop(). A test takes a core from startSpeedTestCore() when there is a
 * location, then passes through the phases and fills the optional results one by one. An empty
 * optional therefore means "not measured in this test", which is different from 0.
 */
#pragma once

#include "config/location.h"
#include "base/helperclient.h"
#include "measure/engine/speedtestnet.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class AppController;
class LatencyProbe;

// Mbit/s on the dial's square-root scale: 1000 Mbit/s at the end.
double speedGaugeFraction(double mbps);
// "—" for none; one decimal below 100, none from 100 up.
QString formatMbps(const std::optional<double>& mbps);
double megabitsPerSecond(qint64 bytes, std::chrono::microseconds duration);

class SpeedTestScreenState;

// A probe core started for a speed test.
struct ProbeCoreInstance {
    // Running cores have handles from 1 up; 0 stands for none.
    int handle = 0;
    // The core's local port with its user name and password.
    ProbeProxy proxy;
};

// Starts a probe core of the location and waits until its proxy listens;
// throws CoreConfigError, or ProbeError("Ядро для замера не запустилось").
QCoro::Task<ProbeCoreInstance> startSpeedTestCore(LatencyProbe& probes, Location location);

// One speed test after another for the speed-test screen: the phases, the
// values the screen shows, and the record of each completed test.
class SpeedTestScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorn::AppController* controller READ controller WRITE setController NOTIFY changed)
    Q_PROPERTY(QString locationName READ locationName WRITE setLocationName NOTIFY changed)
    Q_PROPERTY(QString phase READ phaseName NOTIFY changed)
    Q_PROPERTY(bool inProgress READ inProgress NOTIFY changed)
    Q_PROPERTY(double gauge READ gauge NOTIFY changed)
    Q_PROPERTY(double dialTarget READ dialTarget NOTIFY changed)
    Q_PROPERTY(QVariant ping READ pingValue NOTIFY changed)
    Q_PROPERTY(QVariant jitter READ jitterValue NOTIFY changed)
    Q_PROPERTY(QVariant down READ downValue NOTIFY changed)
    Q_PROPERTY(QVariant up READ upValue NOTIFY changed)
    Q_PROPERTY(QString serverLabel READ serverLabel NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(QVariantList pingSamples READ pingSampleList NOTIFY changed)
    Q_PROPERTY(QVariantList downloadSamples READ downloadSampleList NOTIFY changed)
    Q_PROPERTY(QVariantList uploadSamples READ uploadSampleList NOTIFY changed)
    Q_PROPERTY(QString phaseLabel READ phaseLabel NOTIFY changed)
    Q_PROPERTY(QString gaugeText READ gaugeText NOTIFY changed)
    Q_PROPERTY(QString unitText READ unitText NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    Q_PROPERTY(QString noteText READ noteText NOTIFY changed)
    Q_PROPERTY(QString pillText READ pillText NOTIFY changed)
    Q_PROPERTY(bool hasLocation READ hasLocation NOTIFY changed)
    Q_PROPERTY(QString pingText READ pingText NOTIFY changed)
    Q_PROPERTY(QString pingUnit READ pingUnit NOTIFY changed)
    Q_PROPERTY(QString downText READ downText NOTIFY changed)
    Q_PROPERTY(QString upText READ upText NOTIFY changed)
    Q_PROPERTY(QObject* historyStore READ historyStore NOTIFY changed)
public:
    // A test passes through these in the order given. Stopping or failing leads from any of the
    // three middle phases back to idle, and a new test can start from idle or done.
    enum class Phase { idle, ping, download, upload, done };

    explicit SpeedTestScreenState(QObject* parent = nullptr);
    ~SpeedTestScreenState() override;

    AppController* controller() const { return m_controller; }
    void setController(AppController* controller);
    QString locationName() const { return m_locationName; }
    void setLocationName(const QString& name);

    // Where to measure and how long; tests point them at local peers.
    SpeedTestOrigins& origins() { return m_origins; }
    // Set both before a test starts, since runTest() reads them at several points along its way.
    SpeedTestLimits& limits() { return m_limits; }
    // The error toast and the haptics; the screen's engine's by default.
    void setToast(std::function<void(const QString&)> toast) { m_toast = std::move(toast); }
    // confirm is true at the start and at the successful end of a test, false when it is stopped.
    void setHaptics(std::function<void(bool confirm)> haptics) { m_haptics = std::move(haptics); }

    Phase phase() const { return m_phase; }
    QString phaseName() const;
    // A new active phase has to be added here too, or toggle() would start a second test instead
    // of stopping the first.
    bool inProgress() const { return m_phase == Phase::ping || m_phase == Phase::download || m_phase == Phase::upload; }
    double gauge() const { return m_gauge; }
    // During the ping phase the gauge holds milliseconds, which have no place on a scale of
    // Mbit/s, so the needle stays at 0.
    double dialTarget() const { return m_phase == Phase::ping ? 0 : m_gauge; }
    std::optional<double> ping() const { return m_ping; }
    std::optional<double> jitter() const { return m_jitter; }
    std::optional<double> down() const { return m_down; }
    std::optional<double> up() const { return m_up; }
    // The Value variants are for QML, where an invalid QVariant arrives as undefined and can be
    // told from a measured 0.
    QVariant pingValue() const { return m_ping ? QVariant(*m_ping) : QVariant(); }
    QVariant jitterValue() const { return m_jitter ? QVariant(*m_jitter) : QVariant(); }
    QVariant downValue() const { return m_down ? QVariant(*m_down) : QVariant(); }
    QVariant upValue() const { return m_up ? QVariant(*m_up) : QVariant(); }
    QString serverLabel() const { return m_serverLabel.value_or(QString()); }
    bool searching() const { return m_searching; }
    // Rises by one at each start and each stop.
    int generation() const { return m_generation; }
    const QList<double>& pingSamples() const { return m_pingSamples; }
    const QList<double>& downloadSamples() const { return m_downloadSamples; }
    const QList<double>& uploadSamples() const { return m_uploadSamples; }
    QVariantList pingSampleList() const;
    QVariantList downloadSampleList() const;
    QVariantList uploadSampleList() const;
    // Null until a test has got as far as creating its run. The object stays owned here and is
    // replaced by a later test, so don't keep the pointer.
    ProbeRun* probeRun() const { return m_probeRun.get(); }
    // Empty for a test of the plain connection, and as soon as the core has been handed over for
    // stopping.
    const std::optional<ProbeCoreInstance>& probe() const { return m_probe; }

    // The screen's location, else the selected one; none measures the
    // plain connection.
    std::optional<Location> location() const;
    // Does the whole lookup on each read.
    bool hasLocation() const { return location().has_value(); }

    QString phaseLabel() const;
    QString gaugeText() const;
    QString unitText() const;
    QString buttonText() const;
    QString noteText() const;
    QString pillText() const;
    QString pingText() const;
    QString pingUnit() const;
    QString downText() const { return formatMbps(m_down); }
    QString upText() const { return formatMbps(m_up); }
    QObject* historyStore() const;
    // A plain double is always a value, so the dash for a missing one can't come from here.
    Q_INVOKABLE QString mbpsText(double mbps) const { return formatMbps(mbps); }

    // Starts a test when none runs, else stops it.
    Q_INVOKABLE void toggle();
    // The test itself; toggle() runs it without waiting.
    QCoro::Task<> runTest();
    // Doesn't look at the phase itself: a call while idle still gives the haptic tap and raises
    // the generation.
    void stop();

    static QString phaseLabelFor(Phase phase, bool searching);

    // Resolves to the average rate in Mbit/s. The deadline is in the clock's milliseconds, and
    // nothing here interrupts the workers when it passes: startWorkers has to watch it and return.
    // samples gets one value per tick and must stay valid until the phase ends.
    QCoro::Task<double> measureThroughput(Phase phase, Millis duration, QList<double>* samples,
        std::function<QCoro::Task<>(qint64 deadline, OnBytes onBytes)> startWorkers);

Q_SIGNALS:
    void changed();

private:
    // Does nothing but log when the generation is no longer the present one.
    void fail(const std::exception& error, const std::optional<Location>& location, int generation);
    QCoro::Task<> release(int generation);
    void toast(const QString& text);
    void haptic(bool confirm);
    Clock* clock() const;

    // Not owned; it turns null when the controller is destroyed, so check it again after each
    // wait.
    QPointer<AppController> m_controller;
    QString m_locationName;
    SpeedTestOrigins m_origins;
    SpeedTestLimits m_limits;
    std::function<void(const QString&)> m_toast;
    std::function<void(bool)> m_haptics;

    Phase m_phase = Phase::idle;
    // Milliseconds in the ping phase, Mbit/s in the transfer phases and when done.
    double m_gauge = 0;
    std::optional<double> m_ping;
    std::optional<double> m_jitter;
    std::optional<double> m_down;
    std::optional<double> m_up;
    std::optional<QString> m_serverLabel;
    bool m_searching = false;
    int m_generation = 0;
    // The three lists are cleared at the next start, not at the end, so the charts remain visible
    // after a test.
    QList<double> m_pingSamples;
    QList<double> m_downloadSamples;
    QList<double> m_uploadSamples;
    std::unique_ptr<ProbeRun, LaterDeleter> m_probeRun;
    // Whoever stops the core copies the handle and resets this first, so that no one else stops it
    // a second time.
    std::optional<ProbeCoreInstance> m_probe;
};

} // namespace vorn
