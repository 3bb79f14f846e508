#pragma once

#include "config/location.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>

namespace vorn {

// An operation on locations that cannot be done, with its Russian message.
class StateError : public std::runtime_error {
public:
    explicit StateError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The desktop list's sort orders.
enum class DesktopSort { none, ping, speed, name };

// The alias when it is not blank; else the name without a leading flag and
// with runs of blanks made one space; the trimmed name when nothing is left.
QString locationDisplayName(const Location& location);
// The two letters of a flag that opens the trimmed name, else none.
std::optional<QString> locationFlagCode(const Location& location);
// A user proxy's learnt exit country; else the first flag anywhere in the name.
std::optional<QString> locationCountryCode(const Location& location, const QMap<QString, QString>& exitCountries);
// "Цепочка", the proxy link's kind, "Автовыбор", "Hysteria" or the first protocol.
QString locationProtocolLabel(const Location& location);
// Address and port of the first proxy outbound with an address; what the
// TCP and ICMP probes connect to.
std::optional<std::pair<QString, int>> locationEndpoint(const Location& location);
// The display name, cut to 21 characters and "..." beyond 24.
QString chainEndName(const Location& location);

// The location over its stored override document when that parses as an object.
Location applyConfigOverride(const Location& location, const QMap<QString, QString>& overrides);

} // namespace vorn
