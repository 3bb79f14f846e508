/*
 * Writes and reads host and port pairs, bracketing hosts that contain a colon so that the port's
 * colon stays distinct.
 */
#include "standins/core/hostport.h"

namespace vorn::standin {

QString HostPort::text() const
{
    if (host.contains(u':'))
        return u'[' + host + QStringLiteral("]:") + QString::number(port);
    return host + u':' + QString::number(port);
}

std::optional<HostPort> parseHostPort(const QString& text)
{
    QString host;
    QString port;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(QStringLiteral("]:"));
        if (close < 0)
            return std::nullopt;
        // "[::1]:443" splits into "::1" and "443".
        host = text.mid(1, close - 1);
        port = text.mid(close + 2);
    } else {
        const qsizetype colon = text.lastIndexOf(u':');
        // A second colon outside brackets, as in "::1:443", is ambiguous and refused.
        if (colon < 0 || text.indexOf(u':') != colon)
            return std::nullopt;
        host = text.left(colon);
        port = text.mid(colon + 1);
    }
    bool ok = false;
    const uint number = port.toUInt(&ok);
    if (host.isEmpty() || !ok || number < 1 || number > 65535)
        return std::nullopt;
    return HostPort { host, static_cast<quint16>(number) };
}

} // namespace vorn::standin
