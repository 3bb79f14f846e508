#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace vorn {

// Credentials of an authenticated local HTTP proxy inbound on 127.0.0.1.
class LocalEndpoint {
public:
    LocalEndpoint(int port, QString user, QString password);

    // A fresh port in [20000, 60000) and random credentials; the port is not
    // tested for being free.
    static LocalEndpoint random();
    // Like random(), but the port takes a listener on 127.0.0.1 right now: a
    // core that is to listen on it would otherwise stop at start now and then.
    static LocalEndpoint randomFree();
    // "port|user|password"; null for anything malformed.
    static std::optional<LocalEndpoint> parse(const std::optional<QString>& text);

    int port() const { return m_port; }
    const QString& user() const { return m_user; }
    const QString& password() const { return m_password; }

    QString serialize() const;
    // The proxy directive for the application's own requests through a core.
    QString proxyDirective() const;
    nlohmann::ordered_json toHttpInbound(const QString& tag) const;

    bool operator==(const LocalEndpoint&) const = default;

private:
    int m_port;
    QString m_user;
    QString m_password;
};

// Credentials and ports of the two inbounds shared with the local network.
struct LanProxySettings {
    QString user;
    QString password;
    int socksPort = 0;
    int httpPort = 0;
};

} // namespace vorn
