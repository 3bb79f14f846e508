/*
 * Creates, stores and renders the port and credentials of a proxy on 127.0.0.1. An endpoint is
 * drawn at random or read back by parse() from the text serialize() wrote. proxyDirective() and
 * toHttpInbound() describe the client and the listening side, so both must come from the same
 * endpoint for the login to match.
 */
#include "config/localendpoint.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QStringList>
#include <QTcpServer>

namespace vorn {

namespace {

constexpr int kPortBase = 20000;
constexpr int kPortSpan = 40000;
constexpr int kUserLength = 12;
constexpr int kPasswordLength = 24;
constexpr int kFreePortTries = 8;
// Letters and digits only: none of them clashes with the separators in serialize() and
// proxyDirective(), which do no escaping.
constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

QString randomText(int length)
{
    // Leaves out the terminating zero that sizeof counts; otherwise a draw could put it into the
    // text.
    constexpr int alphabetSize = int(sizeof(kAlphabet)) - 1;
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text.append(QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(alphabetSize)]));
    return text;
}

} // namespace

LocalEndpoint::LocalEndpoint(int port, QString user, QString password)
    : m_port(port)
    , m_user(std::move(user))
    , m_password(std::move(password))
{
}

LocalEndpoint LocalEndpoint::random()
{
    // bounded() excludes its limit, so the draw is 0 to 39999 and the port 20000 to 59999.
    const int port = kPortBase + int(QRandomGenerator::system()->bounded(kPortSpan));
    QString user = randomText(kUserLength);
    return LocalEndpoint(port, std::move(user), randomText(kPasswordLength));
}

LocalEndpoint LocalEndpoint::randomFree()
{
    LocalEndpoint endpoint = random();
    for (int i = 1; i < kFreePortTries; ++i) {
        // The probe lives for one pass and closes its listener when it goes, which leaves the port
        // free for the real one.
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, quint16(endpoint.port())))
            break;
        endpoint = random();
    }
    return endpoint;
}

std::optional<LocalEndpoint> LocalEndpoint::parse(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QStringList parts = text->split(QLatin1Char('|'));
    // Exactly three parts are needed, so "20001|ab|cd" is read, while an additional '|' inside a
    // credential makes the whole text malformed.
    if (parts.size() != 3 || parts[1].isEmpty() || parts[2].isEmpty())
        return std::nullopt;
    bool ok = false;
    const int port = parts[0].toInt(&ok);
    if (!ok)
        return std::nullopt;
    return LocalEndpoint(port, parts[1], parts[2]);
}

QString LocalEndpoint::serialize() const
{
    return QString::number(m_port) + QLatin1Char('|') + m_user + QLatin1Char('|') + m_password;
}

QString LocalEndpoint::proxyDirective() const
{
    return QStringLiteral("PROXY ") + m_user + QLatin1Char(':') + m_password + QStringLiteral("@127.0.0.1:")
        + QString::number(m_port);
}

nlohmann::ordered_json LocalEndpoint::toHttpInbound(const QString& tag) const
{
    nlohmann::ordered_json account = nlohmann::ordered_json::object();
    account["user"] = m_user.toStdString();
    account["pass"] = m_password.toStdString();
    nlohmann::ordered_json inbound = nlohmann::ordered_json::object();
    inbound["tag"] = tag.toStdString();
    inbound["protocol"] = "http";
    inbound["listen"] = "127.0.0.1";
    inbound["port"] = m_port;
    inbound["settings"]["accounts"] = nlohmann::ordered_json::array({ account });
    return inbound;
}

} // namespace vorn
