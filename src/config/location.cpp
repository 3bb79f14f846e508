/*
 * Keeps a named configuration as compact JSON text beside the facts derived from its tree. The
 * public constructors, fromCompact() and withConfig() all pass through makeDocument(), which works
 * out these facts and returns a const object that copies share by pointer. The accessors then read
 * the stored facts; the text is parsed again only by config(), which operator== falls back on when
 * cheaper tests do not settle the matter.
 */
#include "config/location.h"

#include "config/assembly.h"

namespace vorn {

using json = nlohmann::ordered_json;

// Everything the lists read of a document on every rebuild is worked out
// here once, so that nothing per row has to parse the text.
struct Location::Document {
    std::string compact;
    QStringList protocols;
    std::optional<std::pair<QString, int>> endpoint;
    bool hasBalancers = false;
    bool hasMainOutbound = false;
};

namespace {

// The type is tested at each level, so a document of any shape gives false instead of an
// exception; an empty list counts as no balancers.
bool balancersIn(const json& config)
{
    if (!config.is_object())
        return false;
    const auto routing = config.find("routing");
    if (routing == config.end() || !routing->is_object())
        return false;
    const auto balancers = routing->find("balancers");
    return balancers != routing->end() && balancers->is_array() && !balancers->empty();
}

// The lower-cased protocol of an outbound that goes to a server, else empty.
QString proxyProtocol(const json& outbound)
{
    if (!outbound.is_object())
        return {};
    const auto protocol = outbound.find("protocol");
    if (protocol == outbound.end() || !protocol->is_string())
        return {};
    const QString name = QString::fromStdString(protocol->get<std::string>()).toLower();
    return isServiceProtocol(name) ? QString() : name;
}

QStringList protocolsIn(const json& config)
{
    QStringList result;
    if (!config.is_object())
        return result;
    const auto outbounds = config.find("outbounds");
    if (outbounds == config.end() || !outbounds->is_array())
        return result;
    // Duplicates stay: two vless outbounds and one service outbound give "vless" twice.
    for (const json& outbound : *outbounds) {
        const QString name = proxyProtocol(outbound);
        if (!name.isEmpty())
            result.append(name);
    }
    return result;
}

std::optional<std::pair<QString, int>> endpointIn(const json& config)
{
    if (!config.is_object())
        return std::nullopt;
    const auto outbounds = config.find("outbounds");
    if (outbounds == config.end() || !outbounds->is_array())
        return std::nullopt;
    for (const json& outbound : *outbounds) {
        // Outbounds without a usable address are passed over, so the endpoint may belong to a
        // later outbound than the first entry of protocolsIn().
        if (proxyProtocol(outbound).isEmpty())
            continue;
        const auto settings = outbound.find("settings");
        if (settings == outbound.end() || !settings->is_object())
            continue;
        // Starts from the settings object itself, for documents that put the address there
        // directly, and moves to the first entry of "vnext" or "servers" if that list has one.
        const json* server = &*settings;
        const char* listKey = settings->contains("vnext") ? "vnext" : "servers";
        if (const auto list = settings->find(listKey);
            list != settings->end() && list->is_array() && !list->empty() && list->front().is_object())
            server = &list->front();
        QString address;
        if (const auto a = server->find("address"); a != server->end() && a->is_string())
            address = QString::fromStdString(a->get<std::string>());
        if (address.isEmpty())
            continue;
        // 443 stands in when the port is missing or is not a JSON number.
        int port = 443;
        if (const auto p = server->find("port"); p != server->end() && p->is_number())
            port = static_cast<int>(p->get<double>());
        return std::make_pair(address, port);
    }
    return std::nullopt;
}

} // namespace

// The text and the tree must describe the same document: the text is what gets kept, the facts
// come from the tree, and nothing compares the two.
std::shared_ptr<const Location::Document> Location::makeDocument(std::string compact, const json& parsed)
{
    auto document = std::make_shared<Document>();
    document->compact = std::move(compact);
    document->protocols = protocolsIn(parsed);
    document->endpoint = endpointIn(parsed);
    document->hasBalancers = balancersIn(parsed);
    // The qualifier is needed because the member function of the same name would otherwise hide
    // the free one.
    document->hasMainOutbound = vorn::hasMainOutbound(parsed);
    return document;
}

Location::Location()
{
    // Built once and shared, so default-constructed locations also count as sameDocument() with
    // each other.
    static const std::shared_ptr<const Document> empty = makeDocument("{}", json::object());
    m_document = empty;
}

Location::Location(QString name, const json& config, std::optional<ChainPair> chain, std::optional<QString> proxyLink,
    std::optional<QString> alias)
    : Location(
        std::move(name), makeDocument(config.dump(), config), std::move(chain), std::move(proxyLink), std::move(alias))
{
}

Location::Location(QString name, std::shared_ptr<const Document> document, std::optional<ChainPair> chain,
    std::optional<QString> proxyLink, std::optional<QString> alias)
    : m_name(std::move(name))
    , m_document(std::move(document))
    , m_chain(std::move(chain))
    , m_proxyLink(std::move(proxyLink))
    , m_alias(std::move(alias))
{
}

// Takes the text as given and saves a second dump(); the result has no chain, link or alias.
Location Location::fromCompact(QString name, std::string compact, const json& parsed)
{
    return Location(
        std::move(name), makeDocument(std::move(compact), parsed), std::nullopt, std::nullopt, std::nullopt);
}

json Location::config() const
{
    return json::parse(m_document->compact);
}

const std::string& Location::compactConfig() const
{
    return m_document->compact;
}

Location Location::withConfig(const json& config) const
{
    Location copy = *this;
    // Only this copy's pointer is replaced; other locations that share the old document keep it.
    copy.m_document = makeDocument(config.dump(), config);
    return copy;
}

bool Location::hasBalancers() const
{
    return m_document->hasBalancers;
}

const QStringList& Location::protocols() const
{
    return m_document->protocols;
}

bool Location::isHysteria() const
{
    // The name alone is enough, so "My Hysteria 2" counts whatever its outbounds are. The prefix
    // test below covers both "hysteria" and "hysteria2".
    if (m_name.toLower().contains(QLatin1String("hysteria")))
        return true;
    for (const QString& protocol : protocols()) {
        if (protocol.startsWith(QLatin1String("hysteria")))
            return true;
    }
    return false;
}

bool Location::hasMainOutbound() const
{
    return m_document->hasMainOutbound;
}

bool Location::isChainable() const
{
    return !hasBalancers() && !isChain() && hasMainOutbound();
}

bool Location::canChain() const
{
    return isChainable() && !isHysteria();
}

const std::optional<std::pair<QString, int>>& Location::serverEndpoint() const
{
    return m_document->endpoint;
}

bool Location::operator==(const Location& other) const
{
    // Runs from cheap to costly: the small fields, then the shared pointer, then the text, and
    // only at the end a parse of both documents. That last step makes a port written as 443 equal
    // to one written as 443.0.
    if (m_name != other.m_name || m_chain != other.m_chain || m_proxyLink != other.m_proxyLink
        || m_alias != other.m_alias)
        return false;
    // Texts that differ (escapes, number forms) may still hold one document.
    return sameDocument(other) || compactConfig() == other.compactConfig() || config() == other.config();
}

} // namespace vorn
