#pragma once

#include "platform/clock.h"

#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace vorn {

using namespace std::chrono_literals;

class HttpTransport;
class ServiceEndpoints;

using ProgressCallback = std::function<void(double)>;

inline constexpr std::chrono::milliseconds kDownloadOpenTimeout = 8s;
inline constexpr std::chrono::milliseconds kDownloadHeadTimeout = 12s;
inline constexpr std::chrono::milliseconds kDownloadChunkTimeout = 20s;
inline constexpr qint64 kDiskImageMaxBytes = 536870912;
inline constexpr qint64 kPackageMaxBytes = 134217728;

// One kind of streamed download: its client, size rule and messages.
struct DownloadMember {
    std::chrono::milliseconds connectTimeout { 5s };
    // Release files: the feed's size, else the answer's length, within
    // 1..maxBytes. Patches: exactly the manifest's size.
    std::optional<qint64> exactSize;
    qint64 declaredSize = 0;
    qint64 maxBytes = 0;
    QString sizeMessage;
    QString largerMessage;
    QString incompleteMessage;
    std::optional<QString> sha256; // checked after the download
    QString sha256Message;
    bool progressBeforeRequest = true;

    static DownloadMember diskImage(qint64 declaredSize);
    static DownloadMember fullPackage(qint64 declaredSize);
    static DownloadMember patch(qint64 size, QString sha256);
};

// Where the download goes out: the clock of its time-outs and the transport
// of the service's hosts (the test peers' in tests).
struct DownloadContext {
    Clock* clock = nullptr;
    const HttpTransport* transport = nullptr;
};

// One streamed download attempt of uri into file, chunk by chunk; throws
// the member's message (or the client's) on failure.
QCoro::Task<> streamToFile(
    DownloadContext context, DownloadMember member, QUrl uri, QString file, ProgressCallback progress);

// Every download host in turn; the one that served it goes first next time.
QCoro::Task<> downloadWithHostFallback(ServiceEndpoints& endpoints, DownloadContext context, DownloadMember member,
    QUrl uri, QString file, ProgressCallback progress);

// The macOS release file through the download hosts.
QCoro::Task<> downloadUpdateFile(ServiceEndpoints& endpoints, DownloadContext context, QUrl url, qint64 size,
    QString file, ProgressCallback progress, qint64 maxBytes = kDiskImageMaxBytes);

// Lower-case hexadecimal SHA-256 of the file, read as a stream; empty when
// it cannot be read.
QString sha256OfFile(const QString& path);

} // namespace vorn
