#pragma once

#include "platform/clock.h"

#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <chrono>
#include <optional>

namespace vorn {

class HttpTransport;

using namespace std::chrono_literals;

// A public endpoint that answers 204 No Content; the default of the
// controller's check address, which tests point at a local server.
inline constexpr auto kDefaultConnectivityCheckUrl = "https://connectivitycheck.gstatic.com/generate_204";

inline constexpr Millis kConnectivityCheckTimeout = 6s;
inline constexpr Millis kInternetCheckTimeout = 4s;
inline constexpr Millis kInternetCheckInterval = 20s;
inline constexpr int kHealthTries = 3;
inline constexpr Millis kHealthRetryDelay = 2s;
inline constexpr Millis kHealthRecheckAfterPass = 60s;
inline constexpr Millis kHealthRecheckAfterFail = 15s;

// One GET of the check address, through the proxy directive when given.
// True for any answer below 400; every failure (time-out, refused
// connection, proxy login refused, TLS) is false. Never fails.
QCoro::Task<bool> checkInternet(QUrl url, std::optional<QString> proxy = std::nullopt,
    Millis timeout = kConnectivityCheckTimeout, Clock* clock = nullptr, const HttpTransport* transport = nullptr);

} // namespace vorn
