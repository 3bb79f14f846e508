/*
 * Reads binary geosite and geoip list files into maps of entries keyed by upper-case code, and
 * tests hosts and addresses against those entries. A file is walked by nested forEachField calls:
 * readEntries takes the file apart into entries, and parseSiteItem or parseIpItem adds the items
 * to each one. The views handed from level to level point into the one buffer that readEntries
 * holds, while the finished entries own copies. GeoCache goes through lookUp, which loads a file
 * on its first use and later answers from memory. Damage at any depth travels up as false and ends
 * in a GeoError for the whole file.
 */
#include "standins/core/geodata.h"

#include <QFile>
#include <QtEndian>

#include <optional>

namespace vorn::standin {

namespace {

// Just enough of the protocol-buffers wire format for the two list files:
// varints and length-delimited fields; other wire types are skipped.
class WireReader {
public:
    explicit WireReader(QByteArrayView data)
        : m_data(data)
    {
    }

    bool atEnd() const { return m_pos >= m_data.size(); }

    // The next field's number and wire type; none when the data is damaged.
    std::optional<std::pair<quint64, int>> nextField()
    {
        // A key packs the field number above three bits of wire type: 0x12 is 18, so field 2 with
        // wire type 2.
        const auto key = varint();
        if (!key)
            return std::nullopt;
        return std::pair<quint64, int> { *key >> 3, static_cast<int>(*key & 7) };
    }

    // Adds seven bits per byte, lowest group first, until a byte without the high bit ends the
    // number: 0xAC 0x02 gives 44 + (2 << 7) = 300. Data that ends early, or a tenth byte that
    // still asks for more, gives none.
    std::optional<quint64> varint()
    {
        quint64 value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (m_pos >= m_data.size())
                return std::nullopt;
            const auto byte = static_cast<unsigned char>(m_data[m_pos++]);
            value |= quint64(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return value;
        }
        return std::nullopt;
    }

    // The view points into the reader's data without copying, so the buffer must outlive it.
    std::optional<QByteArrayView> bytes()
    {
        const auto length = varint();
        // The length is compared while still unsigned and before the cast, so a huge value from
        // the file cannot turn negative and pass.
        if (!length || *length > quint64(m_data.size() - m_pos))
            return std::nullopt;
        const QByteArrayView view = m_data.sliced(m_pos, qsizetype(*length));
        m_pos += qsizetype(*length);
        return view;
    }

    // Steps over a value whose key was just read. A wire type without a case here has no known
    // length, so reading cannot go on and the data counts as damaged.
    bool skip(int wireType)
    {
        switch (wireType) {
        case 0:
            return varint().has_value();
        case 1:
            return advance(8);
        case 2:
            return bytes().has_value();
        case 5:
            return advance(4);
        default:
            return false;
        }
    }

private:
    bool advance(qsizetype n)
    {
        // Comparing with what is left, rather than adding to m_pos first, keeps the position
        // within the data.
        if (m_data.size() - m_pos < n)
            return false;
        m_pos += n;
        return true;
    }

    QByteArrayView m_data;
    qsizetype m_pos = 0;
};

[[noreturn]] void damaged(const QString& path)
{
    throw GeoError(("damaged list file " + path).toStdString());
}

QByteArray readListFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw GeoError(("cannot read " + path + ": " + file.errorString()).toStdString());
    return file.readAll();
}

// Calls each(field, wire type, reader) for every field; false on damage.
template <typename Each> bool forEachField(QByteArrayView data, Each each)
{
    WireReader reader(data);
    while (!reader.atEnd()) {
        const auto field = reader.nextField();
        // The callback must consume exactly the value of its field, by reading or by skip();
        // otherwise the next key would be read from the middle of a value. Empty data makes no
        // call and counts as intact.
        if (!field || !each(field->first, field->second, reader))
            return false;
    }
    return true;
}

QString text(QByteArrayView view)
{
    return QString::fromUtf8(view.data(), view.size());
}

// Builds one domain from its fields, in whatever order they come. A field with an unexpected wire
// type falls through to skip() instead of being misread, and a missing type leaves the default,
// Keyword.
std::optional<GeoDomain> parseDomain(QByteArrayView data)
{
    GeoDomain domain;
    const bool ok = forEachField(data, [&](quint64 field, int wire, WireReader& reader) {
        if (field == 1 && wire == 0) {
            const auto type = reader.varint();
            // The range check comes before the cast, so the enum holds only its four named values.
            if (!type || *type > 3)
                return false;
            domain.type = static_cast<GeoDomain::Type>(*type);
            return true;
        }
        if (field == 2 && wire == 2) {
            const auto value = reader.bytes();
            domain.value = value ? text(*value).toLower() : QString();
            return value.has_value();
        }
        if (field == 3 && wire == 2) {
            const auto attribute = reader.bytes();
            if (!attribute)
                return false;
            // An attribute is a nested message of which just the key, field 1, is kept; its value
            // is stepped over.
            return forEachField(*attribute, [&](quint64 f, int w, WireReader& r) {
                if (f == 1 && w == 2) {
                    const auto key = r.bytes();
                    if (key)
                        domain.attributes.append(text(*key));
                    return key.has_value();
                }
                return r.skip(w);
            });
        }
        return reader.skip(wire);
    });
    if (!ok)
        return std::nullopt;
    // The pattern is compiled after the loop because type and value may arrive in either order.
    // One bad pattern makes the item, and with it the whole file, unusable.
    if (domain.type == GeoDomain::Type::Regex) {
        domain.regex = QRegularExpression(domain.value);
        if (!domain.regex.isValid())
            return std::nullopt;
    }
    return domain;
}

} // namespace

// The first domain that passes both the attribute test and its own type's test decides. With no
// attributes asked for, hasAll stays true and every domain takes part.
bool GeoSiteEntry::matches(const QString& host, const QStringList& attributes) const
{
    for (const GeoDomain& domain : domains) {
        bool hasAll = true;
        for (const QString& attribute : attributes)
            hasAll = hasAll && domain.attributes.contains(attribute);
        if (!hasAll)
            continue;
        switch (domain.type) {
        case GeoDomain::Type::Keyword:
            if (host.contains(domain.value))
                return true;
            break;
        case GeoDomain::Type::Regex:
            // The pattern may match anywhere in the host unless it carries its own anchors.
            if (domain.regex.match(host).hasMatch())
                return true;
            break;
        case GeoDomain::Type::Suffix:
            // The added dot keeps matches on label borders: "example.com" covers "a.example.com"
            // but not "notexample.com".
            if (host == domain.value || host.endsWith(u'.' + domain.value))
                return true;
            break;
        case GeoDomain::Type::Full:
            if (host == domain.value)
                return true;
            break;
        }
    }
    return false;
}

// An address of the other IP version is in no subnet, so IPv4 and IPv6 blocks can share one list.
bool GeoIpEntry::contains(const QHostAddress& address) const
{
    for (const auto& block : blocks)
        if (address.isInSubnet(block))
            return true;
    return false;
}

namespace {

// A list file: entries (field 1), each with its code (field 1) and items
// (field 2) that parseItem adds to the entry.
template <typename Entry, typename ParseItem>
std::map<QString, std::shared_ptr<const Entry>> readEntries(const QString& path, ParseItem parseItem)
{
    std::map<QString, std::shared_ptr<const Entry>> entries;
    const QByteArray data = readListFile(path);
    const bool ok = forEachField(data, [&](quint64 field, int wire, WireReader& reader) {
        if (field != 1 || wire != 2)
            return reader.skip(wire);
        const auto body = reader.bytes();
        if (!body)
            return false;
        auto entry = std::make_shared<Entry>();
        const bool entryOk = forEachField(*body, [&](quint64 f, int w, WireReader& r) {
            if (w != 2 || (f != 1 && f != 2))
                return r.skip(w);
            // Code and items are both length-delimited, so one read serves the two fields.
            const auto value = r.bytes();
            if (!value)
                return false;
            // Codes are stored in upper case to meet the upper-cased search in lookUp.
            if (f == 1)
                entry->code = text(*value).toUpper();
            return f == 1 || parseItem(*value, *entry);
        });
        // Stored after the body is read, since the code may follow the items. If a code occurs
        // twice, the later entry replaces the earlier one.
        entries[entry->code] = entry;
        return entryOk;
    });
    if (!ok)
        damaged(path);
    return entries;
}

template <typename Entry, typename Load>
std::shared_ptr<const Entry> lookUp(std::map<QString, std::map<QString, std::shared_ptr<const Entry>>>& files,
    const QString& path, const QString& code, const char* kind, Load load)
{
    // load() runs before emplace, so when it throws nothing is cached and the next call tries the
    // file again. A loaded file stays for the life of the map, and later changes on disk are not
    // seen.
    auto file = files.find(path);
    if (file == files.end())
        file = files.emplace(path, load()).first;
    // "cn" and "CN" both find the entry stored as "CN".
    const auto entry = file->second.find(code.toUpper());
    if (entry == file->second.end())
        throw GeoError((QLatin1String(kind) + " code " + code + " is not in " + path).toStdString());
    return entry->second;
}

bool parseSiteItem(QByteArrayView item, GeoSiteEntry& entry)
{
    const auto domain = parseDomain(item);
    if (domain)
        entry.domains.push_back(*domain);
    return domain.has_value();
}

bool parseIpItem(QByteArrayView item, GeoIpEntry& entry)
{
    QByteArray ip;
    // -1 marks a prefix that was never given, which the range check below refuses.
    int prefix = -1;
    const bool ok = forEachField(item, [&](quint64 field, int wire, WireReader& reader) {
        if (field == 1 && wire == 2) {
            const auto raw = reader.bytes();
            if (raw)
                ip = raw->toByteArray();
            return raw.has_value();
        }
        if (field == 2 && wire == 0) {
            const auto bits = reader.varint();
            if (bits)
                prefix = int(*bits);
            return bits.has_value();
        }
        return reader.skip(wire);
    });
    QHostAddress address;
    // Four bytes are an IPv4 address in network order: 0A 00 00 01 becomes 10.0.0.1. Sixteen bytes
    // are IPv6, and any other length leaves the address null.
    if (ip.size() == 4)
        address = QHostAddress(qFromBigEndian<quint32>(ip.constData()));
    else if (ip.size() == 16)
        address = QHostAddress(reinterpret_cast<const quint8*>(ip.constData()));
    // The upper limit follows from the address length: 4 * 8 = 32 bits for IPv4 and 16 * 8 = 128
    // for IPv6.
    if (!ok || address.isNull() || prefix < 0 || prefix > ip.size() * 8)
        return false;
    entry.blocks.emplace_back(address, prefix);
    return true;
}

} // namespace

std::shared_ptr<const GeoSiteEntry> GeoCache::site(const QString& path, const QString& code)
{
    return lookUp(m_sites, path, code, "geosite", [&] { return readEntries<GeoSiteEntry>(path, parseSiteItem); });
}

std::shared_ptr<const GeoIpEntry> GeoCache::ip(const QString& path, const QString& code)
{
    return lookUp(m_ips, path, code, "geoip", [&] { return readEntries<GeoIpEntry>(path, parseIpItem); });
}

} // namespace vorn::standin
