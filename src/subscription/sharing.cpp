/*
 * Copies the subscription link, or shares it together with a picture of its QR card. A share runs
 * as one coroutine: the card is grabbed and encoded as PNG, written into a private folder, passed
 * with the link to the system share, and deleted afterwards. The service supplies the folder and
 * the share backend, while the sheet state holds the link and a busy flag that keeps a second
 * share from starting. The coroutine can outlive its state object, so it checks a guarded pointer
 * after waiting.
 */
#include "subscription/sharing.h"

#include "base/detached.h"
#include "look/haptics.h"
#include "look/toast.h"
#include "platform/systemshare.h"
#include "subscription/subscriptionlog.h"
#include "subscription/subscriptionstate.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QStandardPaths>

#include <qcorosignal.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {

namespace {

// The folder exists, is a real directory of this user, and is 0700.
bool preparePrivateDir(const QString& dir)
{
    const QByteArray path = QFile::encodeName(dir);
    // EEXIST is accepted here because the checks below judge whatever already has the name. Any
    // other failure may mean a missing parent, so the parents are created and mkdir is tried once
    // more; only the last folder gets 0700.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        QDir().mkpath(QFileInfo(dir).absolutePath());
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info {};
    // lstat describes a symbolic link itself rather than its target, so a link fails the directory
    // test.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    // An existing folder with, say, 0755 is tightened to 0700; if chmod fails, the folder is
    // refused.
    return (info.st_mode & 0777) == 0700 || ::chmod(path.constData(), 0700) == 0;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    // write may take fewer bytes than asked: with 10 bytes and a first write of 4, the next round
    // starts at offset 4 and asks for 6.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure as well, otherwise the loop could spin without progress.
        if (n <= 0)
            return false;
        done += n;
    }
    // The data reaches the disk before the caller renames the file, so the final name does not
    // appear ahead of its contents.
    return ::fsync(fd) == 0;
}

} // namespace

std::optional<QString> writePrivateFile(const QString& dir, const QString& name, const QByteArray& bytes)
{
    if (!preparePrivateDir(dir))
        return std::nullopt;
    const QString target = QDir(dir).filePath(name);
    // For a.png the template is .a.png.XXXXXX. It lies in the target folder, since rename works
    // only within one file system, and mkstemp fills in the X's in place, so temp then holds the
    // real name.
    QByteArray temp = QFile::encodeName(QDir(dir).filePath(QStringLiteral(".") + name + QStringLiteral(".XXXXXX")));
    const int fd = ::mkstemp(temp.data()); // O_EXCL, mode 0600
    if (fd < 0)
        return std::nullopt;
    const bool written = writeAll(fd, bytes);
    ::close(fd);
    // On either failure the temporary file is removed, and a file already under the target name
    // stays as it was.
    if (!written || ::rename(temp.constData(), QFile::encodeName(target).constData()) != 0) {
        ::unlink(temp.constData());
        return std::nullopt;
    }
    return target;
}

// Starts with the recording backend until setShare replaces it. The folder is only named here;
// writePrivateFile creates it on first use.
ShareService::ShareService(QObject* parent)
    : QObject(parent)
    , m_share(std::make_unique<RecordingSystemShare>())
    , m_directory(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/share"))
{
}

ShareService::~ShareService() = default;

ShareService* ShareService::of(QQmlEngine& engine)
{
    return engine.singletonInstance<ShareService*>(qmlTypeId("Vorn.Subscription", 1, 0, "ShareService"));
}

// The previous backend is destroyed here, so references taken earlier from share() end with it.
void ShareService::setShare(std::unique_ptr<SystemShare> share) { m_share = std::move(share); }

ShareSheetState::ShareSheetState(QObject* parent)
    : QObject(parent)
{
}

void ShareSheetState::setLink(const QString& link)
{
    if (link == m_link)
        return;
    m_link = link;
    Q_EMIT linkChanged();
}

// A service set by hand wins; otherwise the engine's is looked up once and remembered. Without an
// engine the result is null, which runShare reports as a failed share.
ShareService* ShareSheetState::service()
{
    if (!m_service) {
        if (QQmlEngine* engine = qmlEngine(this))
            m_service = ShareService::of(*engine);
    }
    return m_service;
}

void ShareSheetState::copy()
{
    if (QQmlEngine* engine = qmlEngine(this))
        Haptics::of(*engine)->hapticTap();
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_link);
    showToastFor(this, QStringLiteral("Ссылка скопирована"), SnackTone::success);
}

void ShareSheetState::share(QQuickItem* card)
{
    if (m_busy)
        return;
    fireAndForget(runShare(card), QStringLiteral("Subscription"), QStringLiteral("share"));
}

QCoro::Task<QByteArray> ShareSheetState::capturePng(QPointer<QQuickItem> card)
{
    // An item outside a window cannot be rendered. An empty array means "no picture" to runShare,
    // which then shares the link alone.
    if (!card || !card->window())
        co_return QByteArray();
    // A card of 200 × 240 points gives an image of 600 × 720 pixels.
    const QSize size = (QSizeF(card->width(), card->height()) * kPixelRatio).toSize();
    QSharedPointer<QQuickItemGrabResult> grab = card->grabToImage(size);
    if (!grab)
        co_return QByteArray();
    // The shared pointer lives in the coroutine frame and keeps the grab result alive until it is
    // ready.
    co_await qCoro(grab.data(), &QQuickItemGrabResult::ready);
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !grab->image().save(&buffer, "PNG"))
        co_return QByteArray();
    co_return png;
}

QCoro::Task<> ShareSheetState::runShare(QPointer<QQuickItem> card)
{
    if (m_busy)
        co_return;
    QPointer self(this);
    if (QQmlEngine* engine = qmlEngine(this))
        Haptics::of(*engine)->hapticTap();
    // Set before the first co_await, so a second call made while this one waits is turned away.
    m_busy = true;
    Q_EMIT busyChanged();
    ShareService* shares = service();
    std::optional<QString> file;
    bool failed = shares == nullptr;
    const QByteArray png = co_await capturePng(card);
    if (!self)
        co_return;
    // A missing picture is no failure, but a picture that could not be written is: then nothing is
    // shared.
    if (!failed && !png.isEmpty()) {
        file = writePrivateFile(shares->directory(), kSharedQrFileName, png);
        failed = !file;
    }
    if (!failed) {
        QStringList files;
        if (file)
            files.append(*file);
        try {
            co_await shares->share().share(m_link, files);
        } catch (const std::exception& error) {
            qCWarning(lcSubscriptionScreens) << "share failed:" << error.what();
            failed = true;
        }
    }
    // The picture carries the link: it does not outlive the share.
    if (file)
        QFile::remove(*file);
    // Checked only after the removal, so the file goes even when the sheet was closed during the
    // share.
    if (!self)
        co_return;
    if (failed)
        showToastFor(this, QStringLiteral("Не удалось поделиться"), SnackTone::error);
    m_busy = false;
    Q_EMIT busyChanged();
}

} // namespace vorn
