#pragma once

#include "peers/servicestandin.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace vorn::test {

// The service's pairing API on the stand-in: a start that hands out a code
// and a status whose answer the test moves through pending, confirmed,
// rejected and expired, or replaces with any reply (a 429, silence).
class PairingPeer {
public:
    static inline const QString kStartPath = QStringLiteral("/api/app-pair/start");
    static inline const QString kStatusPath = QStringLiteral("/api/app-pair/status");

    // Serves on the host of the first built-in API base.
    explicit PairingPeer(ServiceStandIn& standIn);
    QString host() const { return m_host; }

    // (Re)installs the two routes; a reset of the stand-in drops them.
    void install();
    // The start answer: code, secret, the bot link (omitted when none) and
    // expires_in (omitted when null).
    void startWith(const QString& code, const std::optional<QString>& botUrl = QStringLiteral("https://t.me/vorn_vpn_bot?start=pair"),
        const nlohmann::ordered_json& expiresIn = nullptr);
    void startReply(StandInReply reply);
    // "pending", "confirmed" (with the link), "rejected", "expired".
    void setStatus(const QString& status, const QString& link = {});
    void statusReply(StandInReply reply);

    int starts() const;
    int statusChecks() const;
    // The JSON body of the last start or status request.
    nlohmann::ordered_json lastStartBody() const;
    nlohmann::ordered_json lastStatusBody() const;

    static inline const QString kSecret = QStringLiteral("s3cret-pair");

private:
    ServiceStandIn& m_standIn;
    QString m_host;
    StandInReply m_start;
    StandInReply m_status;
};

} // namespace vorn::test
