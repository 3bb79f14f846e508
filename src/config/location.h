#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace vorn {

// The two ends of a chain, in the order traffic passes them.
struct ChainPair {
    QString entry;
    QString exit;

    bool operator==(const ChainPair&) const = default;
};

// One connectable location: a named configuration document. The document is
// kept as compact JSON text shared between copies and never changed, with the
// facts the lists read worked out once; builders derive new documents.
class Location {
public:
    Location();
    Location(QString name, const nlohmann::ordered_json& config, std::optional<ChainPair> chain = std::nullopt,
        std::optional<QString> proxyLink = std::nullopt, std::optional<QString> alias = std::nullopt);
    // A document already in compact form; parsed is its tree, read once for
    // the facts and not kept.
    static Location fromCompact(QString name, std::string compact, const nlohmann::ordered_json& parsed);

    // Unique within its list; the identity of the location everywhere.
    const QString& name() const { return m_name; }
    // The document, parsed anew on each call.
    nlohmann::ordered_json config() const;
    // The document as compact UTF-8 JSON.
    const std::string& compactConfig() const;
    // Set on chain locations only.
    const std::optional<ChainPair>& chain() const { return m_chain; }
    // The stored link of a user proxy; its presence marks a user proxy.
    const std::optional<QString>& proxyLink() const { return m_proxyLink; }
    // The user's display name; the list builders assign it on every rebuild.
    const std::optional<QString>& alias() const { return m_alias; }
    void setAlias(std::optional<QString> alias) { m_alias = std::move(alias); }

    bool isChain() const { return m_chain.has_value(); }
    bool isUserProxy() const { return m_proxyLink.has_value(); }

    // Same name, chain pair, link and alias over another document.
    Location withConfig(const nlohmann::ordered_json& config) const;
    // Both share one document (a copy, or the same source), not merely equal ones.
    bool sameDocument(const Location& other) const { return m_document == other.m_document; }

    // routing.balancers is a non-empty list.
    bool hasBalancers() const;
    // Lower-cased protocols of the proxy outbounds, in document order.
    const QStringList& protocols() const;
    bool isHysteria() const;
    // The main route leaves through an outbound of the document.
    bool hasMainOutbound() const;
    // May be a chain's entry: no balancers, not a chain, a main outbound exists.
    bool isChainable() const;
    // May be a chain's exit as well: chainable and not Hysteria.
    bool canChain() const;
    // Address and port of the first proxy outbound with an address.
    const std::optional<std::pair<QString, int>>& serverEndpoint() const;

    bool operator==(const Location& other) const;

private:
    struct Document;
    static std::shared_ptr<const Document> makeDocument(std::string compact, const nlohmann::ordered_json& parsed);

    Location(QString name, std::shared_ptr<const Document> document, std::optional<ChainPair> chain,
        std::optional<QString> proxyLink, std::optional<QString> alias);

    QString m_name;
    std::shared_ptr<const Document> m_document;
    std::optional<ChainPair> m_chain;
    std::optional<QString> m_proxyLink;
    std::optional<QString> m_alias;
};

} // namespace vorn
