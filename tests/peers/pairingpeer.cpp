#include "peers/pairingpeer.h"

#include "service/serviceendpoints.h"

#include <QUrl>

namespace vorn::test {

using json = nlohmann::ordered_json;

namespace {

// Null when no request came; a body that is not JSON gives a discarded value instead of an
// exception, so a test can tell the two apart.
json bodyOf(const QList<StandInRequest>& requests)
{
    if (requests.isEmpty())
        return nullptr;
    return json::parse(requests.last().body.toStdString(), nullptr, false);
}

} // namespace

PairingPeer::PairingPeer(ServiceStandIn& standIn)
    : m_standIn(standIn)
    , m_host(QUrl(ServiceEndpoints::builtInApiBases().first()).host())
    , m_status(StandInReply::json(200, { { "status", "pending" } }))
{
    startWith(QStringLiteral("482913"));
}

void PairingPeer::install()
{
    // The handlers read the members at each request, so a later setStatus needs no new install.
    // They hold this object's address, which must outlive the routes.
    m_standIn.on(m_host, "POST", kStartPath, [this](const StandInRequest&) { return m_start; });
    m_standIn.on(m_host, "POST", kStatusPath, [this](const StandInRequest&) { return m_status; });
}

void PairingPeer::startWith(const QString& code, const std::optional<QString>& botUrl, const json& expiresIn)
{
    json body = { { "code", code.toStdString() }, { "secret", kSecret.toStdString() } };
    if (botUrl)
        body["bot_url"] = botUrl->toStdString();
    if (!expiresIn.is_null())
        body["expires_in"] = expiresIn;
    m_start = StandInReply::json(200, body);
}

void PairingPeer::startReply(StandInReply reply) { m_start = std::move(reply); }

void PairingPeer::setStatus(const QString& status, const QString& link)
{
    json body = { { "status", status.toStdString() } };
    if (!link.isEmpty())
        body["subscription_url"] = link.toStdString();
    m_status = StandInReply::json(200, body);
}

void PairingPeer::statusReply(StandInReply reply) { m_status = std::move(reply); }

int PairingPeer::starts() const { return int(m_standIn.requestsTo(m_host, kStartPath).size()); }

int PairingPeer::statusChecks() const { return int(m_standIn.requestsTo(m_host, kStatusPath).size()); }

json PairingPeer::lastStartBody() const { return bodyOf(m_standIn.requestsTo(m_host, kStartPath)); }

json PairingPeer::lastStatusBody() const { return bodyOf(m_standIn.requestsTo(m_host, kStatusPath)); }

} // namespace vorn::test
