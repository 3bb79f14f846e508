#pragma once

#include "store/clientinfo.h"
#include "service/subscriptionparser.h"

#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <optional>

namespace vorn {

class ServiceAccess;

using namespace std::chrono_literals;

inline constexpr auto kSubscriptionConnectTimeout = 5s;
inline constexpr auto kSubscriptionTotalLimit = 10s;
inline constexpr qint64 kMaxSubscriptionBytes = 4194304;

// The body exactly as received and the response headers (lower-case names).
struct SubscriptionAnswer {
    QString body;
    HeaderMap headers;
};

// An answer of the candidate loop and the link that gave it.
struct SubscriptionFetch {
    QString body;
    HeaderMap headers;
    QString link;
};

// One GET of one link with the device's identity headers: 200 only, no
// redirects, at most kMaxSubscriptionBytes of strict UTF-8. Fails with
// SubscriptionError.
QCoro::Task<SubscriptionAnswer> fetchSubscriptionFrom(
    ClientInfo client, QString link, std::optional<QString> proxy, ServiceAccess* access);

// The link on every subscription host in turn, the preferred one first; the
// first answer that is the service's subscription wins. Fails with the
// first candidate's SubscriptionError.
QCoro::Task<SubscriptionFetch> fetchSubscription(ClientInfo client, QString link, std::optional<QString> preferred,
    std::optional<QString> proxy, ServiceAccess* access);

// The fetch with the domain configuration brought up to date first, and a
// second run when a forced refresh of it changes the hosts. The link that
// answered is stored as the working link.
QCoro::Task<SubscriptionAnswer> downloadSubscription(
    ClientInfo client, QString link, std::optional<QString> proxy, ServiceAccess* access);

} // namespace vorn
