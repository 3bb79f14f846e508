#pragma once

#include "standins/core/hostport.h"
#include "standins/core/nativeconfig.h"
#include "standins/core/streamio.h"

#include <QSslSocket>

#include <qcorotask.h>

#include <vector>

namespace vorn::standin {

inline constexpr Millis kDialStepLimit = 10s;

// A connection to the destination, or why there is none.
struct DialResult {
    enum class Failure { None, Blocked, Refused, Unreachable, Other };
    LaterPtr<QSslSocket> socket;
    Failure failure = Failure::None;
    QString error;

    bool ok() const { return socket != nullptr; }
};

// Connects to the target directly (no hops) or through each hop in order,
// the first one nearest the computer. The socket is ready to carry the
// stream; bytes it already holds belong to the stream.
QCoro::Task<DialResult> dial(std::vector<Hop> hops, HostPort target);

// The SOCKS5 request's address part for a host and port.
QByteArray socksAddress(const HostPort& target);

} // namespace vorn::standin
