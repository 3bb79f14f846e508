#include "peers/supportpeer.h"

#include "core/appcontroller.h"
#include "service/serviceaccess.h"
#include "service/serviceendpoints.h"

#include <QUrl>

namespace vorn::test {

using json = nlohmann::ordered_json;

// Only the public key of the built-in bootstrap source is replaced, so data signed by the test's
// signer can be verified. The controller takes ownership of the new access object, which is why it
// is fetched back from there for the API bases and the return value.
ServiceAccess& accessThroughStandIn(AppController& controller, Clock& clock, const ServiceStandIn& standIn,
    const BootstrapSigner& signer, const QStringList& apiBases)
{
    BootstrapSource source = BootstrapSource::builtIn();
    source.publicKey = signer.publicKey();
    controller.setServiceAccess(
        std::make_unique<ServiceAccess>(controller.settings(), clock, standIn.transport(), source));
    controller.serviceAccess()->endpoints().setApiBaseUrls(apiBases);
    return *controller.serviceAccess();
}

// Deliberately strict: a deviation in framing gives no result instead of a partial list, so a test
// notices a malformed upload. At least one part is required.
std::optional<QList<FormPart>> parseMultipartForm(const QByteArray& contentType, const QByteArray& body)
{
    const qsizetype at = contentType.indexOf("boundary=");
    if (!contentType.startsWith("multipart/form-data") || at < 0)
        return std::nullopt;
    // Skips the 9 characters of "boundary=": a boundary of XYZ gives the delimiter --XYZ.
    const QByteArray delimiter = "--" + contentType.mid(at + 9).trimmed();
    if (!body.startsWith(delimiter + "\r\n"))
        return std::nullopt;
    QList<FormPart> parts;
    // Starts after the first delimiter and its line break; for --XYZ that is offset 7.
    qsizetype pos = delimiter.size() + 2;
    for (;;) {
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
        const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
        // A blank line found beyond the next delimiter belongs to a later part, which means this
        // one has no end to its headers.
        if (headerEnd < 0 || next < 0 || headerEnd > next)
            return std::nullopt;
        FormPart part;
        part.headerLines = body.mid(pos, headerEnd - pos).split('\n');
        // Splitting at the newline leaves a carriage return on the lines before the last; trimming
        // removes it.
        for (QByteArray& line : part.headerLines)
            line = line.trimmed();
        const QByteArray& disposition = part.headerLines.first();
        if (!disposition.startsWith("Content-Disposition: form-data;"))
            return std::nullopt;
        const qsizetype nameAt = disposition.indexOf("name=\"");
        if (nameAt < 0)
            return std::nullopt;
        part.name = disposition.mid(nameAt + 6, disposition.indexOf('"', nameAt + 6) - nameAt - 6);
        const qsizetype fileAt = disposition.indexOf("filename=\"");
        if (fileAt >= 0) {
            const qsizetype close = disposition.indexOf('"', fileAt + 10);
            // The quoted value must end the line: nothing may follow it.
            if (close < 0 || close != disposition.size() - 1)
                return std::nullopt;
            part.fileName = disposition.mid(fileAt + 10, close - fileAt - 10);
        }
        // The 4 bytes are the blank line after the headers. The line break before the next
        // delimiter belongs to the delimiter, so it is not part of the content and binary data
        // comes out unchanged.
        part.body = body.mid(headerEnd + 4, next - headerEnd - 4);
        parts.append(part);
        pos = next + 2 + delimiter.size();
        // The closing delimiter has two more dashes and must be the very end of the body; trailing
        // bytes fail the parse.
        if (body.mid(pos, 4) == "--\r\n" && pos + 4 == body.size())
            return parts;
        if (body.mid(pos, 2) != "\r\n")
            return std::nullopt;
        pos += 2;
    }
}

SupportPeer::SupportPeer(ServiceStandIn& standIn)
    : m_standIn(standIn)
    , m_host(QUrl(ServiceEndpoints::builtInApiBases().first()).host())
{
}

// Starts from an empty chat with no session, so a token from before is refused until a new session
// is requested. The handler captures this peer, which must therefore outlive the routes.
void SupportPeer::install()
{
    m_queued.clear();
    m_validToken.clear();
    m_issued = 0;
    m_nextRid = 1;
    m_ticket.reset();
    m_messages = json::array();
    m_byNonce.clear();
    m_media.clear();
    m_uploads.clear();
    const auto handler = [this](const StandInRequest& request) { return answer(request); };
    m_standIn.on(m_host, "POST", kSessionPath, handler);
    m_standIn.on(m_host, "GET", kChatPath, handler);
    m_standIn.on(m_host, "POST", kMessagePath, handler);
    m_standIn.on(m_host, "POST", kAttachmentPath, handler);
    m_standIn.on(m_host, "POST", kRatePath, handler);
}

// Replies queued for a path are used up one per request, first in first out. They come before the
// token check and leave the chat unchanged, which lets a test stage an error and then have the
// normal answer on a retry.
void SupportPeer::queue(const QString& path, StandInReply reply)
{
    m_queued[path].append(std::move(reply));
}

json SupportPeer::chatJson() const
{
    // The ticket is null until a first message, upload or operator action creates one.
    return { { "ticket", m_ticket ? *m_ticket : json(nullptr) }, { "messages", m_messages } };
}

QList<json> SupportPeer::messageBodies() const
{
    QList<json> out;
    // A body that is not JSON appears as a discarded value, so the list keeps one entry per
    // request.
    for (const StandInRequest& request : requests(kMessagePath))
        out.append(json::parse(request.body.toStdString(), nullptr, false));
    return out;
}

bool SupportPeer::authorised(const StandInRequest& request) const
{
    // Without the check for an empty token, a bare "Bearer " header would match before a session
    // exists. Only the newest token is valid.
    return !m_validToken.isEmpty() && request.header("Authorization") == "Bearer " + m_validToken.toUtf8();
}

// Creates a ticket when there is none, or when the current one is closed and the client asked for
// a new chat: ticket 1 closed gives ticket 2. Otherwise a closed ticket stays closed. Earlier
// messages are kept either way.
void SupportPeer::ensureOpenTicket(bool newChat)
{
    if (!m_ticket || (newChat && m_ticket->value("status", "") == "closed")) {
        const int id = m_ticket ? m_ticket->value("id", 0) + 1 : 1;
        m_ticket = json { { "id", id }, { "status", "open" }, { "rating", nullptr }, { "needs_rating", false } };
    }
}

// Returns the number given to the message, which also forms the path of its media. Absent media is
// written as an explicit null.
int SupportPeer::addMessage(const QString& text, bool op, std::optional<QString> media)
{
    const int rid = m_nextRid++;
    json message = { { "rid", rid }, { "text", text.toStdString() }, { "is_op", op } };
    message["media_type"] = media ? json(media->toStdString()) : json(nullptr);
    m_messages.push_back(message);
    return rid;
}

void SupportPeer::serveMedia(int rid, QByteArray bytes, QByteArray contentType)
{
    m_media.insert(rid, { bytes, contentType });
    // Each media message gets its own route, with the same order as answer(): queued reply, token
    // check, content.
    m_standIn.on(m_host, "GET", kMediaPrefix + QString::number(rid), [this, rid](const StandInRequest& request) {
        const auto queued = m_queued.find(kMediaPrefix + QString::number(rid));
        if (queued != m_queued.end() && !queued->isEmpty())
            return queued->takeFirst();
        if (!authorised(request))
            return StandInReply::json(401, { { "detail", "token expired" } });
        // value() returns a copy, and binding it to a const reference keeps that copy alive until
        // the reply is built.
        const auto& [body, type] = m_media.value(rid);
        StandInReply reply;
        reply.headers.append({ "Content-Type", type });
        reply.body = body;
        return reply;
    });
}

void SupportPeer::operatorSays(const QString& text)
{
    // Passing false means that an operator's message does not reopen or replace a closed ticket.
    ensureOpenTicket(false);
    addMessage(text, true, std::nullopt);
}

void SupportPeer::operatorSendsPhoto(const QByteArray& bytes, const QByteArray& contentType)
{
    ensureOpenTicket(false);
    // The message is added first, since its number is needed for the media route.
    serveMedia(addMessage({}, true, QStringLiteral("photo")), bytes, contentType);
}

void SupportPeer::closeTicket(bool askRating)
{
    // Makes sure a ticket exists before it is dereferenced; closing with no chat yet creates
    // ticket 1 and closes it at once.
    ensureOpenTicket(false);
    (*m_ticket)["status"] = "closed";
    (*m_ticket)["needs_rating"] = askRating;
}

// The order of the checks matters: queued replies first, then the session path, which needs no
// token because it issues one, then the token check that guards the remaining paths.
StandInReply SupportPeer::answer(const StandInRequest& request)
{
    const auto queued = m_queued.find(request.path);
    if (queued != m_queued.end() && !queued->isEmpty())
        return queued->takeFirst();

    if (request.path == kSessionPath) {
        const json body = json::parse(request.body.toStdString(), nullptr, false);
        // The object check comes first because value() throws on other JSON types.
        if (!body.is_object() || !body.value("subscription_url", std::string()).starts_with("https://"))
            return StandInReply::json(404, { { "detail", "Подписка не найдена" } });
        // Tokens count up as token-1, token-2 and so on; issuing one invalidates the one before.
        m_validToken = QStringLiteral("token-%1").arg(++m_issued);
        return StandInReply::json(200, { { "token", m_validToken.toStdString() } });
    }
    if (!authorised(request))
        return StandInReply::json(401, { { "detail", "token expired" } });

    if (request.path == kMessagePath) {
        const json body = json::parse(request.body.toStdString(), nullptr, false);
        if (!body.is_object() || !body.contains("text") || !body.contains("nonce"))
            return StandInReply::json(400, { { "detail", "bad message" } });
        const QString nonce = QString::fromStdString(body["nonce"].get<std::string>());
        // A nonce seen before adds no second message, so a client can resend after a lost answer.
        // It still gets 200 with the chat as it stands now.
        if (!m_byNonce.contains(nonce)) {
            ensureOpenTicket(body.value("new_chat", false));
            addMessage(QString::fromStdString(body["text"].get<std::string>()), false, std::nullopt);
            m_byNonce.insert(nonce, chatJson());
        }
        return StandInReply::json(200, chatJson());
    }
    if (request.path == kAttachmentPath) {
        const auto parts = parseMultipartForm(request.header("Content-Type").value_or(QByteArray()), request.body);
        // Recorded before the check, so a malformed form also shows up, as an empty entry.
        m_uploads.append(parts);
        if (!parts)
            return StandInReply::json(400, { { "detail", "bad form" } });
        // Points into parts, which stays unchanged while the pointer is in use. If several parts
        // are named file, the last one counts.
        const FormPart* file = nullptr;
        bool newChat = false;
        for (const FormPart& part : *parts) {
            if (part.name == "file")
                file = &part;
            if (part.name == "new_chat" && part.body == "1")
                newChat = true;
        }
        if (!file)
            return StandInReply::json(400, { { "detail", "no file" } });
        ensureOpenTicket(newChat);
        // Used when the part states no type; otherwise the text after the 14 characters of
        // "Content-Type: " is served back with the photo.
        QByteArray type = "application/octet-stream";
        for (const QByteArray& line : file->headerLines)
            if (line.startsWith("Content-Type: "))
                type = line.mid(14);
        serveMedia(addMessage({}, false, QStringLiteral("photo")), file->body, type);
        return StandInReply::json(200, chatJson());
    }
    if (request.path == kRatePath) {
        const json body = json::parse(request.body.toStdString(), nullptr, false);
        // A missing ticket_id reads as -1, which matches no ticket because numbering starts at 1.
        // Only the current ticket can be rated.
        if (!m_ticket || !body.is_object() || body.value("ticket_id", -1) != m_ticket->value("id", 0))
            return StandInReply::json(404, { { "detail", "Обращение не найдено" } });
        (*m_ticket)["rating"] = body.value("score", 0);
        (*m_ticket)["needs_rating"] = false;
        return StandInReply::json(200, chatJson());
    }
    // Reached by the chat path, which only reads the state.
    return StandInReply::json(200, chatJson());
}

} // namespace vorn::test
