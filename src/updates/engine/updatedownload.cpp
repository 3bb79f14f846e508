/*
 * Streams one file over HTTP to disk under size and time limits and, if asked, compares its
 * SHA-256. DownloadMember's factories hold the limits and messages for a kind of file;
 * streamToFile runs one FileTransfer with them, and downloadWithHostFallback offers that as an
 * attempt for candidate addresses. Inside a transfer, control passes from start to onHead, onChunk
 * and onFinished on the event loop. Success and failure both end in finish, which sets m_done and
 * queues the done signal; the waiting coroutine then reads the outcome through result.
 */
#include "updates/engine/updatedownload.h"

#include "base/appcontroller_downloads.h"
#include "service/formaterror.h"
#include "service/httpclient.h"
#include "service/httperror.h"
#include "service/serviceendpoints.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <qcorosignal.h>

#include <memory>

namespace vorn {

namespace {

// One download in flight: the reply, its three time-outs and the file it
// writes. The waiting task resumes from the event loop once it is done.
class FileTransfer final : public QObject {
    Q_OBJECT
public:
    // A single one-shot timer serves connecting, waiting for the head and waiting for data. Its
    // handler reads m_timeoutText when it fires, so the message is that of the phase armed last.
    // Without a clock in the context, the object's own system clock is used.
    FileTransfer(DownloadContext context, DownloadMember member, ProgressCallback progress)
        : m_context(context)
        , m_member(std::move(member))
        , m_progress(std::move(progress))
    {
        Clock* clock = context.clock ? context.clock : &m_systemClock;
        m_timer = clock->createTimer();
        m_timer->setSingleShot(true);
        connect(m_timer.get(), &ClockTimer::timeout, this,
            [this] { fail(std::make_exception_ptr(HttpError(HttpError::Kind::timeout, m_timeoutText))); });
    }

    void start(const QUrl& uri, const QString& path)
    {
        m_file.setFileName(path);
        // With redirects not followed, a 3xx answer keeps its own status and is refused in onHead
        // like anything but 200.
        m_manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        m_manager.setAutoDeleteReplies(false);
        m_manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        QNetworkRequest request(uri);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        // Zero turns off Qt's own transfer time-out and leaves m_timer in charge of the deadlines.
        request.setTransferTimeout(0);
        if (m_context.transport)
            m_context.transport->route(request);
        // The shorter limit wins, so a member can tighten kDownloadOpenTimeout but not extend it.
        // Armed before the request goes out, so that connecting is covered.
        arm(std::min<Millis>(m_member.connectTimeout, kDownloadOpenTimeout), QStringLiteral("Connection timed out"));
        m_reply = m_manager.get(request);
        connect(m_reply, &QNetworkReply::requestSent, this,
            [this] { arm(kDownloadHeadTimeout, QStringLiteral("No answer in time")); });
        connect(m_reply, &QNetworkReply::metaDataChanged, this, &FileTransfer::onHead);
        connect(m_reply, &QNetworkReply::readyRead, this, &FileTransfer::onChunk);
        connect(m_reply, &QNetworkReply::finished, this, &FileTransfer::onFinished);
    }

    bool isDone() const { return m_done; }
    // Meaningful only once isDone is true; before that, the absence of an error just means the
    // transfer is still running.
    void result()
    {
        if (m_error)
            std::rethrow_exception(m_error);
    }

Q_SIGNALS:
    void done();

private:
    void arm(Millis interval, const QString& text)
    {
        m_timeoutText = text;
        m_timer->start(interval);
    }

    void onHead()
    {
        // Reached from the head signal, onChunk and onFinished, and the signal itself can repeat;
        // the flag keeps the file from being opened and truncated twice.
        if (m_headSeen || m_done)
            return;
        m_headSeen = true;
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200) {
            // Failed once the reply has finished: aborting inside its own
            // head notification upsets the network stack.
            m_refused
                = std::make_exception_ptr(HttpError(HttpError::Kind::badStatus, QStringLiteral("HTTP %1").arg(status)));
            // Gives the refused reply one last interval to finish. Its body does not renew this
            // deadline, so a slow error page cannot hold the transfer open.
            arm(kDownloadChunkTimeout, QStringLiteral("No data in time"));
            return;
        }
        // An exact size is taken as it is. Otherwise a declared size below 1 falls back to
        // Content-Length, and the result must lie in 1..maxBytes: declared 0 with a header of 40
        // expects 40 bytes, while declared 0 without a header fails with sizeMessage.
        if (m_member.exactSize) {
            m_expected = *m_member.exactSize;
        } else {
            m_expected = m_member.declaredSize;
            if (m_expected < 1) {
                const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
                m_expected = length.isValid() ? length.toLongLong() : 0;
            }
            if (m_expected < 1 || m_expected > m_member.maxBytes) {
                fail(std::make_exception_ptr(MessageError(m_member.sizeMessage)));
                return;
            }
        }
        // Opened only after the head was accepted, so a refused status leaves an existing file
        // untouched. Truncating discards what an earlier attempt wrote.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            fail(std::make_exception_ptr(MessageError(m_file.errorString())));
            return;
        }
        // The other members had their 0 reported by streamToFile before the request.
        if (!m_member.progressBeforeRequest)
            report(0.0);
        arm(kDownloadChunkTimeout, QStringLiteral("No data in time"));
    }

    void onChunk()
    {
        // The expected size must be known and the file open before a byte is written.
        if (!m_headSeen)
            onHead();
        if (m_refused) {
            // Read and dropped, so that an error page never lands in the file.
            m_reply->readAll();
            return;
        }
        // onHead may have failed just now; finish has then cleared m_reply, so this check must
        // come before the read below.
        if (m_done || !m_file.isOpen())
            return;
        const QByteArray chunk = m_reply->readAll();
        if (chunk.isEmpty())
            return;
        // Counted before writing, so the file never grows past the expected size: with 600 of 1000
        // bytes stored, a chunk of 500 makes 1100 and fails unwritten.
        m_total += chunk.size();
        if (m_total > m_expected) {
            fail(std::make_exception_ptr(MessageError(m_member.largerMessage)));
            return;
        }
        if (m_file.write(chunk) != chunk.size()) {
            fail(std::make_exception_ptr(MessageError(m_file.errorString())));
            return;
        }
        // Renewed with each stored chunk, so this limits a stall and not the length of the whole
        // download.
        arm(kDownloadChunkTimeout, QStringLiteral("No data in time"));
        // The checks above leave 1 <= m_total <= m_expected, so the divisor is not zero and the
        // value does not exceed 1.
        report(double(m_total) / double(m_expected));
    }

    void onFinished()
    {
        if (m_done)
            return;
        if (!m_headSeen && m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            onHead();
        // Takes in data still buffered in the reply. This can itself fail the transfer, hence the
        // second look at m_done.
        onChunk();
        if (m_done)
            return;
        // Tested before the reply's own error, because Qt also sets one for 4xx and 5xx answers
        // and the stored status error should win.
        if (m_refused) {
            fail(m_refused);
            return;
        }
        if (m_reply->error() != QNetworkReply::NoError && m_reply->error() != QNetworkReply::ContentNotFoundError) {
            fail(std::make_exception_ptr(HttpError(HttpError::Kind::connection, m_reply->errorString())));
            return;
        }
        // Closing flushes QFile's buffer, so streamToFile can then hash the file by its path.
        m_file.close();
        // A surplus was already caught in onChunk, so only a shortfall arrives here, such as 900
        // of 1000 bytes.
        if (m_total != m_expected) {
            fail(std::make_exception_ptr(MessageError(m_member.incompleteMessage)));
            return;
        }
        finish();
    }

    void report(double value)
    {
        if (m_progress)
            m_progress(value);
    }

    // The first error wins; later ones, such as a time-out after a write failure, are ignored.
    void fail(std::exception_ptr error)
    {
        if (m_done)
            return;
        m_error = std::move(error);
        finish();
    }

    void finish()
    {
        if (m_done)
            return;
        // Set first, and the reply is disconnected before abort, because abort emits finished at
        // once and would lead back into onFinished.
        m_done = true;
        m_timer->stop();
        if (m_file.isOpen())
            m_file.close();
        if (m_reply) {
            m_reply->disconnect(this);
            if (m_reply->isRunning())
                m_reply->abort();
            // This may run inside one of the reply's own signals, where deleting it directly is
            // not allowed.
            m_reply->deleteLater();
            m_reply = nullptr;
        }
        // Queued, so the coroutine resumes after the current handler has returned; resuming may
        // release the last shared_ptr to this object.
        QMetaObject::invokeMethod(this, &FileTransfer::done, Qt::QueuedConnection);
    }

    DownloadContext m_context;
    DownloadMember m_member;
    ProgressCallback m_progress;
    // Must stay above m_timer: members are destroyed in reverse order, so a timer made by this
    // clock goes first.
    SystemClock m_systemClock;
    std::unique_ptr<ClockTimer> m_timer;
    QString m_timeoutText;
    QNetworkAccessManager m_manager;
    QPointer<QNetworkReply> m_reply;
    QFile m_file;
    qint64 m_expected = 0;
    qint64 m_total = 0;
    bool m_headSeen = false;
    // Holds the status error from onHead until the reply finishes; m_error is the final outcome.
    std::exception_ptr m_refused;
    bool m_done = false;
    std::exception_ptr m_error;
};

} // namespace

namespace {

DownloadMember releaseFile(qint64 declaredSize, qint64 maxBytes, QString sizeMessage, QString largerMessage)
{
    // Sets neither an exact size nor a checksum, so the range check against maxBytes in onHead
    // applies.
    DownloadMember member;
    member.declaredSize = declaredSize;
    member.maxBytes = maxBytes;
    member.sizeMessage = std::move(sizeMessage);
    member.largerMessage = std::move(largerMessage);
    member.incompleteMessage = QStringLiteral("файл скачался не целиком");
    return member;
}

} // namespace

DownloadMember DownloadMember::diskImage(qint64 declaredSize)
{
    return releaseFile(declaredSize, kDiskImageMaxBytes, QStringLiteral("неверный размер файла"),
        QStringLiteral("файл больше заявленного"));
}

DownloadMember DownloadMember::fullPackage(qint64 declaredSize)
{
    return releaseFile(declaredSize, kPackageMaxBytes, QStringLiteral("неверный размер APK"),
        QStringLiteral("APK больше заявленного"));
}

DownloadMember DownloadMember::patch(qint64 size, QString sha256)
{
    DownloadMember member;
    member.connectTimeout = 15s;
    // Makes onHead skip the declared size, Content-Length and maxBytes; the byte count must then
    // match exactly.
    member.exactSize = size;
    member.largerMessage = QStringLiteral("патч больше заявленного");
    member.incompleteMessage = QStringLiteral("патч скачался не целиком");
    member.sha256 = std::move(sha256);
    member.sha256Message = QStringLiteral("патч не сошёлся по SHA-256");
    member.progressBeforeRequest = false;
    return member;
}

QCoro::Task<> streamToFile(
    DownloadContext context, DownloadMember member, QUrl uri, QString file, ProgressCallback progress)
{
    if (member.progressBeforeRequest && progress)
        progress(0.0);
    // Copied out first, since member is moved into the transfer below.
    const std::optional<QString> sha256 = member.sha256;
    const QString sha256Message = member.sha256Message;
    auto transfer = std::make_shared<FileTransfer>(context, std::move(member), progress);
    transfer->start(uri, file);
    if (!transfer->isDone())
        co_await qCoro(transfer.get(), &FileTransfer::done);
    transfer->result();
    // sha256OfFile gives lower-case hex, so the expected digest is lowered to match.
    if (sha256 && sha256OfFile(file) != sha256->toLower())
        throw MessageError(sha256Message);
}

QCoro::Task<> downloadWithHostFallback(ServiceEndpoints& endpoints, DownloadContext context, DownloadMember member,
    QUrl uri, QString file, ProgressCallback progress)
{
    // Each candidate starts over with its own copy of member and the same path, so bytes from two
    // hosts are never joined. The bool carries no information. As this lambda is a coroutine, the
    // named object must outlive the await.
    std::function<QCoro::Task<bool>(QUrl)> attempt
        = [context, member, file, progress](QUrl candidate) -> QCoro::Task<bool> {
        co_await streamToFile(context, member, std::move(candidate), file, progress);
        co_return true;
    };
    co_await withDownloadHostFallback<bool>(endpoints, std::move(uri), attempt);
}

QCoro::Task<> downloadUpdateFile(ServiceEndpoints& endpoints, DownloadContext context, QUrl url, qint64 size,
    QString file, ProgressCallback progress, qint64 maxBytes)
{
    DownloadMember member = DownloadMember::diskImage(size);
    // Replaces the disk image cap with the caller's; the messages stay those of a disk image.
    member.maxBytes = maxBytes;
    co_await downloadWithHostFallback(
        endpoints, context, std::move(member), std::move(url), std::move(file), std::move(progress));
}

QString sha256OfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads from the device piece by piece, so a large file is not loaded whole.
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace vorn

#include "updatedownload.moc"
