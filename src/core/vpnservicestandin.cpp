/*
 * Answers the VPN method channel of a fake host and sends status maps back as events on a second
 * channel. The constructor installs the answers; each looks at m_core when it is called, so
 * runCore can switch the behaviour later. Without a core, a start is reported as running straight
 * away, while with one it goes through startCore, which waits for the core and then reports
 * running or an error. Every status passes through report, which posts it from the event loop.
 */
#include "core/vpnservicestandin.h"

#include "config/localendpoint.h"
#include "base/detached.h"
#include "core/phonecorerun.h"
#include "measure/engine/probecore.h"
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
        if (m_core) {
            // The call answers true before the core is up; a failed start arrives later as an
            // error event, not as the call's result.
            fireAndForget(startCore(start), QStringLiteral("VPN"), QStringLiteral("stand-in core start"));
            return QVariant(true);
        }
        report({ { QStringLiteral("status"), QStringLiteral("running") },
            { QStringLiteral("server"), start.value(QStringLiteral("server")) },
            { QStringLiteral("check"), start.value(QStringLiteral("check")) },
            { QStringLiteral("since"), m_clock.nowMs() } });
        return QVariant(true);
    });
    m_host.setAnswer(kVpnChannel, QStringLiteral("stop"), [this](const QVariant&) {
        // The core object is kept after a stop, so later traffic and coreLog calls still go to it.
        if (m_core)
            m_core->stop();
        report({ { QStringLiteral("status"), QStringLiteral("stopping") } });
        report({ { QStringLiteral("status"), QStringLiteral("stopped") } });
        return QVariant();
    });
    m_host.setAnswer(kVpnChannel, QStringLiteral("traffic"), [this](const QVariant&) {
        // Without a core the totals are 0 and 0, while a core that has no totals gives a null
        // answer, so the two cases stay distinct.
        const auto totals = m_core ? m_core->trafficTotals() : std::make_optional(std::pair<qint64, qint64> { 0, 0 });
        if (!totals)
            return QVariant();
        return QVariant(QVariantMap { { QStringLiteral("rx"), totals->first }, { QStringLiteral("tx"), totals->second } });
    });
    // The core journal of the phone path: what the stand-in core printed.
    m_host.setAnswer(kVpnChannel, QStringLiteral("coreLog"),
        [this](const QVariant&) { return QVariant(m_core ? m_core->output() : QString()); });
    m_probeCores = std::make_unique<ProbeCore>(&m_clock, nullptr);
    m_probeCores->answerHostInstances(m_host);
}

VpnServiceStandin::~VpnServiceStandin() = default;

void VpnServiceStandin::runCore(const QString& resourcesDir, const QString& recordFile)
{
    m_core = std::make_unique<PhoneCoreRun>(&m_clock, resourcesDir, recordFile);
    connect(m_core.get(), &PhoneCoreRun::exited, this, [this](const QString& reason) {
        report({ { QStringLiteral("status"), QStringLiteral("error") }, { QStringLiteral("error"), reason } });
    });
}

QCoro::Task<> VpnServiceStandin::startCore(QVariantMap start)
{
    QPointer self(this);
    // The core is started with the port of the check endpoint, so an unparsable one ends the start
    // before the core is touched.
    const auto check = LocalEndpoint::parse(std::optional<QString>(start.value(QStringLiteral("check")).toString()));
    if (!check) {
        report({ { QStringLiteral("status"), QStringLiteral("error") },
            { QStringLiteral("error"), QStringLiteral("нет проверочного входа") } });
        co_return;
    }
    const std::optional<QString> failure
        = co_await m_core->start(start.value(QStringLiteral("config")).toString(), quint16(check->port()));
    // The object may be destroyed during the wait, and everything below uses its members.
    if (!self)
        co_return;
    if (failure) {
        report({ { QStringLiteral("status"), QStringLiteral("error") }, { QStringLiteral("error"), *failure } });
        co_return;
    }
    // The clock is read after the wait, so the time the core took to start is not counted.
    report({ { QStringLiteral("status"), QStringLiteral("running") },
        { QStringLiteral("server"), start.value(QStringLiteral("server")) },
        { QStringLiteral("check"), start.value(QStringLiteral("check")) },
        { QStringLiteral("since"), m_clock.nowMs() } });
}

void VpnServiceStandin::report(const QVariantMap& status)
{
    // A real service reports after the call has returned.
    QPointer<FakeHost> host(&m_host);
    // The timer's context drops the event if this object goes first; the guarded pointer covers
    // the host going first.
    QTimer::singleShot(0, this, [host, status] {
        if (host)
            host->sendEvent(kVpnEventsChannel, status);
    });
}

} // namespace vorn
