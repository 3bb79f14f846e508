/*
 * Finds, downloads, verifies and installs an update package on Android, working through a method
 * channel to the host. findOtaPatch decides beforehand whether a delta patch fits the installed
 * package. installAndroidUpdate later tries that patch and falls back to the full package when
 * rebuilding fails. Failures on the patch path are logged and turned into "no patch" or false,
 * while failures of the full package are thrown to the caller. Both routes write to the same
 * target file and compare its SHA-256 before the host is asked to install it.
 */
#include "updates/engine/androidupdate.h"

#include "base/appcontroller_downloads.h"
#include "platform/channels.h"
#include "platform/outsidejson.h"
#include "service/formaterror.h"
#include "service/httpclient.h"
#include "service/serviceaccess.h"
#include "store/applog.h"
#include "updates/engine/releasefeed.h"
#include "updates/engine/updatelog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVariantMap>

namespace vorn {

namespace {

const QRegularExpression& digestPattern()
{
    // Lower case only, so a digest from the checksum list is lowered before it is matched.
    static const QRegularExpression pattern(QStringLiteral("^[a-f0-9]{64}$"));
    return pattern;
}

MethodChannel* updateChannel(PlatformHost* host)
{
    // A null host and a host without the channel end in the same exception, so callers can use the
    // result without a check.
    MethodChannel* channel = host ? host->methodChannel(updateChannelName()) : nullptr;
    if (!channel)
        throw MessageError(QStringLiteral("no update channel"));
    return channel;
}

QUrl withPath(QUrl url, const QString& path)
{
    url.setPath(path);
    return url;
}

std::optional<qint64> integerOf(const nlohmann::ordered_json& object, const char* key)
{
    const auto value = object.find(key);
    // A number written as 1.0 or "1" counts as missing, just like an absent key.
    if (value == object.end() || !value->is_number_integer())
        return std::nullopt;
    return value->get<qint64>();
}

QString errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MessageError& e) {
        return e.message();
    } catch (const HttpError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Goes from the manifest to the installed package's digest, then to the entry made for that
// digest, and last to the checksum list. Anything that does not fit gives no patch; network and
// channel errors are thrown and handled by findOtaPatch.
QCoro::Task<std::optional<OtaPatch>> lookUpPatch(
    UpdateServices services, qint64 targetSize, QString apkName, QUrl url, ChecksumProvider provider)
{
    ServiceAccess& access = *services.access;
    HttpClient client(access.httpOptions(15s, Millis(0), std::nullopt));
    // Only the path is replaced, so the manifest is requested from the host that findOtaPatch has
    // already checked.
    const QByteArray body = co_await fetchPatchManifest(
        access, client, withPath(url, QStringLiteral("/android-ota/%1.ota.json").arg(apkName)));
    client.close();
    const auto parsed = parseOutsideJson(body.toStdString());
    if (!parsed || !isUsableManifest(*parsed, targetSize))
        co_return std::nullopt;
    const nlohmann::ordered_json& manifest = *parsed;
    // A const operator[] must not meet a missing key: find it.
    const auto targetSha = manifest.find("targetSha256");
    if (targetSha == manifest.end() || !targetSha->is_string())
        co_return std::nullopt;

    const QVariant answer = co_await updateChannel(services.host)->invokeMethod(QStringLiteral("installedApk"));
    const QString installedPath = answer.toString();
    if (installedPath.isEmpty())
        co_return std::nullopt;
    const qint64 length = QFileInfo(installedPath).size();
    // A file that does not exist has size 0 and is refused here too, before any hashing.
    if (length < 1 || length > kPackageMaxBytes)
        co_return std::nullopt;
    const QString installed = sha256OfFile(installedPath);

    const nlohmann::ordered_json* entry = nullptr;
    // at() finds the key because isUsableManifest has confirmed the array. A patch fits exactly
    // one starting package, so the entry is chosen by the digest of the installed file, not by a
    // version; the first match wins.
    for (const auto& candidate : manifest.at("patches")) {
        if (candidate.is_object() && jsonText(candidate, "fromSha256") == installed) {
            entry = &candidate;
            break;
        }
    }
    if (!entry)
        co_return std::nullopt;
    const auto sha = entry->find("sha256");
    const std::optional<qint64> size = integerOf(*entry, "size");
    // A patch as large as the full package or larger saves nothing and is refused.
    if (sha == entry->end() || !sha->is_string()
        || !digestPattern().match(QString::fromStdString(sha->get<std::string>())).hasMatch() || !size || *size <= 0
        || *size >= targetSize)
        co_return std::nullopt;

    // Asked last, once everything else fits. The manifest's target digest must equal the one in
    // the checksum list, so the manifest alone cannot decide which package is accepted. A missing
    // answer becomes an empty string, which fails the pattern.
    const std::optional<QString> provided = co_await provider();
    const QString expected = provided.value_or(QString()).toLower();
    if (!digestPattern().match(expected).hasMatch()
        || expected != QString::fromStdString(targetSha->get<std::string>()))
        co_return std::nullopt;

    OtaPatch patch;
    patch.size = *size;
    // The address is built from the package name and the installed digest; nothing in it is taken
    // from the manifest.
    patch.url = withPath(url, QStringLiteral("/android-ota/%1.%2.gfb.gz").arg(apkName, installed)).toString();
    patch.sha256 = QString::fromStdString(sha->get<std::string>());
    patch.targetSha256 = expected;
    patch.targetSize = targetSize;
    co_return patch;
}

// Works inside the given temporary folder and touches the target only after the rebuilt package
// has passed its checks. Any failure is thrown to applyOtaPatch.
QCoro::Task<> rebuildPackage(
    UpdateServices services, OtaPatch patch, QString folder, QString target, ProgressCallback progress)
{
    ServiceAccess& access = *services.access;
    const QString delta = QDir(folder).filePath(QStringLiteral("delta.gz"));
    const QString assembled = QDir(folder).filePath(QStringLiteral("assembled.apk"));
    DownloadContext context { &access.clock(), access.transport() };
    co_await downloadWithHostFallback(
        access.endpoints(), context, DownloadMember::patch(patch.size, patch.sha256), QUrl(patch.url), delta, progress);
    QVariantMap arguments;
    arguments.insert(QStringLiteral("patch"), delta);
    arguments.insert(QStringLiteral("output"), assembled);
    arguments.insert(QStringLiteral("size"), patch.targetSize);
    co_await updateChannel(services.host)->invokeMethod(QStringLiteral("applyApkOta"), arguments);
    // The channel's return value is not used; the file on disk decides. The size is compared
    // first, which spares hashing a package that is missing or cut short.
    if (QFileInfo(assembled).size() != patch.targetSize || sha256OfFile(assembled) != patch.targetSha256)
        throw MessageError(QStringLiteral("собранный APK не сошёлся по SHA-256"));
    // QFile::rename does not overwrite, so a package left from an earlier update has to go first.
    if (QFileInfo::exists(target))
        QFile::remove(target);
    if (!QFile::rename(assembled, target))
        throw MessageError(QStringLiteral("the rebuilt package could not be moved"));
    AppLog::info(updateTag(), QStringLiteral("patch applied: %1 of %2 bytes").arg(patch.size).arg(patch.targetSize));
}

QCoro::Task<> install(PlatformHost* host, QString path)
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("path"), path);
    co_await updateChannel(host)->invokeMethod(QStringLiteral("install"), arguments);
}

} // namespace

QString updateChannelName()
{
    return QStringLiteral("vorn/update");
}

bool isPatchableApkName(const QString& name)
{
    // Accepts vorn-1.2.3-arm64-v8a.apk and vorn-1.2.3-beta.1-armeabi-v7a.apk, but no name without
    // one of these two architectures.
    static const QRegularExpression pattern(
        QStringLiteral("^vorn-[0-9]+\\.[0-9]+\\.[0-9]+(-[0-9A-Za-z.]+)?-(arm64-v8a|armeabi-v7a)\\.apk$"));
    return pattern.match(name).hasMatch();
}

bool isUsableManifest(const nlohmann::ordered_json& manifest, qint64 targetSize)
{
    // A missing or non-integer field gives an empty optional, which equals no number, so it fails
    // the comparison as well.
    if (!manifest.is_object() || integerOf(manifest, "format") != 1 || integerOf(manifest, "targetSize") != targetSize)
        return false;
    const auto patches = manifest.find("patches");
    return patches != manifest.end() && patches->is_array() && patches->size() <= kMaxPatchEntries;
}

QCoro::Task<std::optional<OtaPatch>> findOtaPatch(
    UpdateServices services, qint64 targetSize, QString apkName, QString downloadUrl, ChecksumProvider provider)
{
    if (!services.access)
        co_return std::nullopt;
    const QUrl url(downloadUrl);
    // The patch addresses are derived from this one, so it must be the plain form: https, a known
    // download host, no user info, explicit port (-1 means none), query or fragment, and the
    // package directly under the root.
    if (url.scheme() != u"https" || !services.access->endpoints().downloadHosts().contains(url.host())
        || !url.userInfo().isEmpty() || url.port() != -1 || url.hasQuery() || url.hasFragment()
        || url.path() != u'/' + apkName || !isPatchableApkName(apkName) || targetSize <= 0
        || targetSize > kPackageMaxBytes)
        co_return std::nullopt;
    std::exception_ptr failure;
    try {
        co_return co_await lookUpPatch(services, targetSize, apkName, url, provider);
    } catch (...) {
        // A failed patch check must not stop the update, so any exception ends as a log line and
        // "no patch".
        failure = std::current_exception();
    }
    AppLog::warning(updateTag(), QStringLiteral("patch check failed: ") + errorText(failure));
    co_return std::nullopt;
}

QCoro::Task<QByteArray> fetchPatchManifest(ServiceAccess& access, HttpClient& client, QUrl uri)
{
    // The client belongs to the caller and may be gone by the time an attempt runs, so each
    // attempt checks the pointer before reading its options.
    QPointer<HttpClient> guard(&client);
    std::function<QCoro::Task<QByteArray>(QUrl)> attempt = [guard](QUrl candidate) -> QCoro::Task<QByteArray> {
        if (!guard)
            throw HttpError(HttpError::Kind::cancelled, QStringLiteral("Request cancelled"));
        HttpOptions options = guard->options();
        options.totalLimit = 8s;
        options.maxBodyBytes = kPatchManifestMaxBytes;
        options.acceptStatus = [](int status) { return status == 200; };
        // A client of its own carries the tighter time, size and status limits, leaving the
        // caller's client unchanged.
        HttpClient limited(options);
        HttpRequest request;
        request.url = std::move(candidate);
        HttpResponse response;
        try {
            response = co_await limited.send(std::move(request));
        } catch (const HttpError& error) {
            if (error.kind() == HttpError::Kind::badStatus && error.status())
                throw HttpError(HttpError::Kind::badStatus, QStringLiteral("HTTP %1").arg(*error.status()));
            if (error.kind() == HttpError::Kind::tooLarge)
                throw MessageError(QStringLiteral("манифест патча слишком большой"));
            throw;
        }
        const std::optional<QString> text = decodeUtf8Strict(response.body);
        const auto manifest = text ? parseOutsideJson(text->toStdString()) : std::nullopt;
        // Checked inside the attempt, so a host that answers 200 with some other content counts as
        // failed instead of supplying the result.
        if (!manifest || !manifest->is_object() || integerOf(*manifest, "format") != 1 || !manifest->contains("patches")
            || !manifest->at("patches").is_array())
            throw FormatError(QStringLiteral("Invalid patch manifest"));
        // The raw bytes are returned; lookUpPatch parses them again and applies the checks that
        // depend on the release.
        co_return response.body;
    };
    co_return co_await withDownloadHostFallback<QByteArray>(access.endpoints(), std::move(uri), attempt);
}

QCoro::Task<bool> applyOtaPatch(
    UpdateServices services, OtaPatch patch, QString dir, QString target, ProgressCallback progress)
{
    if (progress)
        progress(0.0);
    // Deleted with its contents when this coroutine ends, whatever the outcome. The finished
    // package survives because it has been moved out to the target by then.
    QTemporaryDir folder(QDir(dir).filePath(QStringLiteral("vorn_ota_XXXXXX")));
    std::exception_ptr failure;
    if (!folder.isValid()) {
        failure = std::make_exception_ptr(MessageError(QStringLiteral("no patch folder")));
    } else {
        try {
            co_await rebuildPackage(services, patch, folder.path(), target, progress);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!failure)
        co_return true;
    AppLog::warning(updateTag(), QStringLiteral("patch could not be applied: ") + errorText(failure));
    co_return false;
}

QCoro::Task<> installAndroidUpdate(UpdateServices services, AppUpdate update, QString dir, ProgressCallback progress)
{
    // An empty cache folder would put the package at the file system's root.
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        throw MessageError(QStringLiteral("нет папки для загрузки"));
    const QString target = QDir(dir).filePath(QStringLiteral("vorn-update.apk"));
    // Only a failed rebuild leads on to the full package. The install call lies outside
    // applyOtaPatch, so an error from it goes to the caller and starts no second download.
    if (update.patch && co_await applyOtaPatch(services, *update.patch, dir, target, progress)) {
        co_await install(services.host, target);
        co_return;
    }

    // The full package is checked like every other update file before the
    // installer sees it.
    ServiceAccess& access = *services.access;
    // Fetched before the download, so a release without a checksum entry costs no package traffic.
    const std::optional<QString> expected = co_await fetchExpectedSha256(access, update.fileName);
    if (!expected)
        throw MessageError(QStringLiteral("не удалось проверить обновление"));
    DownloadContext context { &access.clock(), access.transport() };
    co_await downloadWithHostFallback(access.endpoints(), context, DownloadMember::fullPackage(update.size),
        QUrl(update.downloadUrl), target, progress);
    // A package that does not match is deleted, so it cannot stay behind under the name the
    // installer is given.
    if (sha256OfFile(target) != expected->toLower()) {
        QFile::remove(target);
        throw MessageError(QStringLiteral("файл обновления повреждён"));
    }
    co_await install(services.host, target);
}

QCoro::Task<QString> updateCacheDir(PlatformHost* host)
{
    const QVariant answer = co_await updateChannel(host)->invokeMethod(QStringLiteral("cacheDir"));
    // An empty result is refused by installAndroidUpdate before it builds any path.
    co_return answer.isNull() ? QString() : answer.toString();
}

} // namespace vorn
