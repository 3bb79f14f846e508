#include "base/locations.h"

#include "config/userproxy.h"
#include "platform/outsidejson.h"
#include "store/settingsstore.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace vorn {

namespace {

constexpr char32_t kFirstIndicator = 0x1F1E6;
constexpr char32_t kLastIndicator = 0x1F1FF;
constexpr char32_t kIndicatorToLetter = 127397;
constexpr int kChainEndLimit = 24;
constexpr int kChainEndKept = 21;

bool isIndicator(char32_t c)
{
    return c >= kFirstIndicator && c <= kLastIndicator;
}

QString lettersOf(char32_t a, char32_t b)
{
    const char32_t letters[] = { a - kIndicatorToLetter, b - kIndicatorToLetter };
    return QString::fromUcs4(letters, 2);
}

} // namespace

std::optional<QString> locationFlagCode(const Location& location)
{
    const QList<uint> points = location.name().trimmed().toUcs4();
    if (points.size() >= 2 && isIndicator(points[0]) && isIndicator(points[1]))
        return lettersOf(points[0], points[1]);
    return std::nullopt;
}

QString locationDisplayName(const Location& location)
{
    if (location.alias()) {
        const QString alias = location.alias()->trimmed();
        if (!alias.isEmpty())
            return alias;
    }
    const QString trimmed = location.name().trimmed();
    QString rest = trimmed;
    if (locationFlagCode(location)) {
        QList<uint> points = trimmed.toUcs4();
        points.remove(0, 2);
        rest = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size());
    }
    static const QRegularExpression blanks(QStringLiteral("\\s{2,}"));
    rest = rest.trimmed().replace(blanks, QStringLiteral(" "));
    return rest.isEmpty() ? trimmed : rest;
}

std::optional<QString> locationCountryCode(const Location& location, const QMap<QString, QString>& exitCountries)
{
    if (location.isUserProxy()) {
        if (const auto it = exitCountries.constFind(exitCountryKey(*location.proxyLink())); it != exitCountries.constEnd())
            return *it;
    }
    const QList<uint> points = location.name().toUcs4();
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        if (isIndicator(points[i]) && isIndicator(points[i + 1]))
            return lettersOf(points[i], points[i + 1]);
    }
    return std::nullopt;
}

QString locationProtocolLabel(const Location& location)
{
    if (location.isChain())
        return QStringLiteral("Цепочка");
    if (location.isUserProxy()) {
        const QString link = location.proxyLink()->toLower();
        if (link.startsWith(u"socks"))
            return QStringLiteral("SOCKS5");
        return link.startsWith(u"https") ? QStringLiteral("HTTPS") : QStringLiteral("HTTP");
    }
    if (location.hasBalancers())
        return QStringLiteral("Автовыбор");
    if (location.isHysteria())
        return QStringLiteral("Hysteria");
    const QStringList protocols = location.protocols();
    return protocols.isEmpty() ? QString() : protocols.first().toUpper();
}

std::optional<std::pair<QString, int>> locationEndpoint(const Location& location)
{
    return location.serverEndpoint();
}

QString chainEndName(const Location& location)
{
    // Counted in characters as the reader sees them, so that a flag or any
    // other surrogate pair is never cut in half.
    const QString name = locationDisplayName(location);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, name);
    qsizetype kept = name.size();
    int count = 0;
    while (characters.toNextBoundary() != -1) {
        if (++count == kChainEndKept)
            kept = characters.position();
        if (count > kChainEndLimit)
            return name.left(kept) + QStringLiteral("...");
    }
    return name;
}

Location applyConfigOverride(const Location& location, const QMap<QString, QString>& overrides)
{
    const auto it = overrides.constFind(location.name());
    if (it == overrides.constEnd())
        return location;
    const auto document = parseOutsideJson(it->toStdString());
    if (!document || !document->is_object())
        return location;
    return location.withConfig(*document);
}

} // namespace vorn
