#pragma once

#include "standins/core/geodata.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace vorn::standin {

// Where a connection goes: a lower-case domain name or an address, and a port.
struct Destination {
    QString host;
    std::optional<QHostAddress> address;
    quint16 port = 0;

    static Destination from(const QString& host, quint16 port);
};

// One mask of a rule entry. Domain masks look at domain names only and
// address masks at addresses only: the stand-in does not resolve names to
// route them.
class Mask {
public:
    // Throws ConfigError (nativeconfig.h) for anything it does not know.
    static Mask parse(const nlohmann::ordered_json& value, GeoCache& geo);

    bool matches(const Destination& destination) const;

private:
    enum class Kind {
        AnyDestination,
        Any,
        All,
        DomainSuffix,
        Domain,
        DomainRegex,
        DomainKeyword,
        GeoSite,
        IpCidr,
        GeoIp,
        Ports,
        PortRange
    };

    Kind m_kind = Kind::AnyDestination;
    std::vector<Mask> m_children;
    QStringList m_values;
    std::vector<QRegularExpression> m_regexes;
    std::vector<std::pair<QHostAddress, int>> m_blocks;
    std::vector<quint16> m_ports;
    quint16 m_low = 0;
    quint16 m_high = 0;
    std::shared_ptr<const GeoSiteEntry> m_site;
    QStringList m_attributes;
    std::shared_ptr<const GeoIpEntry> m_ipList;
    bool m_reverse = false;
};

} // namespace vorn::standin
