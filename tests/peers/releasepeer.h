#pragma once

#include "peers/servicestandin.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

namespace vorn::test {

// How the stand-in serves one file: its status, the length it declares, the
// bytes it really sends, in chunks with a pause between them, and whether
// it stalls (keeps the connection open and sends nothing more).
struct FileScript {
    int status = 200;
    QByteArray body;
    std::optional<qint64> declaredLength; // none: the body's own length
    bool noLength = false; // no Content-Length at all; the close ends the body
    int chunkSize = 65536;
    std::chrono::milliseconds pause { 0 };
    std::optional<qint64> stallAfter; // bytes sent before it stops speaking
};

// The release side of the stand-in service: feeds and checksum lists on
// the API bases, release files and Android patches on the download hosts.
class ReleasePeer {
public:
    explicit ReleasePeer(ServiceStandIn& standIn);

    static QString apiHost(int index = 0);
    static QString downloadHost(int index = 0);
    static QString fileUrl(const QString& name, int host = 0);

    static nlohmann::ordered_json asset(const QString& name, const QString& url, qint64 size);
    static nlohmann::ordered_json release(
        const QString& tag, const nlohmann::ordered_json& assets, const QString& body = {});
    // "<sha256>  <name>\n"
    static QByteArray checksumLine(const QByteArray& content, const QString& name);
    static QString sha256(const QByteArray& content);
    // A binary delta from one package to the next, made with xdelta3 and
    // compressed with gzip, as the service publishes it; empty on failure.
    static QByteArray makePatch(const QByteArray& from, const QByteArray& to);

    // On every API base of this platform's paths.
    void publishFeed(const nlohmann::ordered_json& feed, int status = 200);
    void publishFeedBody(const QByteArray& body, int status = 200);
    void publishChecksums(const QByteArray& text, int status = 200);
    void serveFile(const QString& host, const QString& path, FileScript script);
    void servePatchManifest(const QString& apkName, const nlohmann::ordered_json& manifest, int host = 0);
    void servePatch(const QString& apkName, const QString& fromSha256, const QByteArray& patch, int host = 0);

    static StandInReply streamed(FileScript script);

private:
    ServiceStandIn& m_standIn;
};

} // namespace vorn::test
