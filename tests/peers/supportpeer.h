#pragma once

#include "peers/servicesigner.h"
#include "peers/servicestandin.h"

#include <QHash>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace vorn {
class AppController;
class Clock;
class ServiceAccess;
} // namespace vorn

namespace vorn::test {

// Gives the controller a service access that reaches the stand-in and trusts
// the signer, trying only the given API bases.
ServiceAccess& accessThroughStandIn(AppController& controller, Clock& clock, const ServiceStandIn& standIn,
    const BootstrapSigner& signer, const QStringList& apiBases);

// One part of a multipart form as it reached the stand-in.
struct FormPart {
    QList<QByteArray> headerLines;
    QByteArray name;
    std::optional<QByteArray> fileName; // the raw quoted parameter's content
    QByteArray body;
};
// Parts by the boundary of the Content-Type; none when the body is not a
// well-formed form (missing boundary, a part without its header end, no
// closing delimiter).
std::optional<QList<FormPart>> parseMultipartForm(const QByteArray& contentType, const QByteArray& body);

// The service's support API on the stand-in: session tokens, the chat of
// one user with its ticket, messages, photos and rating. Each path can be
// scripted per request: a queued reply answers the next request instead.
class SupportPeer {
public:
    static inline const QString kSessionPath = QStringLiteral("/api/app/support-session");
    static inline const QString kChatPath = QStringLiteral("/api/support");
    static inline const QString kMessagePath = QStringLiteral("/api/support/message");
    static inline const QString kAttachmentPath = QStringLiteral("/api/support/attachment");
    static inline const QString kRatePath = QStringLiteral("/api/support/rate");
    static inline const QString kMediaPrefix = QStringLiteral("/api/support/media/");

    // Serves on the host of the first built-in API base.
    explicit SupportPeer(ServiceStandIn& standIn);
    QString host() const { return m_host; }

    // (Re)installs the routes and forgets the chat; a reset of the stand-in drops them.
    void install();

    // The next request to path gets this reply instead of the chat's answer.
    void queue(const QString& path, StandInReply reply);
    // Every issued token becomes invalid: the next authorised request gets 401.
    void expireTokens() { m_validToken.clear(); }

    // The operator's side.
    void operatorSays(const QString& text);
    void operatorSendsPhoto(const QByteArray& bytes, const QByteArray& contentType = "image/png");
    void closeTicket(bool askRating = true);

    nlohmann::ordered_json chatJson() const;
    int sessionsIssued() const { return m_issued; }
    QList<StandInRequest> requests(const QString& path) const { return m_standIn.requestsTo(m_host, path); }
    QList<nlohmann::ordered_json> messageBodies() const;
    // The parts of every upload, in order; none for a malformed one.
    const QList<std::optional<QList<FormPart>>>& uploads() const { return m_uploads; }
    QByteArray mediaBytes(int rid) const { return m_media.value(rid).first; }

private:
    StandInReply answer(const StandInRequest& request);
    bool authorised(const StandInRequest& request) const;
    int addMessage(const QString& text, bool op, std::optional<QString> media);
    void ensureOpenTicket(bool newChat);
    void serveMedia(int rid, QByteArray bytes, QByteArray contentType);

    ServiceStandIn& m_standIn;
    QString m_host;
    QHash<QString, QList<StandInReply>> m_queued;
    QString m_validToken;
    int m_issued = 0;
    int m_nextRid = 1;
    std::optional<nlohmann::ordered_json> m_ticket;
    nlohmann::ordered_json m_messages = nlohmann::ordered_json::array();
    QHash<QString, nlohmann::ordered_json> m_byNonce; // repeated sends answer without a second message
    QHash<int, std::pair<QByteArray, QByteArray>> m_media;
    QList<std::optional<QList<FormPart>>> m_uploads;
};

} // namespace vorn::test
