#pragma once

#include <QHostAddress>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vorn::standin {

// One domain of a geosite list, as the v2ray geosite.dat format holds it.
struct GeoDomain {
    enum class Type { Keyword = 0, Regex = 1, Suffix = 2, Full = 3 };
    Type type = Type::Keyword;
    QString value;
    QStringList attributes;
    QRegularExpression regex;
};

struct GeoSiteEntry {
    QString code;
    std::vector<GeoDomain> domains;

    // host is lower case; with attributes, only domains carrying all of them count.
    bool matches(const QString& host, const QStringList& attributes) const;
};

struct GeoIpEntry {
    QString code;
    std::vector<std::pair<QHostAddress, int>> blocks;

    bool contains(const QHostAddress& address) const;
};

class GeoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The lists of geosite.dat and geoip.dat files, read once per file. Codes are
// compared without regard to case.
class GeoCache {
public:
    std::shared_ptr<const GeoSiteEntry> site(const QString& path, const QString& code);
    std::shared_ptr<const GeoIpEntry> ip(const QString& path, const QString& code);

private:
    std::map<QString, std::map<QString, std::shared_ptr<const GeoSiteEntry>>> m_sites;
    std::map<QString, std::map<QString, std::shared_ptr<const GeoIpEntry>>> m_ips;
};

} // namespace vorn::standin
