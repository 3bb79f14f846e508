#pragma once

#include "config/location.h"
#include "measure/engine/probehttp.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class ClockTimer;
class LatencyProbe;

enum class ServiceVerdict { works, blocked, unreachable };

struct ServiceResponse {
    int status = 0;
    QString finalUrl;
    QString body; // read only with a body pattern
    int ms = 0;
};

struct ServiceResult {
    ServiceVerdict verdict = ServiceVerdict::unreachable;
    std::optional<int> ms;
    std::optional<QString> reason;
};

using VerdictRule = std::function<ServiceResult(const ServiceResponse&)>;

struct ServiceDefinition {
    QString id;
    QString name;
    quint32 colour = 0; // ARGB; 0: the theme's colour
    QString url;
    VerdictRule verdict; // none: defaultVerdict
};

ServiceResult defaultVerdict(const ServiceResponse& response);
ServiceResult apiVerdict(const ServiceResponse& response);
ServiceResult googleCountryVerdict(const ServiceResponse& response);
ServiceResult spotifyVerdict(const ServiceResponse& response);
ServiceResult noContentVerdict(const ServiceResponse& response);

// 2,1,200," then three capital letters and a quote: the country of the
// assistant's page.
const QRegularExpression& googleCountryPattern();

// The probe origins of the eleven built-in services, by id; tests point
// them at a local server.
QHash<QString, QString> defaultServiceOrigins();
QList<ServiceDefinition> serviceCatalogue(const QHash<QString, QString>& origins = defaultServiceOrigins());

// A simple one-colour mark of a built-in service: SVG path data in a
// 24 by 24 box; empty for custom sites.
QString serviceLogoPath(const QString& id);

// A site the user typed, as a definition; none for text that is not a
// public http(s) address.
std::optional<ServiceDefinition> parseCustomSite(const QString& text);

struct ServicesLimits {
    Millis open = 12s;
    Millis head = 12s;
    Millis body = 12s; // draining, or between two chunks
    qsizetype maxChars = 4'194'304;
};

inline constexpr auto kDesktopBrowserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
                                             "Gecko) Chrome/131.0.0.0 Safari/537.36";

// Requests the services through one location's probe core and judges them.
class ServicesChecker {
public:
    using Fetch = std::function<QCoro::Task<ServiceResponse>(QUrl url, const QRegularExpression* pattern)>;
    using Report = std::function<void(const ServiceDefinition&, const ServiceResult&)>;

    explicit ServicesChecker(ServicesLimits limits = {})
        : m_limits(limits)
    {
    }

    QCoro::Task<ServiceResponse> fetch(ProbeHttpClient& client, QUrl url, const QRegularExpression* pattern) const;
    // Two attempts, one after the other.
    QCoro::Task<ServiceResult> probeService(ServiceDefinition definition, Fetch fetch) const;
    // Every service reported exactly once.
    QCoro::Task<> checkLocation(
        LatencyProbe& probes, Location location, QList<ServiceDefinition> services, Report report) const;

private:
    ServicesLimits m_limits;
};

// The results of every check of this process, by location and service.
class ServiceCheckStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ isRunning NOTIFY changed)
public:
    using CheckLocation = std::function<QCoro::Task<>(
        Location, QList<ServiceDefinition>, ServicesChecker::Report)>;

    static ServiceCheckStore* instance();
    // For tests: a store of their own.
    explicit ServiceCheckStore(QObject* parent = nullptr);
    ~ServiceCheckStore() override;

    // The probes it checks through, and a stand-in for the whole check of
    // one location (tests).
    void setProbes(LatencyProbe* probes);
    void setCheckLocation(CheckLocation check) { m_check = std::move(check); }
    void setLimits(ServicesLimits limits) { m_limits = limits; }
    void setClock(Clock* clock) { m_clock = clock; }

    QCoro::Task<> run(QList<Location> locations, QList<ServiceDefinition> services);
    void stop() { m_stopRequested = true; }
    bool isRunning() const { return !m_running.isEmpty(); }
    bool isChecking(const QString& location) const { return m_running.contains(location); }
    bool hasResults(const QString& location) const { return m_results.contains(location); }
    std::optional<ServiceResult> resultFor(const QString& location, const QString& service) const;
    void clear();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> runWorker(QList<Location> locations, QList<ServiceDefinition> services, std::shared_ptr<int> index);
    void storeResult(const QString& location, const ServiceDefinition& service, const ServiceResult& result);
    void scheduleNotify();

    QHash<QString, QHash<QString, ServiceResult>> m_results;
    QSet<QString> m_running;
    bool m_stopRequested = false;
    std::unique_ptr<ClockTimer> m_notifyTimer;
    QPointer<LatencyProbe> m_probes;
    Clock* m_clock = nullptr;
    CheckLocation m_check;
    ServicesLimits m_limits;
};

} // namespace vorn
