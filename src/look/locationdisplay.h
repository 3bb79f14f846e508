#pragma once

#include "config/location.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace vorn {

// The phone sheet's sort orders, stored by member name.
enum class LocationSort { none, ping, name };

// "none", "ping" or "name".
QString locationSortName(LocationSort sort);
// A stored name; anything else (such as a desktop-only order) reads as none.
LocationSort locationSortFromName(const QString& name);
// "LocationSort." followed by the member name.
QString locationSortText(LocationSort sort);
// The label in the sort sheet.
QString locationSortLabel(LocationSort sort);

// The lower-cased text a search query is matched against by containment.
QString locationSearchKey(const Location& location);
// Known flag emoji replaced by Russian country names.
QString flagsToCountryNames(const QString& text);
// Flag emoji (and the blanks after each) left out: the interface fonts draw
// them as boxes. A chain's name carries its exit's flag in the middle.
QString withoutFlags(const QString& text);
// What a list row shows: the display name, and for a chain without the
// exit's flag in the middle of its name.
QString locationRowTitle(const Location& location);
// Trimmed and lower-cased; an empty query matches everything.
bool matchesLocationQuery(const Location& location, const QString& query);

QString formatBytes(std::int64_t bytes);
QString formatRate(std::int64_t bytesPerSecond);

// The name (not the alias) names a white list.
bool isWhitelistLocation(const Location& location);

// The most columns up to maxColumns whose cells keep 112 px at the normal
// text size; textScale is the scaled size of a 14 pt font divided by 14.
int locationGridColumns(double textScale, int maxColumns, double width);

// A sorted copy; locations without a result sort after every measured one.
QList<Location> sortLocations(
    const QList<Location>& locations, LocationSort sort, const QHash<QString, std::optional<int>>& pings);

// A speed in Mbit/s with one decimal below 10 and none from 10 on.
QString formatSpeedMbps(double mbps);
// A measured latency: "N мс", and "<1 мс" for an answer within the first
// millisecond (a local proxy), which is an answer, not a zero.
QString formatLatencyMs(int ms);
// The speed method stores a latency of 0; such a result is shown by its speed.
bool isSpeedResult(std::optional<int> ms, std::optional<double> mbps);
// The figure a screen prints for a measured location: "N мс", or its speed
// for a speed-method result; none when there is no number to print (no
// result, or a negative one), which each screen words its own way.
std::optional<QString> locationLatencyText(std::optional<int> ms, std::optional<double> mbps);

// The same texts for QML.
class LocationText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static QString bytes(double bytes) { return formatBytes(std::int64_t(bytes)); }
    Q_INVOKABLE static QString rate(double bytesPerSecond) { return formatRate(std::int64_t(bytesPerSecond)); }
    Q_INVOKABLE static int gridColumns(double textScale, int maxColumns, double width)
    {
        return locationGridColumns(textScale, maxColumns, width);
    }
    Q_INVOKABLE static QString countryNames(const QString& text) { return flagsToCountryNames(text); }
};

} // namespace vorn
