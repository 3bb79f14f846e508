#include "service/signedbootstrap.h"

#include "store/settingsstore.h"
#include "platform/clock.h"
#include "platform/outsidejson.h"
#include "service/formaterror.h"
#include "service/httpclient.h"
#include "service/pendingrun.h"
#include "service/serviceendpoints.h"

#include <QPointer>

#include <nlohmann/json.hpp>
#include <sodium.h>

#ifndef VORN_BOOTSTRAP_PUBLIC_KEY
#error "VORN_BOOTSTRAP_PUBLIC_KEY must be set by the build"
#endif

namespace vorn {

using json = nlohmann::ordered_json;

namespace {

const QString kInvalid = QStringLiteral("Invalid bootstrap");

// Any character outside the alphabet gives no value instead of being skipped, as Qt's lenient
// decoding would do.
std::optional<QByteArray> strictBase64(const json& value)
{
    if (!value.is_string())
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(
        QByteArray::fromStdString(value.get<std::string>()), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

json parseObject(const QByteArray& utf8)
{
    std::optional<json> doc = parseOutsideJson(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    if (!doc || !doc->is_object())
        throw FormatError(kInvalid);
    return std::move(*doc);
}

bool verifySignature(const QByteArray& payload, const QByteArray& signature, const QString& publicKeyBase64)
{
    const auto key
        = QByteArray::fromBase64Encoding(publicKeyBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // libsodium reads a fixed 32-byte key and 64-byte signature without being told their lengths,
    // so both sizes must be checked before the call.
    if (!key || key.decoded.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
               reinterpret_cast<const unsigned char*>(payload.constData()), quint64(payload.size()),
               reinterpret_cast<const unsigned char*>(key.decoded.constData()))
        == 0;
}

} // namespace

BootstrapSource BootstrapSource::builtIn()
{
    return { QStringLiteral(VORN_BOOTSTRAP_PUBLIC_KEY),
        { QUrl(QStringLiteral("https://raw.githubusercontent.com/vorn-app/bootstrap/main/android.json")),
            QUrl(QStringLiteral("https://cdn.jsdelivr.net/gh/vorn-app/bootstrap@main/android.json")),
            QUrl(QStringLiteral("https://api.github.com/repos/vorn-app/bootstrap/contents/android.json?ref=main")) } };
}

SignedBootstrap::SignedBootstrap(
    SettingsStore& settings, Clock& clock, BootstrapSource source, const HttpTransport* transport, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_clock(clock)
    , m_source(std::move(source))
    , m_transport(transport)
{
    // Returns 1 when the library is already initialised, so creating several objects is fine; only
    // a negative value is fatal.
    if (sodium_init() < 0)
        qFatal("libsodium could not be initialised");
}

SignedBootstrap::~SignedBootstrap() = default;

// Concurrent callers share one download: the first creates the PendingRun, later ones wait for its
// result, and their own proxy is not used. Failures show up only as false.
QCoro::Task<bool> SignedBootstrap::refresh(std::optional<QString> proxy, bool force)
{
    loadStored();
    if (m_pending)
        co_return co_await PendingRun::wait(m_pending);
    const qint64 now = m_clock.nowMs();
    // force skips this six-hour interval but not the spacing below. After an attempt at 0 s, a
    // forced call at 30 s returns false and one at 60 s downloads.
    if (!force && m_lastSuccessAt && now - *m_lastSuccessAt < Millis(kRefreshInterval).count())
        co_return false;
    if (m_lastAttemptAt && now - *m_lastAttemptAt < Millis(kAttemptSpacing).count())
        co_return false;

    // Set before the download, so failed attempts count towards the spacing too.
    m_lastAttemptAt = now;
    auto run = std::make_shared<PendingRun>();
    m_pending = run;
    QPointer<SignedBootstrap> self(this);
    const bool result = co_await fetchFromMirrors(std::move(proxy));
    // Cleared before finish, so code that finish sets going finds no finished run to wait on. The
    // run is shared, so waiters get their result even if this object was destroyed meanwhile.
    if (self && m_pending == run)
        m_pending.reset();
    run->finish(result);
    co_return result;
}

void SignedBootstrap::loadStored()
{
    if (m_storedLoaded)
        return;
    // Set before the attempt, so a rejected document is not verified again on each refresh.
    // Loading leaves m_lastSuccessAt unset, so the first refresh still downloads.
    m_storedLoaded = true;
    const auto stored = m_settings.signedBootstrap();
    if (!stored)
        return;
    try {
        apply(*stored);
    } catch (const std::exception&) {
        // An expired or no longer valid document is simply not used.
    }
}

QCoro::Task<bool> SignedBootstrap::fetchFromMirrors(std::optional<QString> proxy)
{
    // The loop works on local copies because the object can be destroyed during each download;
    // members are touched again only after the self check.
    QPointer<SignedBootstrap> self(this);
    const QList<QUrl> mirrors = m_source.mirrors;
    Clock* clock = &m_clock;
    const HttpTransport* transport = m_transport;
    for (const QUrl& mirror : mirrors) {
        std::optional<QString> text;
        try {
            text = co_await fetchBootstrapDocument(mirror, proxy, clock, transport);
        } catch (const std::exception&) {
            // Mirrors fail silently: the next one may answer.
        }
        if (!self)
            co_return false;
        if (!text)
            continue;
        try {
            apply(*text);
        } catch (const std::exception&) {
            // A mirror with a stale or badly signed copy counts like one that did not answer.
            continue;
        }
        m_lastSuccessAt = m_clock.nowMs();
        // Stored only after apply succeeded, so a bad download cannot replace the last good
        // document.
        m_settings.setSignedBootstrap(*text);
        co_return true;
    }
    co_return false;
}

// Members are assigned only after the last check, so a throw leaves the previous bases and issue
// time in force.
void SignedBootstrap::apply(const QString& text)
{
    const json document = parseObject(text.toUtf8());
    // The contains test is required: operator[] on a const json must not be given a missing key.
    const auto payload = document.contains("payload") ? strictBase64(document["payload"]) : std::nullopt;
    const auto signature = document.contains("signature") ? strictBase64(document["signature"]) : std::nullopt;
    if (!payload || !signature)
        throw FormatError(kInvalid);
    // The signature covers the decoded payload bytes, not the JSON around them. Nothing inside the
    // payload is read before it holds.
    if (!verifySignature(*payload, *signature, m_source.publicKey))
        throw FormatError(QStringLiteral("Invalid bootstrap signature"));
    if (!decodeUtf8Strict(*payload))
        throw FormatError(kInvalid);
    const json body = parseObject(*payload);

    const qint64 now = m_clock.nowMs() / 1000;
    const auto integer = [&](const char* key) -> std::optional<qint64> {
        if (!body.contains(key) || !body[key].is_number_integer())
            return std::nullopt;
        // An unsigned value above INT64_MAX would turn negative in the conversion below, so it
        // counts as missing.
        if (body[key].is_number_unsigned() && body[key].get<quint64>() > quint64(INT64_MAX))
            return std::nullopt;
        return body[key].get<qint64>();
    };
    const auto issued = integer("issued_at");
    const auto expires = integer("expires_at");
    const bool versionOk = body.contains("version") && body["version"].is_number() && body["version"] == 1;
    // Times are in seconds. With now at 1000, an issue time of 1300 passes and 1301 fails; an
    // expiry of 1001 passes and 1000 fails. The last test matters because of that slack: issued at
    // 1300 with expiry at 1200 would pass the others. An issue time equal to the current one is
    // accepted, so the document in use can be applied again.
    if (!versionOk || !issued || !expires || *issued < m_issuedAt || *issued > now + kFutureSlackSeconds
        || now >= *expires || *issued >= *expires)
        throw FormatError(QStringLiteral("Outdated bootstrap"));

    const QString invalidApi = QStringLiteral("Invalid bootstrap API");
    if (!body.contains("api_bases") || !body["api_bases"].is_array())
        throw FormatError(invalidApi);
    const json& list = body["api_bases"];
    if (list.empty() || list.size() > kMaxBases)
        throw FormatError(invalidApi);
    QStringList bases;
    for (const json& entry : list) {
        if (!entry.is_string())
            throw FormatError(invalidApi);
        const QString base = QString::fromStdString(entry.get<std::string>());
        // One bad entry rejects the whole document, so a list is never applied in part.
        if (!isValidApiBase(base))
            throw FormatError(invalidApi);
        bases.append(base);
    }
    m_apiBases = withoutDuplicates(bases);
    m_issuedAt = *issued;
}

// Supplies limits, error texts and the header; fetchDocumentText does the transfer. Clock and
// transport come as plain pointers so that the download does not depend on the SignedBootstrap
// that asked for it.
QCoro::Task<QString> fetchBootstrapDocument(
    QUrl uri, std::optional<QString> proxy, Clock* clock, const HttpTransport* transport)
{
    const DocumentFetch limits { SignedBootstrap::kConnectTimeout, SignedBootstrap::kTotalLimit,
        SignedBootstrap::kMaxBytes, QStringLiteral("Bootstrap unavailable"), QStringLiteral("Bootstrap too large") };
    // The contents API answers with the raw file only when asked this way;
    // the other mirrors ignore the header.
    return fetchDocumentText(std::move(uri), { { "accept", "application/vnd.github.raw+json" } }, limits,
        std::move(proxy), clock, transport);
}

} // namespace vorn
