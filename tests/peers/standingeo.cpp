/*
 * Writes the lists in the protobuf wire format by hand, without the protobuf library. Messages are
 * built from the inside out, because a nested message is prefixed with its length and must be
 * complete before it is wrapped.
 */
#include "peers/standingeo.h"

#include <QHostAddress>
#include <QtEndian>

namespace vorn::test {

namespace {

// Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
// The loop body runs before the test, so 0 still gives one byte.
QByteArray varint(quint64 value)
{
    QByteArray out;
    do {
        char byte = char(value & 0x7f);
        value >>= 7;
        if (value)
            byte = char(byte | 0x80);
        out += byte;
    } while (value);
    return out;
}

// Wire type 2, length-delimited: field 1 with "CN" gives 0A 02 43 4E.
QByteArray field(int number, const QByteArray& bytes)
{
    return varint(quint64(number) << 3 | 2) + varint(bytes.size()) + bytes;
}

// Wire type 0, a plain varint: field 2 with value 1 gives 10 01. Zero is written out too, so a
// Keyword domain has an explicit type.
QByteArray numberField(int number, quint64 value)
{
    return varint(quint64(number) << 3) + varint(value);
}

} // namespace

QByteArray encodeGeoSite(const QList<GeoSiteList>& lists)
{
    QByteArray out;
    for (const GeoSiteList& list : lists) {
        QByteArray entry = field(1, list.code.toUtf8());
        for (const GeoSiteDomain& domain : list.domains) {
            QByteArray item = numberField(1, domain.type) + field(2, domain.value.toUtf8());
            // An attribute is a nested message of its key and the value 1, which reads as true.
            for (const QString& attribute : domain.attributes)
                item += field(3, field(1, attribute.toUtf8()) + numberField(2, 1));
            entry += field(2, item);
        }
        out += field(1, entry);
    }
    return out;
}

QByteArray encodeGeoIp(const QList<GeoIpList>& lists)
{
    QByteArray out;
    for (const GeoIpList& list : lists) {
        QByteArray entry = field(1, list.code.toUtf8());
        for (const QString& block : list.blocks) {
            const auto [address, prefix] = QHostAddress::parseSubnet(block);
            QByteArray raw;
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                char bytes[4];
                qToBigEndian<quint32>(address.toIPv4Address(), bytes);
                raw = QByteArray(bytes, 4);
            } else {
                const Q_IPV6ADDR bytes = address.toIPv6Address();
                raw = QByteArray(reinterpret_cast<const char*>(bytes.c), 16);
            }
            entry += field(2, field(1, raw) + numberField(2, quint64(prefix)));
        }
        out += field(1, entry);
    }
    return out;
}

} // namespace vorn::test
