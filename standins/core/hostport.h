#pragma once

#include <QString>

#include <optional>

namespace vorn::standin {

// A host (name or address, IPv6 without brackets) and a port.
struct HostPort {
    QString host;
    quint16 port = 0;

    // "host:port", an IPv6 host in brackets.
    QString text() const;
};

// Reads "host:port" and "[v6]:port"; none for anything else or a port
// outside 1 to 65535.
std::optional<HostPort> parseHostPort(const QString& text);

} // namespace vorn::standin
