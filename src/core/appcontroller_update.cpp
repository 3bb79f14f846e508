// The controller's side of the application update and the crash reports.
#include "core/appcontroller.h"

#include "store/applog.h"
#include "store/settingsstore.h"
#include "platform/clock.h"
#include "platform/keyvaluestore.h"
#include "updates/engine/releasefeed.h"
#include "core/updateservices.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <exception>

namespace vorn {

namespace {

const QString kUpdateTag = QStringLiteral("Update");
const QString kConsentKey = QStringLiteral("vorn_crash_reports_consent");
const QString kConsentSinceKey = QStringLiteral("vorn_crash_reports_since");
const QString kInstallIdKey = QStringLiteral("vorn_install_id");
const QString kLegacyInstallIdKey = QStringLiteral("vorn_crash_reports_install_id");

bool isInstallId(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
    return pattern.match(text).hasMatch();
}

} // namespace

// Gives a directive only while the VPN reports running and a check endpoint exists. Otherwise the
// result is nullopt, and the release request is made without one.
std::optional<QString> AppController::tunnelProxyDirective() const
{
    if (m_vpn && m_vpn->status() == VpnStatus::running && m_checkEndpoint)
        return m_checkEndpoint->proxyDirective();
    return std::nullopt;
}

QCoro::Task<std::optional<AppUpdate>> AppController::checkForUpdate()
{
    // Without the service's access there is nothing to check, and nothing is claimed.
    if (m_isPreview || (!m_seams.fetchLatestRelease && !m_serviceAccess))
        co_return std::nullopt;
    QPointer self(this);
    // Separate statements: g++ 12 miscompiles co_await inside a conditional expression.
    std::optional<AppUpdate> found;
    if (m_seams.fetchLatestRelease)
        found = co_await m_seams.fetchLatestRelease(m_version, tunnelProxyDirective());
    else
        found = co_await fetchLatestRelease(updateServicesOf(*this), m_version, tunnelProxyDirective());
    // The awaited request can outlive the controller. The caller still gets the result then, but
    // no member may be touched.
    if (!self)
        co_return found;
    // An empty result also overwrites the member, so a check that finds nothing clears an earlier
    // release. A throwing fetch never gets here and leaves the earlier one in place.
    m_latestRelease = found;
    Q_EMIT changed();
    co_return found;
}

QCoro::Task<> AppController::autoCheckForUpdate()
{
    if (m_isPreview || !m_settings->autoUpdate() || (!m_seams.fetchLatestRelease && !m_serviceAccess))
        co_return;
    const qint64 now = m_clock->nowMs();
    if (m_lastUpdateCheck && now - m_lastUpdateCheck->toMSecsSinceEpoch() < kUpdateCheckInterval.count())
        co_return;
    // Stamped before the request starts, so a second call made while the first still waits is
    // turned away by the interval test above.
    m_lastUpdateCheck = QDateTime::fromMSecsSinceEpoch(now);

    QPointer self(this);
    std::optional<AppUpdate> update;
    // Null means no failure. An exception with an empty text still gives a non-null string and so
    // still counts as one.
    QString failure;
    try {
        update = co_await checkForUpdate();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (!failure.isNull()) {
        AppLog::warning(kUpdateTag, QStringLiteral("check failed: ") + failure);
        m_lastUpdateCheck.reset(); // the next start or return checks again
        co_return;
    }
    if (!update) {
        AppLog::info(kUpdateTag, QStringLiteral("up to date (") + m_version + u')');
        co_return;
    }
    AppLog::info(kUpdateTag, QStringLiteral("found ") + update->version);
    if (update->version != m_settings->skippedUpdate() && m_settings->shouldPromptUpdate(update->version)) {
        // Recorded and stored before the signal, so a slot that reads the pending update already
        // finds it.
        m_settings->setUpdatePrompted(update->version);
        m_pendingUpdate = update;
        Q_EMIT pendingUpdateChanged();
    }
}

QCoro::Task<std::optional<QString>> AppController::downloadUpdate()
{
    // The progress is the guard: one download at a time.
    if (!m_latestRelease || m_updateProgress)
        co_return std::nullopt;
    // A copy, because a new check or skipUpdateVersion() can replace or reset m_latestRelease
    // while the installation is awaited.
    const AppUpdate release = *m_latestRelease;
    m_updateProgress = 0.0;
    Q_EMIT changed();
    QPointer self(this);
    QString failure;
    try {
        co_await installControllerUpdate(*this, release);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return std::nullopt;
    std::optional<QString> shown;
    if (!failure.isNull()) {
        AppLog::error(kUpdateTag, QStringLiteral("download failed"), failure);
        shown = QStringLiteral("Не удалось скачать обновление: ") + failure;
        m_lastError = shown;
    }
    // Cleared after success and failure alike; left set, it would make every later call return at
    // the guard.
    m_updateProgress.reset();
    Q_EMIT changed();
    co_return shown;
}

void AppController::skipUpdateVersion(const QString& version)
{
    m_settings->setUpdateSkipped(version);
    if (m_latestRelease && m_latestRelease->version == version)
        m_latestRelease.reset();
    Q_EMIT changed();
}

void AppController::setAutoUpdate(bool enabled)
{
    m_settings->setAutoUpdate(enabled);
    Q_EMIT changed();
}

void AppController::loadCrashReportsConsent()
{
    if (m_crashReportsLoaded)
        return;
    m_crashReportsLoaded = true;
    m_crashReportsConsent = m_store->getBool(kConsentKey);
}

void AppController::setCrashReportsConsent(bool consent)
{
    const bool wasOn = m_crashReportsConsent.value_or(false);
    m_store->setBool(kConsentKey, consent);
    // The start time moves only when consent goes from off to on. Consent given at 1000 and
    // confirmed at 2000 keeps 1000; withdrawn and given again at 3000, it becomes 3000.
    if (consent && !wasOn)
        m_store->setInt(kConsentSinceKey, m_clock->nowMs());
    m_crashReportsConsent = consent;
    // Marks the value as loaded, so a later loadCrashReportsConsent() does not read the store over
    // it.
    m_crashReportsLoaded = true;
    Q_EMIT changed();
}

// Looks in memory, then under the current key, then under the legacy key, and makes a random id
// when neither stored value is well formed.
QString AppController::installId()
{
    if (m_installId)
        return *m_installId;
    QString id = m_store->getString(kInstallIdKey).value_or(QString());
    if (id.isEmpty())
        id = m_store->getString(kLegacyInstallIdKey).value_or(QString());
    if (!isInstallId(id)) {
        quint32 words[4];
        QRandomGenerator::system()->fillRange(words, 4);
        // Four 32-bit words are 16 bytes, which toHex() turns into 32 lower-case digits, the form
        // isInstallId() accepts on the next start.
        id = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
    }
    // Writes only on a difference: a legacy or new id is stored under the current key once, and
    // later starts find it there.
    if (m_store->getString(kInstallIdKey) != id)
        m_store->setString(kInstallIdKey, id);
    m_installId = id;
    return id;
}

} // namespace vorn
