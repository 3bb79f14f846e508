#include "config/location.h"

#include "config/assembly.h"

namespace vorn {

using json = nlohmann::ordered_json;

Location::Location()
    : m_config(std::make_shared<const json>(json::object()))
{
}

Location::Location(QString name, json config, std::optional<ChainPair> chain, std::optional<QString> proxyLink,
    std::optional<QString> alias)
    : m_name(std::move(name))
    , m_config(std::make_shared<const json>(std::move(config)))
    , m_chain(std::move(chain))
    , m_proxyLink(std::move(proxyLink))
    , m_alias(std::move(alias))
{
}

Location Location::withConfig(json config) const
{
    Location copy = *this;
    copy.m_config = std::make_shared<const json>(std::move(config));
    return copy;
}

bool Location::hasBalancers() const
{
    const json& cfg = config();
    if (!cfg.is_object())
        return false;
    const auto routing = cfg.find("routing");
    if (routing == cfg.end() || !routing->is_object())
        return false;
    const auto balancers = routing->find("balancers");
    return balancers != routing->end() && balancers->is_array() && !balancers->empty();
}

QStringList Location::protocols() const
{
    QStringList result;
    const json& cfg = config();
    if (!cfg.is_object())
        return result;
    const auto outbounds = cfg.find("outbounds");
    if (outbounds == cfg.end() || !outbounds->is_array())
        return result;
    for (const json& outbound : *outbounds) {
        if (!outbound.is_object())
            continue;
        const auto protocol = outbound.find("protocol");
        if (protocol == outbound.end() || !protocol->is_string())
            continue;
        const QString name = QString::fromStdString(protocol->get<std::string>()).toLower();
        if (name.isEmpty() || isServiceProtocol(name))
            continue;
        result.append(name);
    }
    return result;
}

bool Location::isHysteria() const
{
    if (m_name.toLower().contains(QLatin1String("hysteria")))
        return true;
    for (const QString& protocol : protocols()) {
        if (protocol.startsWith(QLatin1String("hysteria")))
            return true;
    }
    return false;
}

bool Location::isChainable() const
{
    return !hasBalancers() && !isChain() && mainOutbound(*this).has_value();
}

bool Location::canChain() const
{
    return isChainable() && !isHysteria();
}

bool Location::operator==(const Location& other) const
{
    return m_name == other.m_name && config() == other.config() && m_chain == other.m_chain
        && m_proxyLink == other.m_proxyLink && m_alias == other.m_alias;
}

} // namespace vorn
