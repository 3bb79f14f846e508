#include "core/vpnservicestandin.h"

#include "measure/probecore.h"
#include "platform/clock.h"
#include "platform/fakehost.h"

#include <QPointer>
#include <QTimer>
#include <QVariantMap>

namespace vorn {

namespace {
const QString kVpnChannel = QStringLiteral("vorn/vpn");
const QString kVpnEventsChannel = QStringLiteral("vorn/vpn/events");
} // namespace

VpnServiceStandin::VpnServiceStandin(FakeHost& host, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_clock(clock)
{
    m_host.setAnswer(kVpnChannel, QStringLiteral("prepare"), QVariant(true));
    m_host.setAnswer(kVpnChannel, QStringLiteral("start"), [this](const QVariant& arguments) {
        const QVariantMap start = arguments.toMap();
        report({ { QStringLiteral("status"), QStringLiteral("running") },
            { QStringLiteral("server"), start.value(QStringLiteral("server")) },
            { QStringLiteral("check"), start.value(QStringLiteral("check")) },
            { QStringLiteral("since"), m_clock.nowMs() } });
        return QVariant(true);
    });
    m_host.setAnswer(kVpnChannel, QStringLiteral("stop"), [this](const QVariant&) {
        report({ { QStringLiteral("status"), QStringLiteral("stopping") } });
        report({ { QStringLiteral("status"), QStringLiteral("stopped") } });
        return QVariant();
    });
    m_host.setAnswer(kVpnChannel, QStringLiteral("traffic"),
        QVariant(QVariantMap { { QStringLiteral("rx"), 0 }, { QStringLiteral("tx"), 0 } }));
    m_probeCores = std::make_unique<ProbeCore>(&m_clock, nullptr);
    m_probeCores->answerHostInstances(m_host);
}

VpnServiceStandin::~VpnServiceStandin() = default;

void VpnServiceStandin::report(const QVariantMap& status)
{
    // A real service reports after the call has returned.
    QPointer<FakeHost> host(&m_host);
    QTimer::singleShot(0, this, [host, status] {
        if (host)
            host->sendEvent(kVpnEventsChannel, status);
    });
}

} // namespace vorn
