#pragma once

#include "service/formaterror.h"
#include "service/httpclient.h"
#include "service/serviceaccess.h"
#include "support/engine/supportrecords.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class HttpError;
class ServiceAccess;

using namespace std::chrono_literals;

// A support failure; its text is what the user reads.
class SupportError : public MessageError {
public:
    using MessageError::MessageError;
};

// The one translation of support failures into user texts.
QString supportErrorText(const HttpError& error);

// Session tokens by subscription link, shared by every support client of one
// service access (one per process) until the process ends.
class SupportSessionTokens : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    static SupportSessionTokens& of(ServiceAccess& access);

    std::optional<QString> token(const QString& link) const;
    void store(const QString& link, const QString& token) { m_tokens.insert(link, token); }

private:
    QHash<QString, QString> m_tokens;
};

// The multipart form of a photo upload: the file under "file", the nonce and,
// for a new chat, new_chat = "1".
struct SupportUpload {
    QByteArray contentType; // multipart/form-data with its boundary
    QByteArray body;
};
SupportUpload supportPhotoForm(const QByteArray& bytes, const QString& fileName, const QString& nonce, bool newChat);
// The file name as a quoted header parameter: quotes and line breaks escaped
// the way browsers do, so no name can end the parameter or add a line.
QByteArray quotedFileName(const QString& fileName);
QByteArray imageContentType(const QString& fileName);

// The support chat's client: one per open chat screen, identified by the
// stored subscription link. Every request goes through the service's API
// failover with the session token as a bearer.
class SupportApi : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kConnectTimeout = 5s;
    static constexpr std::chrono::milliseconds kReceiveTimeout = 20s;
    // Every answer, the chat's JSON and a photo's bytes alike; a photo sent
    // from the application is at most 10 MiB.
    static constexpr qint64 kMaxAnswerBytes = 16 * 1024 * 1024;

    SupportApi(ServiceAccess& access, QString subscriptionUrl, QObject* parent = nullptr);
    ~SupportApi() override;

    QCoro::Task<QString> sessionToken(bool refresh = false);

    // Runs one request with the bearer header; a 401 renews the token once.
    using AuthorizedRequest = std::function<QCoro::Task<HttpResponse>(HttpHeaders)>;
    QCoro::Task<HttpResponse> authorized(AuthorizedRequest request);

    QCoro::Task<SupportChat> fetchChat();
    QCoro::Task<SupportChat> sendMessage(QString text, bool newChat);
    QCoro::Task<SupportChat> sendPhoto(QByteArray bytes, QString fileName, bool newChat);
    QCoro::Task<SupportChat> rate(int ticketId, bool helpful);
    // None when the photo cannot be had; never fails for HTTP reasons.
    QCoro::Task<std::optional<QByteArray>> fetchMedia(int rid);

    // Cancels what is running; later requests fail at once.
    void close();

    // Tests draw their own nonces to check what was sent.
    void setNonceSource(std::function<QString()> source) { m_nonce = std::move(source); }

private:
    QCoro::Task<SupportChat> chatRequest(QString path, ApiRequestOptions options);

    QPointer<ServiceAccess> m_access;
    QString m_subscriptionUrl;
    std::unique_ptr<HttpClient> m_client;
    std::function<QString()> m_nonce;
};

} // namespace vorn
