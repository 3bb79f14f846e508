/*
 * Checks whether web services answer through a given location, turns each answer into a verdict
 * and keeps the verdicts by location and service. ServiceCheckStore::run hands the locations to a
 * few workers, and each worker has ServicesChecker::checkLocation probe all the services of one
 * location at the same time through one shared client. A probe fetches the service's address and
 * gives the response to that service's rule. Results travel back through a report callback to
 * storeResult(), and a short timer gathers them into fewer changed() signals. The store may be
 * destroyed during a wait, so its coroutines check a QPointer before touching members again.
 */
#include "measure/engine/servicescheck.h"

#include "measure/engine/latencyprobe.h"
#include "measure/engine/pingrules.h"
#include "platform/clock.h"
#include "platform/platformflags.h"

#include <QElapsedTimer>
#include <QStringDecoder>

#include <vector>

namespace vorn {

namespace {

constexpr quint32 kSiteColour = 0xFF7A8A99;

ServiceResult result(ServiceVerdict verdict, int ms, std::optional<QString> reason = std::nullopt)
{
    return ServiceResult { verdict, ms, std::move(reason) };
}

// Keyed by the three-letter codes that googleCountryPattern() captures. The adjectives are in the
// instrumental case because they finish the sentence begun in googleCountryVerdict(). A country
// missing from this table is not treated as blocked.
const QHash<QString, QString>& countryAdjectives()
{
    static const QHash<QString, QString> adjectives {
        { QStringLiteral("RUS"), QStringLiteral("российским") },
        { QStringLiteral("BLR"), QStringLiteral("белорусским") },
        { QStringLiteral("CHN"), QStringLiteral("китайским") },
        { QStringLiteral("HKG"), QStringLiteral("гонконгским") },
        { QStringLiteral("MAC"), QStringLiteral("макаоским") },
        { QStringLiteral("IRN"), QStringLiteral("иранским") },
        { QStringLiteral("PRK"), QStringLiteral("северокорейским") },
        { QStringLiteral("CUB"), QStringLiteral("кубинским") },
        { QStringLiteral("MMR"), QStringLiteral("мьянманским") },
        { QStringLiteral("AFG"), QStringLiteral("афганским") },
    };
    return adjectives;
}

// Goes by the error's wording, such as "connect timed out" from ProbeRun. Rewording those messages
// changes the reason the user sees.
bool isTimeout(const std::exception& error)
{
    return QString::fromUtf8(error.what()).contains(QStringLiteral("timed out"))
        || QString::fromUtf8(error.what()).contains(QStringLiteral("stalled"));
}

} // namespace

// Any status below 500 other than 403 and 451 counts as working: a 404 or 429 still proves that
// the service answered. A 503 gives unreachable with the number in the reason.
ServiceResult defaultVerdict(const ServiceResponse& response)
{
    if (response.status == 403 || response.status == 451)
        return result(ServiceVerdict::blocked, response.ms, QStringLiteral("не пускает из страны сервера"));
    if (response.status < 500)
        return result(ServiceVerdict::works, response.ms);
    return result(ServiceVerdict::unreachable, response.ms, QStringLiteral("ошибка сервиса %1").arg(response.status));
}

// The requests carry no key, so 401 is the expected answer of an API that can be reached. Compared
// with defaultVerdict() only the text for 403 differs.
ServiceResult apiVerdict(const ServiceResponse& response)
{
    if (response.status == 401)
        return result(ServiceVerdict::works, response.ms);
    if (response.status == 403)
        return result(ServiceVerdict::blocked, response.ms, QStringLiteral("закрыт в стране сервера"));
    return defaultVerdict(response);
}

// The country in the page outranks the status, since a refused country can still get a page with
// status 200. A body with 2,1,200,"RUS" is blocked, while "DEU" is not in the table and leaves the
// decision to the status.
ServiceResult googleCountryVerdict(const ServiceResponse& response)
{
    const auto match = googleCountryPattern().match(response.body);
    if (match.hasMatch()) {
        if (const auto it = countryAdjectives().constFind(match.captured(1)); it != countryAdjectives().constEnd())
            return result(ServiceVerdict::blocked, response.ms, QStringLiteral("Google считает сервер ") + *it);
    }
    if (response.status > 399)
        return defaultVerdict(response);
    return result(ServiceVerdict::works, response.ms);
}

// A refusal shows in the address reached after redirects, even when that page itself answers 200.
// The client must therefore follow redirects, which checkLocation() switches on.
ServiceResult spotifyVerdict(const ServiceResponse& response)
{
    if (response.finalUrl.contains(QStringLiteral("why-not-available")))
        return result(ServiceVerdict::blocked, response.ms, QStringLiteral("Spotify не работает в стране сервера"));
    return defaultVerdict(response);
}

ServiceResult noContentVerdict(const ServiceResponse& response)
{
    if (response.status == 204)
        return result(ServiceVerdict::works, response.ms);
    return defaultVerdict(response);
}

// Capture 1 is the country code. The object is static because probeService() passes its address
// into coroutines that use it across suspensions.
const QRegularExpression& googleCountryPattern()
{
    static const QRegularExpression pattern(QStringLiteral("2,1,200,\"([A-Z]{3})\""));
    return pattern;
}

// The keys must match the ids that serviceCatalogue() looks up.
QHash<QString, QString> defaultServiceOrigins()
{
    return {
        { QStringLiteral("youtube"), QStringLiteral("https://www.youtube.com") },
        { QStringLiteral("gemini"), QStringLiteral("https://gemini.google.com") },
        { QStringLiteral("chatgpt"), QStringLiteral("https://api.openai.com") },
        { QStringLiteral("claude"), QStringLiteral("https://api.anthropic.com") },
        { QStringLiteral("twitch"), QStringLiteral("https://www.twitch.tv") },
        { QStringLiteral("discord"), QStringLiteral("https://discord.com") },
        { QStringLiteral("instagram"), QStringLiteral("https://www.instagram.com") },
        { QStringLiteral("x"), QStringLiteral("https://x.com") },
        { QStringLiteral("telegram"), QStringLiteral("https://web.telegram.org") },
        { QStringLiteral("spotify"), QStringLiteral("https://open.spotify.com") },
        { QStringLiteral("netflix"), QStringLiteral("https://www.netflix.com") },
    };
}

// An entry with an empty last field has no rule of its own, and probeService() then uses
// defaultVerdict().
QList<ServiceDefinition> serviceCatalogue(const QHash<QString, QString>& origins)
{
    const auto at = [&origins](const char* id, const char* path) {
        // An id missing from origins yields an empty origin, which leaves the path alone as the
        // address.
        return origins.value(QString::fromLatin1(id)) + QString::fromLatin1(path);
    };
    return {
        { QStringLiteral("youtube"), QStringLiteral("YouTube"), 0xFFFF0000, at("youtube", "/generate_204"),
            noContentVerdict },
        { QStringLiteral("gemini"), QStringLiteral("Gemini"), 0xFF8E75B2, at("gemini", "/app"), googleCountryVerdict },
        { QStringLiteral("chatgpt"), QStringLiteral("ChatGPT"), 0, at("chatgpt", "/v1/models"), apiVerdict },
        { QStringLiteral("claude"), QStringLiteral("Claude"), 0xFFD97757, at("claude", "/v1/models"), apiVerdict },
        { QStringLiteral("twitch"), QStringLiteral("Twitch"), 0xFF9146FF, at("twitch", "/"), {} },
        { QStringLiteral("discord"), QStringLiteral("Discord"), 0xFF5865F2, at("discord", "/api/v10/gateway"), {} },
        { QStringLiteral("instagram"), QStringLiteral("Instagram"), 0xFFFF0069, at("instagram", "/"), {} },
        { QStringLiteral("x"), QStringLiteral("X"), 0, at("x", "/"), {} },
        { QStringLiteral("telegram"), QStringLiteral("Telegram"), 0xFF26A5E4, at("telegram", "/"), {} },
        { QStringLiteral("spotify"), QStringLiteral("Spotify"), 0xFF1ED760, at("spotify", "/"), spotifyVerdict },
        { QStringLiteral("netflix"), QStringLiteral("Netflix"), 0xFFE50914, at("netflix", "/title/80018499"), {} },
    };
}

QString serviceLogoPath(const QString& id)
{
    // Marks of our own: plain shapes that recall each service, filled even-odd.
    // Arcs spell their flags out: Qt's path parser misreads packed ones ("a5 5 0 015 5").
    static const QHash<QString, QString> paths {
        { QStringLiteral("youtube"), QStringLiteral("M3 6.5C3 5.1 4.1 4 5.5 4h13C19.9 4 21 5.1 21 6.5v11c0 1.4-1.1 2.5-2.5 2.5h-13C4.1 20 3 18.9 3 17.5zM10 8.5v7l6-3.5z") },
        { QStringLiteral("gemini"), QStringLiteral("M12 2C12.6 7.5 16.5 11.4 22 12 16.5 12.6 12.6 16.5 12 22 11.4 16.5 7.5 12.6 2 12 7.5 11.4 11.4 7.5 12 2z") },
        { QStringLiteral("chatgpt"), QStringLiteral("M12 2l8.7 5v10L12 22l-8.7-5V7zM12 6.5L7.2 9.25v5.5L12 17.5l4.8-2.75v-5.5z") },
        { QStringLiteral("claude"), QStringLiteral("M11 2h2v7.6l5.4-5.4 1.4 1.4-5.4 5.4H22v2h-7.6l5.4 5.4-1.4 1.4-5.4-5.4V22h-2v-7.6l-5.4 5.4-1.4-1.4 5.4-5.4H2v-2h7.6L4.2 5.6l1.4-1.4L11 9.6z") },
        { QStringLiteral("twitch"), QStringLiteral("M5 2L3 6v14h5v3h3l3-3h4l4-4V2zM7 4h13v10l-3 3h-5l-3 3v-3H7zM11 7v5h2V7zm5 0v5h2V7z") },
        { QStringLiteral("discord"), QStringLiteral("M6 5c2-1 4-1.5 6-1.5S16 4 18 5c1.8 3 3 6.5 3 10.5-1.8 1.6-3.8 2.6-6 3l-1-2c-1.3.3-2.7.3-4 0l-1 2c-2.2-.4-4.2-1.4-6-3C3 11.5 4.2 8 6 5zM7.4 13A1.6 1.6 0 1 1 10.6 13A1.6 1.6 0 1 1 7.4 13ZM13.4 13A1.6 1.6 0 1 1 16.6 13A1.6 1.6 0 1 1 13.4 13Z") },
        { QStringLiteral("instagram"), QStringLiteral("M7.5 2H16.5A5.5 5.5 0 0 1 22 7.5V16.5A5.5 5.5 0 0 1 16.5 22H7.5A5.5 5.5 0 0 1 2 16.5V7.5A5.5 5.5 0 0 1 7.5 2ZM7.75 4H16.25A3.75 3.75 0 0 1 20 7.75V16.25A3.75 3.75 0 0 1 16.25 20H7.75A3.75 3.75 0 0 1 4 16.25V7.75A3.75 3.75 0 0 1 7.75 4ZM7.4 12A4.6 4.6 0 1 1 16.6 12A4.6 4.6 0 1 1 7.4 12ZM9.3 12A2.7 2.7 0 1 1 14.7 12A2.7 2.7 0 1 1 9.3 12ZM16.15 6.6A1.25 1.25 0 1 1 18.65 6.6A1.25 1.25 0 1 1 16.15 6.6Z") },
        { QStringLiteral("x"), QStringLiteral("M3 3h5.5l4.2 5.8L17.8 3H21l-6.8 7.8L21.5 21H16l-4.6-6.3L5.8 21H2.5l7.4-8.5z") },
        { QStringLiteral("telegram"), QStringLiteral("M21.5 3.5L2.8 10.7c-1 .4-1 1.6 0 1.9l4.7 1.5 1.8 5.6c.3.8 1.2 1 1.8.4l2.6-2.4 4.8 3.5c.7.5 1.6.1 1.8-.7L23 4.8c.2-1-.6-1.7-1.5-1.3zM9.5 14l8-6.5-6.3 7.6-.4 3z") },
        { QStringLiteral("spotify"), QStringLiteral("M2 12A10 10 0 1 1 22 12A10 10 0 1 1 2 12ZM5.11 8.87A14.65 14.65 0 0 1 18.89 8.87A1.05 1.05 0 0 1 17.91 10.73A12.55 12.55 0 0 0 6.09 10.73A1.05 1.05 0 0 1 5.11 8.87ZM6.22 12.36A13.16 13.16 0 0 1 17.78 12.36A0.88 0.88 0 0 1 17.02 13.94A11.41 11.41 0 0 0 6.98 13.94A0.88 0.88 0 0 1 6.22 12.36ZM7.39 15.69A10.93 10.93 0 0 1 16.61 15.69A0.72 0.72 0 0 1 15.99 17.01A9.48 9.48 0 0 0 8.01 17.01A0.72 0.72 0 0 1 7.39 15.69Z") },
        { QStringLiteral("netflix"), QStringLiteral("M6 2h3.5l5 13V2H18v20h-3.5l-5-13v13H6z") },
    };
    // Ids outside the table, such as the "site:" ones from parseCustomSite(), have no path.
    return paths.value(id);
}

std::optional<ServiceDefinition> parseCustomSite(const QString& text)
{
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (!trimmed.contains(QStringLiteral("://")))
        trimmed.prepend(QStringLiteral("https://"));
    if (!isPublicHttpUrl(trimmed))
        return std::nullopt;
    QUrl url(trimmed);
    const QString host = url.host().toLower();
    url.setHost(host);
    QString name = host;
    if (name.startsWith(QStringLiteral("www.")))
        name = name.mid(4);
    return ServiceDefinition { QStringLiteral("site:") + host, name, kSiteColour, url.toString(), {} };
}

// Without a pattern the body is read and dropped, and response.body stays empty. A rule that looks
// into the body therefore needs a pattern passed here.
QCoro::Task<ServiceResponse> ServicesChecker::fetch(
    ProbeHttpClient& client, QUrl url, const QRegularExpression* pattern) const
{
    const ServicesLimits limits = m_limits;
    QElapsedTimer watch;
    watch.start();
    const HttpHeaders headers { { "accept", "text/html,application/json;q=0.9,*/*;q=0.8" },
        { "accept-language", "en-US,en;q=0.9" } };
    auto reply = co_await client.open("GET", url, limits.open, limits.head, headers);
    ServiceResponse response;
    // Taken when the head is in, so the time covers connecting and waiting for the answer but not
    // the body.
    response.ms = int(watch.elapsed());
    response.status = reply->status();
    response.finalUrl = reply->finalUrl().isValid() ? reply->finalUrl().toString() : url.toString();
    if (!pattern) {
        try {
            co_await reply->readAll(limits.body);
        } catch (const std::exception&) {
            // The answer's head is what counts.
        }
        co_return response;
    }
    // Read as a stream, testing each chunk with the 64 characters before
    // it, so that a match across two chunks is found.
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Here a failure while reading is thrown to the caller, since the verdict depends on the body.
    // The limit applies to the gap before each chunk, not to the whole body.
    while (const auto bytes = co_await reply->nextChunk(limits.body)) {
        // The decoder keeps an unfinished UTF-8 sequence until the next chunk, so a character cut
        // in two is still decoded.
        const QString chunk = decoder.decode(*bytes);
        // The marker, such as 2,1,200,"RUS", is 13 characters long, so 64 are ample. If 9 of them
        // end one chunk, they are at the front of the next window.
        const QString window = response.body.right(64) + chunk;
        response.body += chunk;
        // The size is tested after the chunk is added, so the body can exceed maxChars by part of
        // the last chunk.
        if (pattern->match(window).hasMatch() || response.body.size() > limits.maxChars) {
            reply->abort();
            break;
        }
    }
    co_return response;
}

// Gives a verdict even when the fetch fails, because exceptions become unreachable. Only an
// exception leads to the second attempt; any answer is final, be it 403 or 503. If both attempts
// fail, the reason comes from the second.
QCoro::Task<ServiceResult> ServicesChecker::probeService(ServiceDefinition definition, Fetch fetch) const
{
    const VerdictRule rule = definition.verdict ? definition.verdict : VerdictRule(defaultVerdict);
    // Only Gemini's rule reads the page, so the other services are fetched without a pattern.
    const QRegularExpression* pattern = definition.id == u"gemini" ? &googleCountryPattern() : nullptr;
    ServiceResult failed;
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            const QUrl url(definition.url);
            const ServiceResponse response = co_await fetch(url, pattern);
            co_return rule(response);
        } catch (const std::exception& error) {
            // The time stays empty, as no answer was there to measure.
            failed = ServiceResult { ServiceVerdict::unreachable, std::nullopt,
                isTimeout(error) ? QStringLiteral("не ответил вовремя") : QStringLiteral("не открывается") };
        }
    }
    co_return failed;
}

QCoro::Task<> ServicesChecker::checkLocation(
    LatencyProbe& probes, Location location, QList<ServiceDefinition> services, Report report) const
{
    auto reported = std::make_shared<QSet<QString>>();
    // The first result for an id wins. Should checkAll run again, or the fallback below follow a
    // partly finished check, services already reported keep their verdict.
    const Report once = [reported, report](const ServiceDefinition& service, const ServiceResult& result) {
        if (reported->contains(service.id))
            return;
        reported->insert(service.id);
        report(service, result);
    };
    // The lambdas below capture this copy, so they do not depend on the checker they were made
    // from.
    const ServicesChecker checker = *this;
    const std::function<QCoro::Task<bool>(ProbeHttpClient&)> checkAll
        = [checker, services, once](ProbeHttpClient& client) -> QCoro::Task<bool> {
        // Both settings must be in place before the first request, which goes out as soon as a
        // task is created below.
        client.setUserAgent(QByteArray(kDesktopBrowserAgent));
        client.setFollowRedirects(true);
        QPointer<ProbeHttpClient> live(&client);
        const Fetch fetch = [checker, live](QUrl url, const QRegularExpression* pattern) -> QCoro::Task<ServiceResponse> {
            // The client may be gone by the time a second attempt starts. The exception turns that
            // into an unreachable result for the service.
            if (!live)
                throw ProbeError(QStringLiteral("closed"));
            co_return co_await checker.fetch(*live, url, pattern);
        };
        std::vector<QCoro::Task<>> running;
        for (const ServiceDefinition& service : services) {
            // This lambda captures nothing on purpose. It is destroyed at the end of each pass
            // while its coroutine is still suspended, so captures would dangle; parameters taken
            // by value are kept in the coroutine's own frame.
            const auto one = [](ServicesChecker checker, ServiceDefinition service, Fetch fetch,
                                 Report once) -> QCoro::Task<> {
                const ServiceResult result = co_await checker.probeService(service, fetch);
                once(service, result);
            };
            // A QCoro task runs at once up to its first suspension, so the services are probed
            // side by side.
            running.push_back(one(checker, service, fetch, once));
        }
        // All tasks are awaited before returning, because they use the client that is lent only
        // for this call. The order of waiting does not affect the order of the reports.
        for (auto& task : running)
            co_await std::move(task);
        co_return true;
    };
    const auto done = co_await probes.withProbeClient<bool>(std::move(location), checkAll);
    if (done.value_or(false))
        co_return;
    // Reached when the probe gave no value or false. Through once() only services without a result
    // yet get this reason.
    for (const ServiceDefinition& service : services)
        once(service, ServiceResult { ServiceVerdict::unreachable, std::nullopt, QStringLiteral("локация не подключилась") });
}

ServiceCheckStore* ServiceCheckStore::instance()
{
    // Created on first use and not deleted, so it stays valid until the process ends.
    static ServiceCheckStore* store = new ServiceCheckStore;
    return store;
}

ServiceCheckStore::ServiceCheckStore(QObject* parent)
    : QObject(parent)
{
}

ServiceCheckStore::~ServiceCheckStore() = default;

void ServiceCheckStore::setProbes(LatencyProbe* probes)
{
    m_probes = probes;
    // The first clock is kept, even if other probes are set later.
    if (probes && !m_clock)
        m_clock = probes->clock();
}

// Empty both for a location without results and for a service not checked there, which includes
// one whose old result run() has just removed.
std::optional<ServiceResult> ServiceCheckStore::resultFor(const QString& location, const QString& service) const
{
    const auto it = m_results.constFind(location);
    if (it == m_results.constEnd())
        return std::nullopt;
    const auto found = it->constFind(service);
    return found == it->constEnd() ? std::nullopt : std::optional<ServiceResult>(*found);
}

// Only stored results go. Checks under way continue, and what they report afterwards is stored
// again.
void ServiceCheckStore::clear()
{
    m_results.clear();
    Q_EMIT changed();
}

// Checks the locations that no other run is working on and completes when the last worker has
// ended. Locations are told apart by name, both in m_running and in the results.
QCoro::Task<> ServiceCheckStore::run(QList<Location> locations, QList<ServiceDefinition> services)
{
    QList<Location> kept;
    for (const Location& location : locations) {
        if (!m_running.contains(location.name()))
            kept.append(location);
    }
    if (kept.isEmpty() || services.isEmpty())
        co_return;
    // runWorker() reads this flag before each location, so a stop left from earlier would make
    // this run skip its checks.
    m_stopRequested = false;
    for (const Location& location : std::as_const(kept)) {
        m_running.insert(location.name());
        if (auto it = m_results.find(location.name()); it != m_results.end()) {
            // Only the services about to be checked lose their old result; others of the same
            // location stay visible.
            for (const ServiceDefinition& service : std::as_const(services))
                it->remove(service.id);
        }
    }
    Q_EMIT changed();

    QPointer self(this);
    const int wanted = PlatformFlags::isAndroid() ? 8 : 4;
    // There are no more workers than locations: 3 locations start 3 workers, while 20 start 4, or
    // 8 on Android.
    const int count = int(std::min<qsizetype>(wanted, kept.size()));
    // The next location to take, shared by the workers. Each reads and advances it without
    // suspending in between, so two workers cannot take the same entry.
    auto index = std::make_shared<int>(0);
    std::vector<QCoro::Task<>> workers;
    for (int i = 0; i < count; ++i)
        workers.push_back(runWorker(kept, services, index));
    for (auto& worker : workers)
        co_await std::move(worker);
    if (!self)
        co_return;
    // The final changed() below covers whatever the timer was still holding back. If another run
    // is going on, scheduleNotify() creates a new timer for it.
    if (m_notifyTimer)
        m_notifyTimer->stop();
    m_notifyTimer.reset();
    Q_EMIT changed();
}

QCoro::Task<> ServiceCheckStore::runWorker(
    QList<Location> locations, QList<ServiceDefinition> services, std::shared_ptr<int> index)
{
    QPointer self(this);
    while (self && *index < locations.size()) {
        const Location location = locations.at((*index)++);
        const QString name = location.name();
        // After a stop the worker still goes through the remaining locations without checking
        // them, so that their names are taken out of m_running.
        if (!m_stopRequested) {
            const ServicesChecker::Report report = [self, name](const ServiceDefinition& service,
                                                       const ServiceResult& result) {
                // A report may arrive after the store is gone and is then dropped.
                if (self)
                    self->storeResult(name, service, result);
            };
            // A check function that has been set takes precedence over the probes. With neither,
            // the location is just marked as finished.
            if (m_check) {
                co_await m_check(location, services, report);
            } else if (m_probes) {
                const ServicesChecker checker(m_limits);
                co_await checker.checkLocation(*m_probes, location, services, report);
            }
        }
        if (!self)
            co_return;
        m_running.remove(name);
        scheduleNotify();
    }
}

void ServiceCheckStore::storeResult(const QString& location, const ServiceDefinition& service, const ServiceResult& result)
{
    m_results[location].insert(service.id, result);
    scheduleNotify();
}

// Gathers changes into one changed() signal. A running timer is not restarted, so a steady flow of
// results cannot put the signal off: results at 0, 50 and 140 ms lead to one signal at about 150
// ms.
void ServiceCheckStore::scheduleNotify()
{
    if (m_notifyTimer && m_notifyTimer->isActive())
        return;
    if (!m_clock)
        m_clock = m_probes ? m_probes->clock() : nullptr;
    // Without a clock there is no timer to gather with, so listeners are told at once.
    if (!m_clock) {
        Q_EMIT changed();
        return;
    }
    if (!m_notifyTimer) {
        m_notifyTimer = m_clock->createTimer();
        m_notifyTimer->setSingleShot(true);
        // Connected only when the timer is created. Doing it at each start would emit changed()
        // several times per time-out.
        connect(m_notifyTimer.get(), &ClockTimer::timeout, this, [this] { Q_EMIT changed(); });
    }
    m_notifyTimer->start(150ms);
}

} // namespace vorn
