#include "service/subscriptionparser.h"

#include "config/assembly.h"
#include "platform/outsidejson.h"
#include "service/formaterror.h"
#include "service/httpclient.h"
#include "service/subscriptionerror.h"
#include "service/subscriptionsummary.h"

#include <QtNumeric>

#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

using json = nlohmann::ordered_json;

namespace {

json parseJson(std::string_view text)
{
    JsonProblem problem;
    std::optional<json> doc = parseOutsideJson(text, &problem);
    // The parser's own message where it ran; the fetch shows its own text.
    if (!doc && !problem.parserMessage.empty())
        throw FormatError(QString::fromStdString(problem.parserMessage));
    if (!doc)
        throw FormatError(
            QStringLiteral("%1 at byte %2").arg(QString::fromStdString(problem.reason)).arg(problem.position));
    return std::move(*doc);
}

bool hasOutboundsList(const json& value)
{
    if (!value.is_object())
        return false;
    const auto it = value.find("outbounds");
    return it != value.end() && it->is_array();
}

std::optional<qint64> parseInteger(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A byte of a number, true, false or null.
bool isLiteral(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '+'
        || c == '.';
}

// The index of the quote that closes the string opened at open, or the end
// of the text; most of a body is inside strings, so they are skipped whole.
std::size_t stringEnd(std::string_view text, std::size_t open)
{
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        const void* found = std::memchr(text.data() + i, '"', text.size() - i);
        if (!found)
            break;
        i = std::size_t(static_cast<const char*>(found) - text.data());
        std::size_t escapes = 0;
        while (text[i - 1 - escapes] == '\\')
            ++escapes;
        if (escapes % 2 == 0)
            return i;
    }
    return text.size();
}

// One top-level item's text; blanks says whether it has any outside its strings.
struct Item {
    std::string_view text;
    bool blanks = false;
};

// The text of each item of a top-level list, or the whole text as its one
// item when it is not a list. Only strings and brackets are followed here;
// each item is checked by parsing it alone. None when the list is not closed
// by "]" or anything but blanks follows it.
std::optional<std::vector<Item>> topLevelItems(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i == text.size())
        return std::nullopt;
    if (text[i] != '[')
        return std::vector { Item { text.substr(i), true } };
    std::vector<Item> items;
    std::size_t start = ++i;
    bool blanks = false;
    int depth = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '"':
            i = stringEnd(text, i);
            break;
        case '[':
        case '{':
            ++depth;
            break;
        case ']':
        case '}':
            if (depth-- > 0)
                break;
            if (c != ']')
                return std::nullopt;
            if (const std::string_view last = text.substr(start, i - start);
                !items.empty() || last.find_first_not_of(" \t\n\r") != std::string_view::npos)
                items.push_back({ last, blanks });
            for (++i; i < text.size(); ++i)
                if (!isBlank(text[i]))
                    return std::nullopt;
            return items;
        case ',':
            if (depth == 0) {
                items.push_back({ text.substr(start, i - start), blanks });
                start = i + 1;
                blanks = false;
            }
            break;
        default:
            blanks = blanks || isBlank(c);
            break;
        }
    }
    return std::nullopt;
}

// The item without blanks outside its strings. None when blanks part two
// literals ("1 2"), which would join into one.
std::optional<std::string> compacted(std::string_view item)
{
    std::string out;
    out.reserve(item.size());
    bool inString = false;
    bool gap = false;
    for (std::size_t i = 0; i < item.size(); ++i) {
        const char c = item[i];
        if (inString) {
            out += c;
            if (c == '\\' && i + 1 < item.size())
                out += item[++i];
            else if (c == '"')
                inString = false;
            continue;
        }
        if (isBlank(c)) {
            gap = true;
            continue;
        }
        if (gap && !out.empty() && isLiteral(out.back()) && isLiteral(c))
            return std::nullopt;
        gap = false;
        inString = c == '"';
        out += c;
    }
    return out;
}

std::optional<Location> namedLocation(const json& item, std::string compact)
{
    if (!item.is_object())
        return std::nullopt;
    const auto remarks = item.find("remarks");
    const QString name = remarks == item.end() ? QString() : jsonText(*remarks).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return Location::fromCompact(name, std::move(compact), item);
}

// Each item is parsed alone and its tree dropped once its facts are read,
// so the whole body never stands as one tree; none when any item or the list
// around them is not well-formed JSON.
std::optional<QList<Location>> scannedLocations(std::string_view text)
{
    const auto items = topLevelItems(text);
    if (!items)
        return std::nullopt;
    QList<Location> locations;
    locations.reserve(qsizetype(items->size()));
    for (const Item& item : *items) {
        std::optional<std::string> compact = item.blanks ? compacted(item.text) : std::string(item.text);
        if (!compact)
            return std::nullopt;
        const std::optional<json> tree = parseOutsideJson(*compact);
        if (!tree)
            return std::nullopt;
        if (auto location = namedLocation(*tree, std::move(*compact)))
            locations.append(std::move(*location));
    }
    return locations;
}

} // namespace

bool isSubscriptionShape(const QString& body)
{
    const std::string text = body.toStdString();
    if (const auto items = topLevelItems(text)) {
        bool shaped = true;
        bool wellFormed = true;
        for (const Item& item : *items) {
            const std::optional<json> tree = parseOutsideJson(item.text);
            wellFormed = tree.has_value();
            if (!wellFormed)
                break;
            shaped = hasOutboundsList(*tree) && shaped;
        }
        if (wellFormed)
            return shaped;
    }
    // What the scan refuses goes to the full parser for its error.
    const json doc = parseJson(text);
    if (doc.is_array()) {
        for (const json& item : doc)
            if (!hasOutboundsList(item))
                return false;
        return true;
    }
    return hasOutboundsList(doc);
}

QList<Location> parseSubscriptionLocations(const QString& body)
{
    const QString trimmed = body.trimmed();
    if (!trimmed.startsWith(u'[') && !trimmed.startsWith(u'{'))
        throw SubscriptionError(QStringLiteral("Подписка пришла не в формате vorn. Обновите подписку в боте."));
    const std::string text = trimmed.toStdString();
    if (auto locations = scannedLocations(text))
        return std::move(*locations);
    // What the scan refuses goes to the full parser for its error.
    json doc = parseJson(text);
    if (!doc.is_array())
        doc = json::array({ doc });
    QList<Location> locations;
    for (json& item : doc)
        if (auto location = namedLocation(item, item.dump()))
            locations.append(std::move(*location));
    return locations;
}

SubscriptionUsage SubscriptionUsage::fromHeaders(const HeaderMap& headers)
{
    SubscriptionUsage usage;
    if (headers.contains(QStringLiteral("subscription-userinfo"))) {
        QMap<QString, qint64> values;
        for (const QString& piece : headers.value(QStringLiteral("subscription-userinfo")).split(u';')) {
            const QStringList parts = piece.split(u'=');
            if (parts.size() != 2)
                continue;
            if (const auto value = parseInteger(parts[1].trimmed()))
                values.insert(parts[0].trimmed(), *value);
        }
        // Saturates: two huge counters must not wrap into a negative use.
        qint64 used = 0;
        if (qAddOverflow(values.value(QStringLiteral("upload"), 0), values.value(QStringLiteral("download"), 0), &used))
            used = values.value(QStringLiteral("upload"), 0) < 0 ? std::numeric_limits<qint64>::min()
                                                                 : std::numeric_limits<qint64>::max();
        usage.usedBytes = used;
        if (values.contains(QStringLiteral("total")))
            usage.totalBytes = values.value(QStringLiteral("total"));
        const qint64 expire = values.value(QStringLiteral("expire"), 0);
        if (expire >= 1)
            usage.expiresAt = QDateTime::fromSecsSinceEpoch(expire).toLocalTime();
    }
    if (headers.contains(QStringLiteral("profile-title"))) {
        const QString title = headers.value(QStringLiteral("profile-title"));
        usage.title = title;
        if (title.startsWith(QStringLiteral("base64:")))
            if (const auto text = decodeBase64Text(title.mid(7)))
                usage.title = *text;
    }
    if (headers.contains(QStringLiteral("profile-update-interval"))) {
        const auto hours = parseInteger(headers.value(QStringLiteral("profile-update-interval")).trimmed());
        if (hours && *hours >= 1)
            usage.updateIntervalHours = *hours;
    }
    return usage;
}

} // namespace vorn
