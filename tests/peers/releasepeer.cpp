#include "peers/releasepeer.h"

#include "platform/platformflags.h"
#include "service/serviceendpoints.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace vorn::test {

namespace {

// The platform is read at run time: "releases" gives /api/app/android/releases on Android and
// /api/app/macos/releases everywhere else.
QString platformPath(const char* leaf)
{
    return QStringLiteral("/api/app/%1/%2")
        .arg(PlatformFlags::isAndroid() ? QStringLiteral("android") : QStringLiteral("macos"),
            QString::fromLatin1(leaf));
}

// Blocks for up to 30 seconds. A tool that cannot start, crashes, runs over time or exits with a
// code other than 0 counts as failure. With outputFile set, standard output goes to that file.
bool runTool(const QString& program, const QStringList& arguments, const QString& outputFile = {})
{
    QProcess process;
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Sends the head and then the body chunk by chunk, pausing between chunks.
struct Streamer {
    QPointer<QSslSocket> socket;
    FileScript script;
    qint64 sent = 0;

    // Sends one chunk per call and then schedules itself. With 150000 bytes and chunks of 65536 it
    // writes 65536, 65536 and 18928 bytes, and a fourth call finds nothing left and closes the
    // connection.
    void next(const std::shared_ptr<Streamer>& self)
    {
        if (!socket)
            return;
        // A stall point beyond the end is capped at the body's size, so stallAfter 10 with a
        // 4-byte body sends all 4 bytes and then stalls.
        const qint64 limit
            = script.stallAfter ? std::min<qint64>(*script.stallAfter, script.body.size()) : script.body.size();
        if (sent >= limit) {
            // A stalled script leaves the socket open. No timer is pending then, so the last
            // reference to the streamer goes away while the connection stays.
            if (!script.stallAfter)
                socket->disconnectFromHost();
            return;
        }
        const qint64 size = std::min<qint64>(script.chunkSize, limit - sent);
        socket->write(script.body.mid(sent, size));
        sent += size;
        // The lambda's shared pointer is what keeps the streamer alive between chunks. The socket
        // is the timer's context, so destroying the socket cancels the pending chunk. Even a pause
        // of 0 goes back through the event loop.
        QTimer::singleShot(script.pause, socket.data(), [self] { self->next(self); });
    }
};

} // namespace

ReleasePeer::ReleasePeer(ServiceStandIn& standIn)
    : m_standIn(standIn)
{
}

QString ReleasePeer::apiHost(int index)
{
    return QUrl(ServiceEndpoints::builtInApiBases().at(index)).host();
}

QString ReleasePeer::downloadHost(int index)
{
    return ServiceEndpoints::builtInDownloadHosts().at(index);
}

QString ReleasePeer::fileUrl(const QString& name, int host)
{
    return QStringLiteral("https://") + downloadHost(host) + u'/' + name;
}

nlohmann::ordered_json ReleasePeer::asset(const QString& name, const QString& url, qint64 size)
{
    return { { "name", name.toStdString() }, { "browser_download_url", url.toStdString() }, { "size", size } };
}

nlohmann::ordered_json ReleasePeer::release(
    const QString& tag, const nlohmann::ordered_json& assets, const QString& body)
{
    return { { "tag_name", tag.toStdString() }, { "body", body.toStdString() }, { "assets", assets } };
}

QString ReleasePeer::sha256(const QByteArray& content)
{
    // toHex() gives lower-case digits, and the same form ends up in checksum lines.
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

QByteArray ReleasePeer::checksumLine(const QByteArray& content, const QString& name)
{
    return sha256(content).toLatin1() + "  " + name.toUtf8() + '\n';
}

// Everything happens in a temporary directory that is deleted on return, so the result is read
// into memory first. Both tools must be on the PATH.
QByteArray ReleasePeer::makePatch(const QByteArray& from, const QByteArray& to)
{
    QTemporaryDir dir;
    const QString old = dir.filePath(QStringLiteral("old.apk"));
    const QString next = dir.filePath(QStringLiteral("new.apk"));
    const QString delta = dir.filePath(QStringLiteral("delta"));
    const QString packed = dir.filePath(QStringLiteral("delta.gz"));
    // Each QFile closes at the end of its turn, so both packages are fully on disk before xdelta3
    // opens them.
    for (const auto& [path, content] : { std::pair { old, from }, std::pair { next, to } }) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return {};
    }
    // gzip -c writes to standard output, which is why only the second call passes an output file.
    if (!runTool(QStringLiteral("xdelta3"),
            { QStringLiteral("-e"), QStringLiteral("-f"), QStringLiteral("-s"), old, next, delta })
        || !runTool(QStringLiteral("gzip"), { QStringLiteral("-c"), delta }, packed))
        return {};
    QFile result(packed);
    return result.open(QIODevice::ReadOnly) ? result.readAll() : QByteArray();
}

void ReleasePeer::publishFeed(const nlohmann::ordered_json& feed, int status)
{
    publishFeedBody(QByteArray::fromStdString(feed.dump()), status);
}

// Takes raw bytes, so a test can also publish a feed that is not valid JSON.
void ReleasePeer::publishFeedBody(const QByteArray& body, int status)
{
    // The Android feed's query is not part of the route.
    const QString path = platformPath("releases");
    for (const QString& base : ServiceEndpoints::builtInApiBases())
        m_standIn.on(QUrl(base).host(), "GET", path, StandInReply::text(status, body, "application/json"));
}

void ReleasePeer::publishChecksums(const QByteArray& text, int status)
{
    for (const QString& base : ServiceEndpoints::builtInApiBases())
        m_standIn.on(
            QUrl(base).host(), "GET", platformPath("SHA256SUMS"), StandInReply::text(status, text, "text/plain"));
}

void ReleasePeer::serveFile(const QString& host, const QString& path, FileScript script)
{
    m_standIn.on(host, "GET", path, streamed(std::move(script)));
}

void ReleasePeer::servePatchManifest(const QString& apkName, const nlohmann::ordered_json& manifest, int host)
{
    m_standIn.on(downloadHost(host), "GET", QStringLiteral("/android-ota/%1.ota.json").arg(apkName),
        StandInReply::json(200, manifest));
}

// The old package's hash is part of the path, so patches from several older packages to one
// apkName can be served side by side.
void ReleasePeer::servePatch(const QString& apkName, const QString& fromSha256, const QByteArray& patch, int host)
{
    FileScript script;
    script.body = patch;
    serveFile(downloadHost(host), QStringLiteral("/android-ota/%1.%2.gfb.gz").arg(apkName, fromSha256), script);
}

// The lambda writes the whole response itself, head included, and holds its own copy of the
// script, so repeated requests each start from byte 0.
StandInReply ReleasePeer::streamed(FileScript script)
{
    StandInReply reply;
    reply.status = script.status;
    reply.stream = [script](QSslSocket* socket) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(script.status) + " Status\r\n";
        head += "Content-Type: application/octet-stream\r\n";
        // A declaredLength of 20 with a 10-byte body makes the client see the connection close 10
        // bytes early.
        if (!script.noLength)
            head
                += "Content-Length: " + QByteArray::number(script.declaredLength.value_or(script.body.size())) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        // Any status but 200 ends after the head; the body is not sent.
        if (script.status != 200) {
            socket->disconnectFromHost();
            return;
        }
        auto streamer = std::make_shared<Streamer>();
        streamer->socket = socket;
        streamer->script = script;
        streamer->next(streamer);
    };
    return reply;
}

} // namespace vorn::test
