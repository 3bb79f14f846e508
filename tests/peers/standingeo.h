#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vorn::test {

// Small geosite.dat and geoip.dat files in the v2ray list format, written at
// test time so a reader can see their content in the test itself.
struct GeoSiteDomain {
    enum Type { Keyword = 0, Regex = 1, Suffix = 2, Full = 3 };
    Type type = Suffix;
    QString value;
    QStringList attributes;
};

struct GeoSiteList {
    QString code;
    QList<GeoSiteDomain> domains;
};

struct GeoIpList {
    QString code;
    QStringList blocks; // "10.0.0.0/8", "2001:db8::/32"
};

QByteArray encodeGeoSite(const QList<GeoSiteList>& lists);
QByteArray encodeGeoIp(const QList<GeoIpList>& lists);

} // namespace vorn::test
