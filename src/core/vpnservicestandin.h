#pragma once

#include <QObject>
#include <QVariantMap>

#include <qcorotask.h>

#include <memory>

namespace vorn {

class Clock;
class FakeHost;
class PhoneCoreRun;
class ProbeCore;

// The host's VPN service for the phone code path on Linux, where there is
// none: it grants the permission, reports each start as running and each
// stop as stopped, and counts no traffic. It carries nothing, so the tunnel
// health check shows that no traffic passes, unless runCore is called: then
// each start runs the stand-in core on the service configuration, which
// carries the check inbound's traffic and counts it.
class VpnServiceStandin : public QObject {
    Q_OBJECT
public:
    VpnServiceStandin(FakeHost& host, Clock& clock, QObject* parent = nullptr);
    ~VpnServiceStandin() override;

    // The host's probe cores: each startInstance runs one as a process.
    ProbeCore& probeCores() { return *m_probeCores; }

    // Runs the core executable `vorn` of that folder on every start from now
    // on, recording the running one in recordFile (when given).
    void runCore(const QString& resourcesDir, const QString& recordFile = {});
    PhoneCoreRun* coreRun() const { return m_core.get(); }

private:
    void report(const QVariantMap& status);
    QCoro::Task<> startCore(QVariantMap start);

    FakeHost& m_host;
    Clock& m_clock;
    std::unique_ptr<ProbeCore> m_probeCores;
    std::unique_ptr<PhoneCoreRun> m_core;
};

} // namespace vorn
