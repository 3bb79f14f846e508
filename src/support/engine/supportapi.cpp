#include "support/engine/supportapi.h"

#include "service/httperror.h"
#include "service/serviceaccess.h"

#include <QFileInfo>

namespace vorn {

using json = nlohmann::ordered_json;

namespace {

const QString kSessionPath = QStringLiteral("/api/app/support-session");
const QString kChatPath = QStringLiteral("/api/support");
const QString kMessagePath = QStringLiteral("/api/support/message");
const QString kAttachmentPath = QStringLiteral("/api/support/attachment");
const QString kRatePath = QStringLiteral("/api/support/rate");
const QString kMediaPath = QStringLiteral("/api/support/media/");

QByteArray jsonBody(const json& value)
{
    return QByteArray::fromStdString(value.dump());
}

ApiRequestOptions jsonPost(QByteArray body)
{
    ApiRequestOptions options;
    options.method = "POST";
    options.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
    options.body = [body = std::move(body)] { return body; };
    return options;
}

HttpOptions answerOptions(const ServiceAccess& access)
{
    // The receive limit starts once connected: the whole exchange gets both.
    HttpOptions options = access.httpOptions(
        SupportApi::kConnectTimeout, SupportApi::kConnectTimeout + SupportApi::kReceiveTimeout, std::nullopt);
    options.maxBodyBytes = SupportApi::kMaxAnswerBytes;
    return options;
}

bool hasToken(const HttpResponse& response)
{
    const auto body = response.json();
    if (!body || !body->is_object())
        return false;
    const auto token = body->find("token");
    return token != body->end() && token->is_string() && !token->get<std::string>().empty();
}

bool isMediaAnswer(const HttpResponse& response)
{
    const QByteArray type = response.header("Content-Type").value_or(QByteArray()).toLower();
    return !response.body.isEmpty() && !type.contains("text/html");
}

} // namespace

QString supportErrorText(const HttpError& error)
{
    const std::optional<int> status = error.status();
    std::optional<QString> detail;
    if (error.response()) {
        const auto body = error.response()->json();
        if (body && body->is_object()) {
            const auto it = body->find("detail");
            if (it != body->end() && !it->is_null())
                detail = it->is_string() ? QString::fromStdString(it->get<std::string>())
                                         : QString::fromStdString(it->dump());
        }
    }
    if (status == 429)
        return QStringLiteral("Слишком часто. Подожди немного.");
    if (status == 404)
        return detail.value_or(QStringLiteral("Аккаунт vorn не найден"));
    if (status == 403)
        return QStringLiteral("Доступ к поддержке ограничен");
    if (detail && !detail->isEmpty())
        return *detail;
    if (!status)
        return QStringLiteral("Нет связи с vorn. Проверь интернет.");
    return QStringLiteral("Поддержка недоступна (код %1)").arg(*status);
}

SupportSessionTokens& SupportSessionTokens::of(ServiceAccess& access)
{
    auto* tokens = access.findChild<SupportSessionTokens*>(QString(), Qt::FindDirectChildrenOnly);
    if (!tokens)
        tokens = new SupportSessionTokens(&access);
    return *tokens;
}

std::optional<QString> SupportSessionTokens::token(const QString& link) const
{
    const auto it = m_tokens.constFind(link);
    if (it == m_tokens.constEnd())
        return std::nullopt;
    return *it;
}

QByteArray quotedFileName(const QString& fileName)
{
    QByteArray out = "\"";
    for (const char c : fileName.toUtf8()) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out + '"';
}

QByteArray imageContentType(const QString& fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == u"png")
        return "image/png";
    if (ext == u"jpg" || ext == u"jpeg")
        return "image/jpeg";
    if (ext == u"gif")
        return "image/gif";
    if (ext == u"webp")
        return "image/webp";
    if (ext == u"heic")
        return "image/heic";
    if (ext == u"bmp")
        return "image/bmp";
    return "application/octet-stream";
}

SupportUpload supportPhotoForm(const QByteArray& bytes, const QString& fileName, const QString& nonce, bool newChat)
{
    QByteArray boundary;
    do
        boundary = "vorn-" + randomNonce().toLatin1();
    while (bytes.contains(boundary));

    const auto field = [&boundary](const QByteArray& name, const QByteArray& value) {
        return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    };
    QByteArray body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename="
        + quotedFileName(fileName) + "\r\nContent-Type: " + imageContentType(fileName) + "\r\n\r\n" + bytes + "\r\n";
    body += field("nonce", nonce.toLatin1());
    if (newChat)
        body += field("new_chat", "1");
    body += "--" + boundary + "--\r\n";
    return { "multipart/form-data; boundary=" + boundary, body };
}

SupportApi::SupportApi(ServiceAccess& access, QString subscriptionUrl, QObject* parent)
    : QObject(parent)
    , m_access(&access)
    , m_subscriptionUrl(std::move(subscriptionUrl))
    , m_client(std::make_unique<HttpClient>(answerOptions(access)))
    , m_nonce(randomNonce)
{
}

SupportApi::~SupportApi()
{
    close();
}

void SupportApi::close()
{
    m_client->close();
}

QCoro::Task<QString> SupportApi::sessionToken(bool refresh)
{
    if (!m_access)
        throw SupportError(QStringLiteral("Поддержка недоступна"));
    SupportSessionTokens& tokens = SupportSessionTokens::of(*m_access);
    if (!refresh) {
        if (auto token = tokens.token(m_subscriptionUrl))
            co_return *token;
    }
    QPointer<SupportApi> self(this);
    const json request = { { "subscription_url", m_subscriptionUrl.toStdString() } };
    ApiRequestOptions options = jsonPost(jsonBody(request));
    std::optional<HttpResponse> response;
    std::optional<QString> failure;
    try {
        response = co_await m_access->apiRequest(*m_client, kSessionPath, hasToken, std::move(options));
    } catch (const HttpError& error) {
        failure = supportErrorText(error);
    }
    if (failure)
        throw SupportError(*failure);
    // The accept test let only a non-empty text through.
    const QString token = QString::fromStdString(response->json()->at("token").get<std::string>());
    if (self && m_access)
        SupportSessionTokens::of(*m_access).store(m_subscriptionUrl, token);
    co_return token;
}

QCoro::Task<HttpResponse> SupportApi::authorized(AuthorizedRequest request)
{
    QPointer<SupportApi> self(this);
    QString token = co_await sessionToken();
    for (bool renewed = false;;) {
        if (!self)
            throw SupportError(QStringLiteral("Поддержка недоступна"));
        HttpHeaders headers { { "Authorization", "Bearer " + token.toUtf8() } };
        std::optional<HttpError> failure;
        try {
            co_return co_await request(std::move(headers));
        } catch (const HttpError& error) {
            failure = error;
        }
        if (failure->status() == 401 && !renewed) {
            renewed = true;
            token = co_await sessionToken(true);
            continue;
        }
        throw SupportError(supportErrorText(*failure));
    }
}

QCoro::Task<SupportChat> SupportApi::chatRequest(QString path, ApiRequestOptions options)
{
    QPointer<ServiceAccess> access = m_access;
    HttpClient* client = m_client.get();
    AuthorizedRequest request = [access, client, path, options](HttpHeaders bearer) -> QCoro::Task<HttpResponse> {
        if (!access)
            throw HttpError(HttpError::Kind::cancelled, QStringLiteral("Request cancelled"));
        ApiRequestOptions withBearer = options;
        withBearer.headers += bearer;
        std::function<bool(const HttpResponse&)> accept = [](const HttpResponse& r) { return isSupportChatBody(r); };
        co_return co_await access->apiRequest(*client, path, std::move(accept), std::move(withBearer));
    };
    const HttpResponse response = co_await authorized(std::move(request));
    co_return SupportChat::fromJson(response.json().value_or(json()));
}

QCoro::Task<SupportChat> SupportApi::fetchChat()
{
    ApiRequestOptions options;
    co_return co_await chatRequest(kChatPath, std::move(options));
}

QCoro::Task<SupportChat> SupportApi::sendMessage(QString text, bool newChat)
{
    // One nonce for every retry of this send: the service drops repeats.
    const json body = { { "text", text.toStdString() }, { "nonce", m_nonce().toStdString() }, { "new_chat", newChat } };
    co_return co_await chatRequest(kMessagePath, jsonPost(jsonBody(body)));
}

QCoro::Task<SupportChat> SupportApi::sendPhoto(QByteArray bytes, QString fileName, bool newChat)
{
    const SupportUpload form = supportPhotoForm(bytes, fileName, m_nonce(), newChat);
    ApiRequestOptions options;
    options.method = "POST";
    options.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", form.contentType));
    options.body = [body = form.body] { return body; };
    co_return co_await chatRequest(kAttachmentPath, std::move(options));
}

QCoro::Task<SupportChat> SupportApi::rate(int ticketId, bool helpful)
{
    const json body = { { "ticket_id", ticketId }, { "score", helpful ? 1 : 0 } };
    co_return co_await chatRequest(kRatePath, jsonPost(jsonBody(body)));
}

QCoro::Task<std::optional<QByteArray>> SupportApi::fetchMedia(int rid)
{
    QPointer<ServiceAccess> access = m_access;
    HttpClient* client = m_client.get();
    const QString path = kMediaPath + QString::number(rid);
    AuthorizedRequest request = [access, client, path](HttpHeaders bearer) -> QCoro::Task<HttpResponse> {
        if (!access)
            throw HttpError(HttpError::Kind::cancelled, QStringLiteral("Request cancelled"));
        ApiRequestOptions options;
        options.headers = std::move(bearer);
        std::function<bool(const HttpResponse&)> accept = isMediaAnswer;
        co_return co_await access->apiRequest(*client, path, std::move(accept), std::move(options));
    };
    std::optional<QByteArray> bytes;
    try {
        const HttpResponse response = co_await authorized(std::move(request));
        bytes = QByteArray(response.body.constData(), response.body.size());
    } catch (const SupportError&) {
    }
    co_return bytes;
}

} // namespace vorn
