#pragma once

#include <QObject>
#include <QVariantMap>

#include <memory>

namespace vorn {

class Clock;
class FakeHost;
class ProbeCore;

// The host's VPN service for the phone code path on Linux, where there is
// none: it grants the permission, reports each start as running and each
// stop as stopped, and counts no traffic. It carries nothing, so the tunnel
// health check shows that no traffic passes.
class VpnServiceStandin : public QObject {
    Q_OBJECT
public:
    VpnServiceStandin(FakeHost& host, Clock& clock, QObject* parent = nullptr);
    ~VpnServiceStandin() override;

    // The host's probe cores: each startInstance runs one as a process.
    ProbeCore& probeCores() { return *m_probeCores; }

private:
    void report(const QVariantMap& status);

    FakeHost& m_host;
    Clock& m_clock;
    std::unique_ptr<ProbeCore> m_probeCores;
};

} // namespace vorn
