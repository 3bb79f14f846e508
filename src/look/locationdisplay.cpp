/*
 * Turns locations and their measurements into what a list shows: titles, search keys, units, order
 * and column count. Everything here is a free function without mutable shared state; ping results
 * are passed in by the caller. Titles and search both start from locationDisplayName, then treat
 * flag emoji differently: titles of chains drop them, while search keys add country names. Latency
 * text first decides whether a result is a speed or a ping, then hands over to the matching
 * formatter.
 */
#include "look/locationdisplay.h"

#include "base/locations.h"

#include <algorithm>

namespace vorn {

namespace {

// A flag emoji is a pair of regional indicator symbols, one for each letter of the country code,
// and these two bounds are the symbols for A and Z.
constexpr char32_t kFirstIndicator = 0x1F1E6;
constexpr char32_t kLastIndicator = 0x1F1FF;
// Subtracting this from an indicator gives its ASCII letter: 0x1F1F7 - 0x1F1A5 = 0x52, which is
// 'R'.
constexpr char32_t kIndicatorToLetter = 0x1F1A5;
constexpr std::int64_t kKilo = 1024;
constexpr std::int64_t kMega = 1048576;
constexpr std::int64_t kGiga = 1073741824;
// Sort key for a location without a ping result; it has to stay above real latencies for those
// rows to come last.
constexpr int kUnmeasuredPing = 1073741824;
constexpr double kMinCellWidth = 112;
constexpr double kCellGap = 3;

struct Country {
    const char* code;
    const char* name;
};

constexpr Country kCountries[] = {
    { "RU", "Россия" },
    { "FI", "Финляндия" },
    { "EE", "Эстония" },
    { "PL", "Польша" },
    { "US", "США" },
    { "DE", "Германия" },
    { "NL", "Нидерланды" },
    { "LV", "Латвия" },
    { "LT", "Литва" },
    { "FR", "Франция" },
    { "SE", "Швеция" },
    { "GB", "Великобритания" },
    { "TR", "Турция" },
    { "KZ", "Казахстан" },
    { "JP", "Япония" },
    { "SG", "Сингапур" },
    { "AT", "Австрия" },
    { "CH", "Швейцария" },
    { "ES", "Испания" },
    { "IT", "Италия" },
    { "CZ", "Чехия" },
    { "NO", "Норвегия" },
    { "DK", "Дания" },
    { "AE", "ОАЭ" },
    { "CA", "Канада" },
    { "EU", "Европа" },
};

bool isIndicator(char32_t c)
{
    return c >= kFirstIndicator && c <= kLastIndicator;
}

// Both arguments must already have passed isIndicator, otherwise the subtraction does not give a
// letter. Returns null for a pair that is not in the table.
const char* countryName(char32_t a, char32_t b)
{
    const char code[] = { char(a - kIndicatorToLetter), char(b - kIndicatorToLetter) };
    for (const Country& country : kCountries) {
        if (country.code[0] == code[0] && country.code[1] == code[1])
            return country.name;
    }
    return nullptr;
}

// Halves round away from zero: QString::number does, printf does not.
QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

// These strings are what locationSortFromName reads back, so changing one makes an already stored
// choice read as none.
QString locationSortName(LocationSort sort)
{
    switch (sort) {
    case LocationSort::ping:
        return QStringLiteral("ping");
    case LocationSort::name:
        return QStringLiteral("name");
    case LocationSort::none:
        break;
    }
    return QStringLiteral("none");
}

LocationSort locationSortFromName(const QString& name)
{
    if (name == u"ping")
        return LocationSort::ping;
    if (name == u"name")
        return LocationSort::name;
    return LocationSort::none;
}

QString locationSortText(LocationSort sort)
{
    return QStringLiteral("LocationSort.") + locationSortName(sort);
}

QString locationSortLabel(LocationSort sort)
{
    switch (sort) {
    case LocationSort::ping:
        return QStringLiteral("По пингу");
    case LocationSort::name:
        return QStringLiteral("По названию");
    case LocationSort::none:
        break;
    }
    return QStringLiteral("Как в подписке");
}

QString flagsToCountryNames(const QString& text)
{
    // Indicators lie outside the 16-bit range and take two QChars each, so the text is scanned as
    // whole code points.
    const QList<uint> points = text.toUcs4();
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < points.size()) {
        const char32_t c = points[i];
        if (i + 1 < points.size() && isIndicator(c) && isIndicator(points[i + 1])) {
            // Both symbols are consumed together, so the second cannot be taken for the start of
            // another flag.
            if (const char* name = countryName(c, points[i + 1])) {
                out += QString::fromUtf8(name);
                i += 2;
                continue;
            }
        }
        out += QString::fromUcs4(&c, 1);
        ++i;
    }
    return out;
}

// Drops every indicator pair, whether or not its country is in the table. Blanks before a flag
// stay and those after it go, so "A", a space, a flag, two spaces and "B" become "A B".
QString withoutFlags(const QString& text)
{
    const QList<uint> points = text.toUcs4();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (i + 1 < points.size() && isIndicator(points[i]) && isIndicator(points[i + 1])) {
            // Steps onto the second indicator; the loop below then swallows the blanks ahead, and
            // the for loop's own increment moves past the last one skipped.
            ++i;
            while (i + 1 < points.size() && QChar::isSpace(points[i + 1]))
                ++i;
            continue;
        }
        const char32_t c = points[i];
        out += QString::fromUcs4(&c, 1);
    }
    // A flag at the end leaves the blank that stood before it, which is removed here.
    return out.trimmed();
}

QString locationRowTitle(const Location& location)
{
    const QString display = locationDisplayName(location);
    return location.isChain() ? withoutFlags(display) : display;
}

QString locationSearchKey(const Location& location)
{
    // The display name is kept beside its translated copy, so a name with the German flag is found
    // by the emoji as well as by "герм".
    const QString display = locationDisplayName(location);
    return (display + QLatin1Char(' ') + flagsToCountryNames(display)).toLower();
}

bool matchesLocationQuery(const Location& location, const QString& query)
{
    const QString needle = query.trimmed().toLower();
    return needle.isEmpty() || locationSearchKey(location).contains(needle);
}

// Units step by 1024 and negative counts are shown as zero. One decimal is kept only below 10 ГБ:
// 5368709120 bytes give "5.0 ГБ", twelve times 1073741824 gives "12 ГБ".
QString formatBytes(std::int64_t bytes)
{
    bytes = std::max<std::int64_t>(bytes, 0);
    if (bytes < kMega)
        return fixed(double(bytes) / kKilo, 0) + QStringLiteral(" КБ");
    if (bytes < kGiga)
        return fixed(double(bytes) / kMega, 0) + QStringLiteral(" МБ");
    const double gigabytes = double(bytes) / kGiga;
    return fixed(gigabytes, gigabytes < 10 ? 1 : 0) + QStringLiteral(" ГБ");
}

// Unlike formatBytes this has no gigabyte step, so 2147483648 bytes per second read "2048 МБ/с".
QString formatRate(std::int64_t bytesPerSecond)
{
    bytesPerSecond = std::max<std::int64_t>(bytesPerSecond, 0);
    if (bytesPerSecond < kMega)
        return fixed(double(bytesPerSecond) / kKilo, 0) + QStringLiteral(" КБ/с");
    const double megabytes = double(bytesPerSecond) / kMega;
    return fixed(megabytes, megabytes < 10 ? 1 : 0) + QStringLiteral(" МБ/с");
}

bool isWhitelistLocation(const Location& location)
{
    const QString name = location.name().toLower();
    return name.contains(u"белые списки") || name.contains(u"белый список") || name.contains(u"whitelist");
}

int locationGridColumns(double textScale, int maxColumns, double width)
{
    const double minCell = kMinCellWidth * textScale;
    // Tries the widest layout first, counting n - 1 gaps between n cells. At text scale 1 and a
    // maximum of 3, width 360 gives (360 - 6) / 3 = 118, so 3 columns; width 340 gives about
    // 111.3, below 112, so it falls to 2. One column is returned even if it is narrower than the
    // minimum.
    for (int n = maxColumns; n >= 2; --n) {
        if ((width - (n - 1) * kCellGap) / n >= minCell)
            return n;
    }
    return 1;
}

QList<Location> sortLocations(
    const QList<Location>& locations, LocationSort sort, const QHash<QString, std::optional<int>>& pings)
{
    QList<Location> copy = locations;
    switch (sort) {
    case LocationSort::name: {
        // Code unit order, not collation: digits and Latin before Cyrillic.
        QList<std::pair<QString, Location>> keyed;
        // Lower-cased names are computed once per location here instead of in every comparison.
        keyed.reserve(copy.size());
        for (const Location& location : copy)
            keyed.append({ locationDisplayName(location).toLower(), location });
        // Stable, so locations whose names differ only in case keep their incoming order.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            return QStringView(a.first).compare(QStringView(b.first), Qt::CaseSensitive) < 0;
        });
        for (qsizetype i = 0; i < keyed.size(); ++i)
            copy[i] = keyed[i].second;
        break;
    }
    case LocationSort::ping: {
        const auto latency = [&pings](const Location& location) {
            // Results are keyed by name(), not by the display name used for sorting above. A
            // missing entry and an entry holding no value are treated alike.
            const auto it = pings.constFind(location.name());
            return it != pings.constEnd() && it->has_value() ? **it : kUnmeasuredPing;
        };
        // Equal latencies, including all the unmeasured rows, keep the order they came in.
        std::stable_sort(copy.begin(), copy.end(),
            [&latency](const Location& a, const Location& b) { return latency(a) < latency(b); });
        break;
    }
    case LocationSort::none:
        break;
    }
    return copy;
}

QString formatSpeedMbps(double mbps)
{
    return fixed(mbps, mbps < 10 ? 1 : 0) + QStringLiteral(" Мбит/с");
}

// A latency of 0 without a speed is not a speed result; it is an ordinary ping shown as "<1 мс".
bool isSpeedResult(std::optional<int> ms, std::optional<double> mbps)
{
    return ms && *ms == 0 && mbps.has_value();
}

QString formatLatencyMs(int ms)
{
    return ms < 1 ? QStringLiteral("<1 мс") : QString::number(ms) + QStringLiteral(" мс");
}

std::optional<QString> locationLatencyText(std::optional<int> ms, std::optional<double> mbps)
{
    // Has to come before the latency branch, which would print the stored 0 as "<1 мс". With 0 and
    // 42.0 the text is "42 Мбит/с"; with -1 there is none.
    if (isSpeedResult(ms, mbps))
        return formatSpeedMbps(*mbps);
    if (!ms || *ms < 0)
        return std::nullopt;
    return formatLatencyMs(*ms);
}

} // namespace vorn
