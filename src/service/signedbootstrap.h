#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace vorn {

using namespace std::chrono_literals;

class Clock;
class HttpTransport;
class PendingRun;
class SettingsStore;

// Where the signed list of API bases is published and the key it is signed with.
struct BootstrapSource {
    QString publicKey; // standard Base64 of the 32-byte Ed25519 key
    QList<QUrl> mirrors; // tried in this order

    // The key is the build's setting; the mirrors are the raw file, its CDN
    // copy and the hosting service's contents API.
    static BootstrapSource builtIn();
};

// The signed bootstrap: API bases published outside the service's own domains,
// so that new bases can be learnt when every known one is blocked. The last
// verified document is stored and applied again at the next start.
class SignedBootstrap : public QObject {
    Q_OBJECT
public:
    static constexpr auto kRefreshInterval = std::chrono::hours(6);
    static constexpr auto kAttemptSpacing = 60s;
    static constexpr auto kConnectTimeout = 4s;
    static constexpr auto kTotalLimit = 6s;
    static constexpr qint64 kMaxBytes = 8192;
    static constexpr qint64 kFutureSlackSeconds = 300;
    static constexpr int kMaxBases = 8;

    SignedBootstrap(SettingsStore& settings, Clock& clock, BootstrapSource source,
        const HttpTransport* transport = nullptr, QObject* parent = nullptr);
    ~SignedBootstrap() override;

    // True when a new document was downloaded, verified and applied; never fails.
    QCoro::Task<bool> refresh(std::optional<QString> proxy = std::nullopt, bool force = false);
    // Applies the stored document, once per run; a document that no longer
    // verifies is ignored.
    void loadStored();
    QCoro::Task<bool> fetchFromMirrors(std::optional<QString> proxy);
    // Verifies and applies a document, or throws FormatError.
    void apply(const QString& text);

    const QStringList& apiBases() const { return m_apiBases; }
    qint64 issuedAt() const { return m_issuedAt; }

private:
    SettingsStore& m_settings;
    Clock& m_clock;
    BootstrapSource m_source;
    const HttpTransport* m_transport;
    QStringList m_apiBases;
    qint64 m_issuedAt = 0;
    bool m_storedLoaded = false;
    std::optional<qint64> m_lastAttemptAt;
    std::optional<qint64> m_lastSuccessAt;
    std::shared_ptr<PendingRun> m_pending;
};

// One download of the document: GET without redirects, 4 s to connect, 6 s in
// all, at most 8192 bytes of strict UTF-8. Throws HttpError or FormatError.
QCoro::Task<QString> fetchBootstrapDocument(
    QUrl uri, std::optional<QString> proxy, Clock* clock, const HttpTransport* transport);

} // namespace vorn
