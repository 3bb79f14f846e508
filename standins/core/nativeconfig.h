#pragma once

#include "standins/core/geodata.h"
#include "standins/core/hostport.h"
#include "standins/core/masks.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vorn::standin {

// Anything in a native configuration the stand-in cannot carry exactly. The
// core refuses to start with it rather than pass that traffic some other way.
class ConfigError : public std::runtime_error {
public:
    explicit ConfigError(const QString& reason)
        : std::runtime_error(reason.toStdString())
    {
    }
};

// One proxy on the way out: SOCKS5 or HTTP, the latter optionally over TLS.
struct Hop {
    enum class Kind { Socks, Http };
    Kind kind = Kind::Socks;
    HostPort address;
    QString user;
    QString password;
    bool tls = false;
    QString sniHostname;
    bool verify = true;
};

struct RuleEntry {
    enum class Action { Block, Direct, Group };
    Mask mask;
    Action action = Action::Block;
    QString group; // with Action::Group
};

struct InboundEntry {
    enum class Kind { Socks, Http, Tun };
    Kind kind = Kind::Socks;
    HostPort address; // not for Tun
    QString user;
    QString password;
    std::vector<RuleEntry> rules;

    bool needsLogin() const { return !user.isEmpty() || !password.isEmpty(); }
    // The first rule whose mask matches; none when no rule does.
    const RuleEntry* route(const Destination& destination) const;
};

struct ApiEntry {
    HostPort address;
    QString secret;
};

struct CoreConfig {
    // Every client group as the proxies a connection crosses, from the
    // computer outwards; a balancer group goes through its first member.
    std::map<QString, std::vector<Hop>> groups;
    std::vector<InboundEntry> inbounds;
    std::optional<ApiEntry> api;
};

// Reads and checks the whole configuration before anything listens.
CoreConfig parseCoreConfig(const QByteArray& text, GeoCache& geo);

} // namespace vorn::standin
