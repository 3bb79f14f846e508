/*
 * Turns JSON masks into a tree of Mask objects and tests destinations against it. Mask::parse does
 * all checking and list loading up front and throws ConfigError on bad input, so Mask::matches
 * only compares. Destination::from brings a host into the form these comparisons rely on: either a
 * parsed address or a lower-case name. Whether the address is set decides which kinds of mask can
 * apply, and names are not resolved here.
 */
#include "standins/core/masks.h"

#include "standins/core/nativeconfig.h"

namespace vorn::standin {

using json = nlohmann::ordered_json;

namespace {

// Error messages quote the offending JSON, cut to 80 bytes so that a large value does not flood
// them.
QString shortText(const json& value)
{
    const std::string text = value.dump();
    return QString::fromStdString(text.size() > 80 ? text.substr(0, 80) + "..." : text);
}

// A single item that is not text rejects the whole list; the key serves only to name the place in
// the error.
QStringList textList(const json& value, const QString& key)
{
    if (!value.is_array())
        throw ConfigError(key + " is not a list");
    QStringList items;
    for (const json& item : value) {
        if (!item.is_string())
            throw ConfigError(key + " holds " + shortText(item));
        items.append(QString::fromStdString(item.get<std::string>()));
    }
    return items;
}

QString textOf(const json& object, const char* key, const QString& what)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        throw ConfigError(what + " without text " + QString::fromLatin1(key));
    return QString::fromStdString(it->get<std::string>());
}

// Blanks around the number are accepted, and so is port 0; an empty text is not a number and is
// refused.
quint16 portNumber(const QString& text, const QString& what)
{
    bool ok = false;
    const uint port = text.trimmed().toUInt(&ok);
    if (!ok || port > 65535)
        throw ConfigError("bad " + what + " " + text);
    return static_cast<quint16>(port);
}

} // namespace

// Decides once whether the host is an address or a name. "[::1]" loses its brackets and becomes an
// address, while "Example.COM." becomes the name "example.com".
Destination Destination::from(const QString& host, quint16 port)
{
    Destination destination;
    destination.port = port;
    QString name = host;
    if (name.startsWith(u'[') && name.endsWith(u']'))
        name = name.mid(1, name.size() - 2);
    QHostAddress address;
    if (address.setAddress(name)) {
        destination.address = address;
        // The text is rewritten from the parsed address, so different spellings of one address
        // give the same host.
        destination.host = address.toString();
    } else {
        destination.host = name.toLower();
        if (destination.host.endsWith(u'.'))
            destination.host.chop(1);
    }
    return destination;
}

// Handles the two list formats first, since they use several keys; every other mask is an object
// with exactly one key. The cache is passed down to nested masks, so a list file named in several
// places is loaded once.
Mask Mask::parse(const json& value, GeoCache& geo)
{
    if (!value.is_object())
        throw ConfigError("mask " + shortText(value) + " is not an object");
    Mask mask;
    // Trouble with a list file leaves here as a ConfigError, so it is reported like other
    // configuration errors.
    try {
        if (value.contains("path")) {
            const QString path = textOf(value, "path", "list mask");
            const QString format = textOf(value, "format", "list mask");
            const QString code = textOf(value, "code", "list mask");
            if (format == QLatin1String("geosite_dat")) {
                // Unknown keys are refused rather than ignored, so a misspelt "attributes" cannot
                // quietly widen the mask.
                for (const auto& [key, item] : value.items())
                    if (key != "path" && key != "format" && key != "code" && key != "attributes")
                        throw ConfigError("geosite mask key " + QString::fromStdString(key));
                mask.m_kind = Kind::GeoSite;
                if (value.contains("attributes"))
                    mask.m_attributes = textList(value["attributes"], QStringLiteral("attributes"));
                // The mask shares the entry with the cache and keeps it alive on its own.
                mask.m_site = geo.site(path, code);
                return mask;
            }
            if (format == QLatin1String("geoip_dat")) {
                for (const auto& [key, item] : value.items())
                    if (key != "path" && key != "format" && key != "code" && key != "reverse_match")
                        throw ConfigError("geoip mask key " + QString::fromStdString(key));
                mask.m_kind = Kind::GeoIp;
                if (value.contains("reverse_match")) {
                    // Only a real true or false is taken; texts and numbers are errors.
                    if (!value["reverse_match"].is_boolean())
                        throw ConfigError(QStringLiteral("reverse_match is not a bool"));
                    mask.m_reverse = value["reverse_match"].get<bool>();
                }
                mask.m_ipList = geo.ip(path, code);
                return mask;
            }
            throw ConfigError("list format " + format);
        }
    } catch (const GeoError& error) {
        throw ConfigError(QString::fromStdString(error.what()));
    }

    // This also refuses an empty object, for which begin() below would have no entry to read.
    if (value.size() != 1)
        throw ConfigError("mask " + shortText(value));
    // Copy the key: the items() view and its entries are temporaries.
    const std::string key = value.begin().key();
    const json& item = value.begin().value();
    const QString name = QString::fromStdString(key);
    if (key == "any_destination") {
        // Any other value, false included, is an error and does not mean "no destination".
        if (item != json(true))
            throw ConfigError("any_destination is not true");
        mask.m_kind = Kind::AnyDestination;
    } else if (key == "any" || key == "all") {
        if (!item.is_array())
            throw ConfigError(name + " is not a list");
        // An empty list is allowed: "any" then matches nothing and "all" matches everything.
        mask.m_kind = key == "any" ? Kind::Any : Kind::All;
        for (const json& child : item)
            mask.m_children.push_back(parse(child, geo));
    } else if (key == "domain_suffix" || key == "domain" || key == "domain_keyword") {
        mask.m_kind = key == "domain_suffix" ? Kind::DomainSuffix
            : key == "domain"                ? Kind::Domain
                                             : Kind::DomainKeyword;
        // Lower-cased to meet the lower-case names that Destination::from produces.
        for (const QString& entry : textList(item, name))
            mask.m_values.append(entry.toLower());
    } else if (key == "domain_regex") {
        mask.m_kind = Kind::DomainRegex;
        for (const QString& entry : textList(item, name)) {
            // Compiled and checked here, so a bad pattern stops the configuration and not a later
            // match.
            QRegularExpression regex(entry);
            if (!regex.isValid())
                throw ConfigError("bad domain_regex " + entry);
            mask.m_regexes.push_back(regex);
        }
    } else if (key == "ip_cidr") {
        mask.m_kind = Kind::IpCidr;
        for (const QString& entry : textList(item, name)) {
            const auto block = QHostAddress::parseSubnet(entry);
            if (block.first.isNull())
                throw ConfigError("bad ip_cidr " + entry);
            mask.m_blocks.push_back(block);
        }
    } else if (key == "destination_port") {
        if (!item.is_array())
            throw ConfigError(QStringLiteral("destination_port is not a list"));
        mask.m_kind = Kind::Ports;
        for (const json& port : item) {
            // The type test comes first because get<qint64>() throws on a value that is not a
            // number. The range test must precede the cast to 16 bits, which would turn 65536 into
            // 0.
            if (!port.is_number_integer() || port.get<qint64>() < 0 || port.get<qint64>() > 65535)
                throw ConfigError("bad destination_port " + shortText(port));
            mask.m_ports.push_back(static_cast<quint16>(port.get<qint64>()));
        }
    } else if (key == "destination_port_range") {
        if (!item.is_string())
            throw ConfigError(QStringLiteral("destination_port_range is not text"));
        const QString range = QString::fromStdString(item.get<std::string>());
        // "1000:2000" gives two bounds. Both must be present, as an empty side fails in
        // portNumber.
        const QStringList bounds = range.split(u':');
        if (bounds.size() != 2)
            throw ConfigError("bad destination_port_range " + range);
        mask.m_kind = Kind::PortRange;
        mask.m_low = portNumber(bounds[0], QStringLiteral("destination_port_range"));
        mask.m_high = portNumber(bounds[1], QStringLiteral("destination_port_range"));
    } else {
        throw ConfigError("unknown mask " + name);
    }
    return mask;
}

// Domain and geosite masks need a name, while subnet and geoip masks need an address; on the other
// sort of destination they are false. Port masks look at neither.
bool Mask::matches(const Destination& destination) const
{
    const bool isName = !destination.address.has_value();
    const QString& host = destination.host;
    switch (m_kind) {
    case Kind::AnyDestination:
        return true;
    case Kind::Any:
        return std::any_of(
            m_children.begin(), m_children.end(), [&](const Mask& child) { return child.matches(destination); });
    case Kind::All:
        return std::all_of(
            m_children.begin(), m_children.end(), [&](const Mask& child) { return child.matches(destination); });
    case Kind::DomainSuffix:
        return isName && std::any_of(m_values.begin(), m_values.end(), [&](const QString& suffix) {
            // Suffix "example.com" accepts itself and "a.example.com", but not "badexample.com".
            return host == suffix || host.endsWith(u'.' + suffix);
        });
    case Kind::Domain:
        return isName && m_values.contains(host);
    case Kind::DomainKeyword:
        return isName
            && std::any_of(m_values.begin(), m_values.end(), [&](const QString& word) { return host.contains(word); });
    case Kind::DomainRegex:
        return isName && std::any_of(m_regexes.begin(), m_regexes.end(), [&](const QRegularExpression& regex) {
            return regex.match(host).hasMatch();
        });
    case Kind::GeoSite:
        // GeoSiteEntry expects a lower-case host, which Destination::from provides.
        return isName && m_site->matches(host, m_attributes);
    case Kind::IpCidr:
        return !isName && std::any_of(m_blocks.begin(), m_blocks.end(), [&](const auto& block) {
            return destination.address->isInSubnet(block);
        });
    case Kind::GeoIp:
        // The comparison flips the result when m_reverse is set: an address in the list gives true
        // != true, so no match. A name does not match even then, because isName is tested first.
        return !isName && m_ipList->contains(*destination.address) != m_reverse;
    case Kind::Ports:
        return std::find(m_ports.begin(), m_ports.end(), destination.port) != m_ports.end();
    case Kind::PortRange:
        // Both bounds belong to the range: 1000:2000 includes ports 1000 and 2000.
        return destination.port >= m_low && destination.port <= m_high;
    }
    // Each case above returns, so only a kind without a case gets here, and it matches nothing.
    return false;
}

} // namespace vorn::standin
