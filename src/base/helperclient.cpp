#include "base/helperclient.h"

#include "platform/outsidejson.h"
#include "store/applog.h"

#include <QLocalSocket>
#include <QScopeGuard>

#include <qcorosignal.h>

namespace vorn {

using json = nlohmann::ordered_json;

namespace {

// The helper's one reply line as a JSON object.
json replyObject(const QString& line)
{
    JsonProblem problem;
    std::optional<json> reply = parseOutsideJson(line.toStdString(), &problem);
    if (!reply)
        throw HelperExchangeError(QStringLiteral("помощник vorn прислал не JSON: %1 at byte %2")
                                      .arg(QString::fromStdString(problem.reason))
                                      .arg(problem.position));
    if (!reply->is_object())
        throw HelperError(QStringLiteral("помощник ответил непонятно"));
    return std::move(*reply);
}

const QString kMacTag = QStringLiteral("macOS");

QString jsonText(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

bool jsonTrue(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Built outside any co_await: g++ 12 cannot keep an initializer list alive across one.
json opRequest(const char* op)
{
    json request;
    request["op"] = op;
    return request;
}

bool hasText(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && !it->is_null();
}

} // namespace

HelperError::HelperError(QString message, QString detail)
    : m_message(std::move(message))
    , m_detail(std::move(detail))
    , m_what(text().toUtf8())
{
}

QString HelperError::text() const
{
    return m_detail.isEmpty() ? m_message : m_message + QLatin1Char('\n') + m_detail;
}

HelperExchangeError::HelperExchangeError(const QString& text)
    : std::runtime_error(text.toStdString())
{
}

FirstOf::FirstOf(Clock* clock, Millis limit)
    : m_timer(clock->createTimer())
{
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &ClockTimer::timeout, this, [this] { settle(0); });
    m_timer->start(limit);
}

void FirstOf::settle(int outcome)
{
    if (m_settled)
        return;
    m_settled = true;
    m_outcome = outcome;
    m_timer->stop();
    Q_EMIT settled(outcome);
}

QCoro::Task<int> FirstOf::wait()
{
    if (m_settled)
        co_return m_outcome;
    co_return co_await qCoro(this, &FirstOf::settled);
}

std::unique_ptr<FirstOf, LaterDeleter> makeFirstOf(Clock* clock, Millis limit)
{
    return std::unique_ptr<FirstOf, LaterDeleter>(new FirstOf(clock, limit));
}

HelperClient::HelperClient(DesktopPaths paths, Clock* clock)
    : m_paths(std::move(paths))
    , m_clock(clock)
{
}

QCoro::Task<json> HelperClient::helperRequest(json request, Millis replyLimit) const
{
    const HelperClient self = *this;
    // Gone in every case, also when a step below throws.
    const std::unique_ptr<QLocalSocket, LaterDeleter> socket(new QLocalSocket);

    enum { kConnected = 1, kFailed, kLine, kClosed };

    socket->connectToServer(self.m_paths.helperSocket);
    if (socket->state() != QLocalSocket::ConnectedState) {
        if (socket->state() == QLocalSocket::UnconnectedState)
            throw HelperExchangeError(QStringLiteral("помощник vorn недоступен: ") + socket->errorString());
        auto waiter = makeFirstOf(self.m_clock, kConnectLimit);
        waiter->on(socket.get(), &QLocalSocket::connected, kConnected);
        waiter->on(socket.get(), &QLocalSocket::errorOccurred, kFailed);
        const int outcome = co_await waiter->wait();
        if (outcome == 0)
            throw HelperExchangeError(QStringLiteral("помощник vorn не принял соединение за 3 с"));
        if (outcome == kFailed || socket->state() != QLocalSocket::ConnectedState)
            throw HelperExchangeError(QStringLiteral("помощник vorn недоступен: ") + socket->errorString());
    }

    socket->write(QByteArray::fromStdString(request.dump()) + '\n');
    socket->flush();

    QByteArray received;
    auto waiter = makeFirstOf(self.m_clock, replyLimit);
    // The handlers below point into this frame: unhook them before it goes.
    const auto unhook = qScopeGuard([&] { socket->disconnect(); });
    const auto takeAvailable = [&] {
        received += socket->readAll();
        if (received.contains('\n'))
            waiter->settle(kLine);
    };
    QObject::connect(socket.get(), &QLocalSocket::readyRead, waiter.get(), takeAvailable);
    QObject::connect(socket.get(), &QLocalSocket::disconnected, waiter.get(), [&] {
        received += socket->readAll();
        waiter->settle(kClosed);
    });
    takeAvailable();
    if (socket->state() != QLocalSocket::ConnectedState && !waiter->isSettled()) {
        received += socket->readAll();
        waiter->settle(kClosed);
    }
    const int outcome = co_await waiter->wait();
    if (outcome == 0)
        throw HelperExchangeError(QStringLiteral("помощник vorn не ответил за %1 с")
                                      .arg(std::chrono::duration_cast<std::chrono::seconds>(replyLimit).count()));

    const QString text = QString::fromUtf8(received);
    const QString line = text.section(QLatin1Char('\n'), 0, 0);
    if (line.trimmed().isEmpty())
        throw HelperExchangeError(QStringLiteral("помощник vorn закрыл соединение без ответа"));

    co_return replyObject(line);
}

QCoro::Task<std::optional<QString>> HelperClient::helperVersion() const
{
    const HelperClient self = *this;
    try {
        const json reply = co_await self.helperRequest(opRequest("version"), kQuickReplyLimit);
        if (!jsonTrue(reply, "ok") || !hasText(reply, "version"))
            co_return std::nullopt;
        co_return jsonText(reply, "version");
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<bool>> HelperClient::tunStatus() const
{
    const HelperClient self = *this;
    try {
        const json reply = co_await self.helperRequest(opRequest("status"), kQuickReplyLimit);
        co_return jsonTrue(reply, "running");
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> HelperClient::tunUp(QString configText, qint64 appPid) const
{
    const HelperClient self = *this;
    json request;
    request["op"] = "tun_up";
    request["config"] = configText.toStdString();
    request["app_pid"] = appPid;
    const json reply = co_await self.helperRequest(std::move(request));
    if (jsonTrue(reply, "ok"))
        co_return;
    const QString error = hasText(reply, "error") ? jsonText(reply, "error") : QStringLiteral("ядро не запустилось");
    throw HelperError(error, jsonText(reply, "log"));
}

QCoro::Task<> HelperClient::tunDown() const
{
    const HelperClient self = *this;
    try {
        co_await self.helperRequest(opRequest("tun_down"), kTunDownLimit);
    } catch (...) {
    }
}

QCoro::Task<bool> HelperClient::setSystemProxy() const
{
    const HelperClient self = *this;
    json request;
    request["op"] = "set_proxy";
    request["http_port"] = self.m_paths.httpPort;
    request["socks_port"] = self.m_paths.socksPort;
    try {
        const json reply = co_await self.helperRequest(std::move(request));
        const bool ok = jsonTrue(reply, "ok");
        if (!ok)
            AppLog::warning(kMacTag, QStringLiteral("macOS system proxy: ") + jsonText(reply, "error"));
        co_return ok;
    } catch (const std::exception& e) {
        AppLog::warning(kMacTag, QStringLiteral("macOS system proxy: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

QCoro::Task<> HelperClient::clearSystemProxy() const
{
    const HelperClient self = *this;
    try {
        co_await self.helperRequest(opRequest("clear_proxy"));
    } catch (...) {
    }
}

} // namespace vorn
