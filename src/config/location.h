#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace vorn {

// The two ends of a chain, in the order traffic passes them.
struct ChainPair {
    QString entry;
    QString exit;

    bool operator==(const ChainPair&) const = default;
};

// One connectable location: a named configuration document. The document is
// shared between copies and never changed; builders derive new documents.
class Location {
public:
    Location();
    Location(QString name, nlohmann::ordered_json config, std::optional<ChainPair> chain = std::nullopt,
        std::optional<QString> proxyLink = std::nullopt, std::optional<QString> alias = std::nullopt);

    // Unique within its list; the identity of the location everywhere.
    const QString& name() const { return m_name; }
    const nlohmann::ordered_json& config() const { return *m_config; }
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
    Location withConfig(nlohmann::ordered_json config) const;

    // routing.balancers is a non-empty list.
    bool hasBalancers() const;
    // Lower-cased protocols of the proxy outbounds, in document order.
    QStringList protocols() const;
    bool isHysteria() const;
    // May be a chain's entry: no balancers, not a chain, a main outbound exists.
    bool isChainable() const;
    // May be a chain's exit as well: chainable and not Hysteria.
    bool canChain() const;

    bool operator==(const Location& other) const;

private:
    QString m_name;
    std::shared_ptr<const nlohmann::ordered_json> m_config;
    std::optional<ChainPair> m_chain;
    std::optional<QString> m_proxyLink;
    std::optional<QString> m_alias;
};

} // namespace vorn
