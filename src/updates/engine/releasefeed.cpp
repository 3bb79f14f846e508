/*
 * Asks the service's API bases for this platform's release list and turns its first release into
 * an AppUpdate when that is newer than the running version. fetchLatestRelease owns the HTTP
 * client and lends it to latestFromFeed, which loads the domain configuration first, since
 * download addresses are checked against its hosts. Each attempt runs in feedAttempt, which
 * fetches and then validates, so a feed with unusable assets fails by exception like a refused
 * request. The checksum lookup uses the same failover but turns failure into no result. Borrowed
 * objects are watched through QPointer, because they may be gone when a coroutine resumes.
 */
#include "updates/engine/releasefeed.h"

#include "platform/outsidejson.h"
#include "platform/platformflags.h"
#include "service/domainconfig.h"
#include "service/formaterror.h"
#include "service/httpclient.h"
#include "service/httperror.h"
#include "service/serviceaccess.h"
#include "store/settingsstore.h"
#include "updates/engine/androidupdate.h"
#include "updates/engine/updatelog.h"
#include "updates/engine/versions.h"

#include <QPointer>
#include <QRegularExpression>

#include <limits>

namespace vorn {

namespace {

// Doubles as an identity: isInvalidAssets recognises the error by this text, so no other
// FormatError thrown during a feed attempt may carry it.
const QString kInvalidAssets = QStringLiteral("Invalid update assets");

// The caller's client with a limit for the whole exchange; closing the
// caller's client cancels it too.
std::unique_ptr<HttpClient> limitedClient(HttpClient& client, Millis limit, qint64 maxBytes)
{
    // Works on a copy of the options, so the proxy and connect limit carry over while the caller's
    // client keeps its own settings.
    HttpOptions options = client.options();
    options.totalLimit = limit;
    options.maxBodyBytes = maxBytes;
    // Statuses such as 204 are refused too, so a response that reaches the parsers is a plain 200
    // answer.
    options.acceptStatus = [](int status) { return status == 200; };
    auto limited = std::make_unique<HttpClient>(options);
    QObject::connect(&client, &HttpClient::closing, limited.get(), &HttpClient::close);
    return limited;
}

// A refused status as "HTTP <status>", a body over the cap as the given
// format error; anything else as it came.
[[noreturn]] void rethrowDocumentError(const HttpError& error, const QString& tooLarge)
{
    if (error.kind() == HttpError::Kind::badStatus && error.status())
        throw HttpError(HttpError::Kind::badStatus, QStringLiteral("HTTP %1").arg(*error.status()), error.response());
    if (error.kind() == HttpError::Kind::tooLarge)
        throw FormatError(tooLarge);
    // Callers use their response variable after the catch block, which works only because no path
    // through this function returns.
    throw error;
}

// The asset's size truncated to whole bytes; a size that is missing, not a
// number or no byte count (negative, or beyond 64 bits) counts as 0.
qint64 byteCount(const nlohmann::ordered_json& asset)
{
    const auto size = asset.find("size");
    if (size == asset.end() || !size->is_number())
        return 0;
    // Unsigned values are compared as integers, because a double would round near the limit:
    // 9223372036854775807 is kept, 9223372036854775808 becomes 0.
    if (size->is_number_unsigned())
        return size->get<quint64>() <= quint64(std::numeric_limits<qint64>::max()) ? size->get<qint64>() : 0;
    // Negative integers and fractions come here: 1048576.9 gives 1048576, -5 gives 0. The range is
    // checked before the cast, as converting an out-of-range double to an integer is undefined.
    const double value = size->get<double>();
    // 2^63 is the first double past the largest qint64.
    return value >= 0 && value < 9223372036854775808.0 ? qint64(value) : 0;
}

// Needs both the platform's file ending and an address for which the current endpoints offer at
// least one candidate, so the answer can change after a domain refresh.
bool hasUsableDownload(const nlohmann::ordered_json& asset, const ServiceEndpoints& endpoints)
{
    return isPlatformAsset(jsonText(asset, "name"))
        && !endpoints.downloadUrlCandidates(QUrl(jsonText(asset, "browser_download_url"))).isEmpty();
}

// Releases: an array; a non-empty one starts with an object whose assets
// hold a platform file on a known download host.
void validateFeed(const nlohmann::ordered_json& feed, const ServiceEndpoints& endpoints)
{
    if (!feed.is_array())
        throw FormatError(QStringLiteral("Invalid update feed"));
    // An empty list is a valid answer: latestFromFeed turns it into no update, not into an error.
    if (feed.empty())
        return;
    const auto& release = feed.front();
    if (!release.is_object())
        throw FormatError(QStringLiteral("Invalid update feed"));
    const auto assets = release.find("assets");
    if (assets == release.end() || !assets->is_array())
        throw FormatError(kInvalidAssets);
    // One usable file is enough; other entries, even ones that are not objects, are passed over.
    for (const auto& asset : *assets) {
        if (asset.is_object() && hasUsableDownload(asset, endpoints))
            return;
    }
    throw FormatError(kInvalidAssets);
}

// The address, version and callback are taken by value so that the coroutine frame owns them
// across its suspension.
QCoro::Task<nlohmann::ordered_json> feedAttempt(
    ServiceAccess* access, QPointer<HttpClient> client, QUrl uri, QString version, std::function<QString()> installId)
{
    if (!client)
        throw HttpError(HttpError::Kind::cancelled, QStringLiteral("Request cancelled"));
    nlohmann::ordered_json feed = co_await fetchReleaseFeedFrom(*client, std::move(uri), version, installId);
    // Validation belongs inside the attempt: thrown here, a bad feed counts against this one base.
    validateFeed(feed, access->endpoints());
    co_return feed;
}

bool isInvalidAssets(const std::exception_ptr& error)
{
    // An exception_ptr cannot be inspected directly, so the error is rethrown and sorted by type.
    try {
        std::rethrow_exception(error);
    } catch (const FormatError& e) {
        return e.message() == kInvalidAssets;
    } catch (...) {
        return false;
    }
}

QCoro::Task<nlohmann::ordered_json> runFeedFailover(ServiceAccess& access, HttpClient& client, const QString& version,
    const std::function<QString()>& installId, const std::optional<QString>& proxy)
{
    QPointer<HttpClient> guard(&client);
    ServiceAccess* accessPointer = &access;
    // The lambda is no coroutine itself: it copies its captures into feedAttempt's parameters, so
    // the returned task does not depend on the closure.
    std::function<QCoro::Task<nlohmann::ordered_json>(QUrl)> attempt
        = [accessPointer, guard, version, installId](
              QUrl uri) { return feedAttempt(accessPointer, guard, std::move(uri), version, installId); };
    co_return co_await access.runWithApiFailover<nlohmann::ordered_json>(releasesPath(), attempt, proxy);
}

QCoro::Task<std::optional<AppUpdate>> latestFromFeed(
    UpdateServices services, HttpClient& client, QString currentVersion, std::optional<QString> proxy)
{
    ServiceAccess& access = *services.access;
    QPointer<ServiceAccess> alive(&access);
    const std::optional<QString> link = access.settings().subscriptionUrl();
    // Without a subscription link the stored configuration is all there is to work with, as the
    // refresh needs that link.
    access.domainConfig().loadStored();
    if (link)
        co_await access.domainConfig().refresh(*link, false, proxy);
    // The access object was only borrowed; if it went away during the wait, the check ends quietly
    // as no update.
    if (!alive)
        co_return std::nullopt;

    nlohmann::ordered_json feed;
    std::exception_ptr failure;
    try {
        feed = co_await runFeedFailover(access, client, currentVersion, services.installId, proxy);
    } catch (...) {
        // Kept for later because C++ does not allow co_await inside a catch handler, and the
        // recovery below has to wait for a refresh.
        failure = std::current_exception();
    }
    if (failure) {
        // Only the download hosts of a newer domain configuration can make
        // such a feed valid: refresh it once, by force, and ask again.
        if (!alive || !link || !isInvalidAssets(failure))
            std::rethrow_exception(failure);
        co_await access.domainConfig().refresh(*link, true, proxy);
        if (!alive)
            co_return std::nullopt;
        // Stands outside any try block: a second failure goes to the caller, so one check runs the
        // failover at most twice.
        feed = co_await runFeedFailover(access, client, currentVersion, services.installId, proxy);
    }
    if (feed.empty())
        co_return std::nullopt;

    const auto& release = feed.front();
    // One leading lower-case v is dropped, so v1.4.0 is compared and stored as 1.4.0.
    QString version = jsonText(release, "tag_name");
    if (version.startsWith(u'v'))
        version.remove(0, 1);
    nlohmann::ordered_json file = nlohmann::ordered_json::object();
    // The const operator[] requires the key to exist, which validateFeed has established. The
    // first file with the platform's ending is taken, in feed order.
    for (const auto& asset : release["assets"]) {
        if (asset.is_object() && isPlatformAsset(jsonText(asset, "name"))) {
            file = asset;
            break;
        }
    }
    const QString url = jsonText(file, "browser_download_url");
    // An equal version counts as nothing new: running 1.4.0 against a 1.4.0 release gives no
    // update.
    if (version.isEmpty() || url.isEmpty() || compareVersions(version, currentVersion) <= 0)
        co_return std::nullopt;

    AppUpdate update;
    update.version = version;
    update.downloadUrl = url;
    // May be 0 when the feed gives no usable size; that alone does not reject the release.
    update.size = byteCount(file);
    update.notes = jsonText(release, "body");
    update.fileName = jsonText(file, "name");
    if (PlatformFlags::isAndroid()) {
        QPointer<HttpClient> guard(&client);
        ServiceAccess* accessPointer = &access;
        const QString name = update.fileName;
        // Handed over as a callback, so the checksum is requested only if findOtaPatch calls it.
        // The client is guarded because that call can come after other waits.
        ChecksumProvider provider = [accessPointer, guard, name]() -> QCoro::Task<std::optional<QString>> {
            if (!guard)
                co_return std::nullopt;
            co_return co_await fetchExpectedSha256(*accessPointer, *guard, name);
        };
        update.patch = co_await findOtaPatch(services, update.size, name, url, provider);
    } else {
        // The asset name is filled only off Android, where no patch is looked for.
        update.assetName = update.fileName;
    }
    co_return update;
}

} // namespace

QString releasesPath()
{
    // Android narrows its list to one ABI through the query; the macOS path has no such filter.
    return PlatformFlags::isAndroid() ? QStringLiteral("/api/app/android/releases?abi=arm64-v8a")
                                      : QStringLiteral("/api/app/macos/releases");
}

QString checksumsPath()
{
    return PlatformFlags::isAndroid() ? QStringLiteral("/api/app/android/SHA256SUMS")
                                      : QStringLiteral("/api/app/macos/SHA256SUMS");
}

bool isPlatformAsset(const QString& name)
{
    // Case matters and only the ending counts: on macOS vorn-1.4.0-macos.dmg passes,
    // vorn-1.4.0.dmg does not.
    return name.endsWith(PlatformFlags::isAndroid() ? QStringLiteral(".apk") : QStringLiteral("-macos.dmg"));
}

QString jsonText(const nlohmann::ordered_json& object, const char* key)
{
    // Any value that is not an object is answered with empty text, so callers need not check the
    // type first.
    if (!object.is_object())
        return {};
    const auto value = object.find(key);
    if (value == object.end() || value->is_null())
        return {};
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    return QString::fromStdString(value->dump());
}

std::optional<QString> checksumFromList(const QString& list, const QString& fileName)
{
    // Static, so both patterns are built once and reused by later calls.
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    static const QRegularExpression digest(QStringLiteral("^[a-fA-F0-9]{64}$"));
    for (const QString& line : list.split(u'\n')) {
        // Trimming also removes the carriage return of a CRLF line, which would otherwise cling to
        // the file name.
        const QStringList fields = line.trimmed().split(whiteSpace, Qt::SkipEmptyParts);
        // Exactly two fields are required, digest first, so a name containing spaces never
        // matches. The first fitting line wins. The digest keeps its letter case, so whoever
        // compares it has to allow for upper case.
        if (fields.size() == 2 && fields.at(1) == fileName && digest.match(fields.at(0)).hasMatch())
            return fields.at(0);
    }
    return std::nullopt;
}

QCoro::Task<nlohmann::ordered_json> fetchReleaseFeedFrom(
    HttpClient& client, QUrl uri, QString version, std::function<QString()> installId)
{
    HttpRequest request;
    request.url = std::move(uri);
    // The feed goes on without a header that could not be made.
    try {
        // An unset callback and an empty id both mean that the header is left out.
        const QString id = installId ? installId() : QString();
        if (!id.isEmpty())
            request.headers.append({ "X-Vorn-Install", id.toUtf8() });
    } catch (...) {
    }
    request.headers.append({ "X-Vorn-Version", version.toUtf8() });

    // One limit of 13 seconds (5 + 8) covers the whole exchange, and the body is capped at 262144
    // bytes.
    auto limited = limitedClient(client, kFeedOpenTimeout + kFeedReadTimeout, kFeedMaxBytes);
    HttpResponse response;
    try {
        response = co_await limited->send(std::move(request));
    } catch (const HttpError& error) {
        rethrowDocumentError(error, QStringLiteral("Update feed too large"));
    }
    // Only the encoding, the JSON and the outer array are checked here; the assets are left to
    // validateFeed, which needs the endpoints.
    const std::optional<QString> text = decodeUtf8Strict(response.body);
    if (!text)
        throw FormatError(QStringLiteral("Invalid update feed"));
    std::optional<nlohmann::ordered_json> feed = parseOutsideJson(text->toStdString());
    if (!feed || !feed->is_array())
        throw FormatError(QStringLiteral("Invalid update feed"));
    co_return std::move(*feed);
}

QCoro::Task<std::optional<AppUpdate>> fetchLatestRelease(
    UpdateServices services, QString currentVersion, std::optional<QString> proxy)
{
    if (!services.access)
        co_return std::nullopt;
    HttpOptions options = services.access->httpOptions(kCheckConnectTimeout, Millis(0), proxy);
    // Lives in this coroutine's frame, so it stays valid while latestFromFeed is awaited.
    HttpClient client(options);
    try {
        std::optional<AppUpdate> update = co_await latestFromFeed(services, client, currentVersion, proxy);
        client.close();
        co_return update;
    } catch (...) {
        // Closing on the error path as well cancels limited clients still attached through the
        // closing signal.
        client.close();
        throw;
    }
}

QCoro::Task<std::optional<QString>> fetchExpectedSha256(ServiceAccess& access, HttpClient& client, QString fileName)
{
    QPointer<HttpClient> guard(&client);
    // This lambda is a coroutine, so its captures live in the closure and not in its frame. The
    // named function object keeps them alive until the failover awaited below has ended.
    std::function<QCoro::Task<QString>(QUrl)> attempt = [guard, fileName](QUrl uri) -> QCoro::Task<QString> {
        if (!guard)
            throw HttpError(HttpError::Kind::cancelled, QStringLiteral("Request cancelled"));
        auto limited = limitedClient(*guard, kFeedReadTimeout, kChecksumsMaxBytes);
        HttpRequest request;
        request.url = std::move(uri);
        HttpResponse response;
        try {
            response = co_await limited->send(std::move(request));
        } catch (const HttpError& error) {
            rethrowDocumentError(error, QStringLiteral("Checksums too large"));
        }
        const std::optional<QString> text = decodeUtf8Strict(response.body);
        if (!text)
            throw FormatError(QStringLiteral("Invalid checksum list"));
        const std::optional<QString> sum = checksumFromList(*text, fileName);
        // A list without the file is an error here, not an empty result, so this base counts as
        // failed.
        if (!sum)
            throw FormatError(QStringLiteral("Checksum missing"));
        co_return *sum;
    };
    try {
        co_return co_await access.runWithApiFailover<QString>(checksumsPath(), attempt, client.options().proxy);
    } catch (const std::exception& e) {
        // Network, format and missing-entry errors look the same to the caller, who must decide
        // what an absent checksum means; only the log keeps the reason.
        qCInfo(lcUpdates) << "no checksum for" << fileName << e.what();
        co_return std::nullopt;
    }
}

} // namespace vorn

namespace vorn {

QCoro::Task<std::optional<QString>> fetchExpectedSha256(ServiceAccess& access, QString fileName)
{
    HttpClient client(access.httpOptions(5s, Millis(0), std::nullopt));
    // Awaited into a local first, so the client is still open during the lookup and can be closed
    // before returning.
    const std::optional<QString> sum = co_await fetchExpectedSha256(access, client, std::move(fileName));
    client.close();
    co_return sum;
}

} // namespace vorn
