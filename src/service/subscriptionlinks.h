#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vorn {

class ServiceEndpoints;

// What counts as a subscription link of the service. Pure functions: the only
// state they read is the current subscription host list.

// The subscription link in pasted, scanned or deep-link text, or none.
std::optional<QString> extractSubscriptionLink(const QString& text);

// An https link on one of the service's subscription hosts, in the shape the
// service issues (no user info, port or fragment; a non-empty path).
bool isKnownSubscriptionUrl(const QString& text, const ServiceEndpoints& endpoints);

// The token that authorises the domain configuration request, or none.
std::optional<QString> subscriptionToken(const QString& link);

// The links to try when fetching, the preferred one first when it is among them.
QStringList subscriptionUrlCandidates(
    const QString& link, const std::optional<QString>& preferred, const ServiceEndpoints& endpoints);

// The Russian reason the new link cannot be used, or none.
std::optional<QString> validateSubscriptionLink(
    const QString& link, const std::optional<QString>& stored, const ServiceEndpoints& endpoints);

} // namespace vorn
