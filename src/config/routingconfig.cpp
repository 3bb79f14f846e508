/*
 * Holds the user's routing choices as an immutable-style value, converts them to and from stored
 * JSON, and parses and checks the rule entries typed by the user. Typed text is split by
 * parseRuleEntries, each entry can be tested with validateRuleEntry, and moveEntries then files it
 * under a target. Targets are plain texts: three fixed words for the lists, or "server:" with a
 * location's name for the per-site pairs. Edits copy the model and change the copy, so the caller
 * must keep the returned value. Reading refuses a container of the wrong kind as a whole, yet
 * falls back to defaults for an unknown mode or rest target.
 */
#include "config/routingconfig.h"

#include "config/userproxy.h"

#include "config/assembly.h"
#include "platform/outsidejson.h"

#include <QRegularExpression>
#include <QSet>

namespace vorn {

using json = nlohmann::ordered_json;

namespace {

const QString kServerPrefix = QStringLiteral("server:");
const QString kRegexpPrefix = QStringLiteral("regexp:");

// The reverse lookups by name walk these arrays, so a new enumerator must be added here too;
// otherwise its stored name is not recognised when read back.
constexpr RoutingMode kModes[] = { RoutingMode::all, RoutingMode::blockedOnly, RoutingMode::mobileWhitelist };
constexpr RoutingPreset kPresets[] = { RoutingPreset::russia, RoutingPreset::ads, RoutingPreset::iran };

json toJsonObject(const TextPairs& pairs)
{
    json result = json::object();
    // A repeated key keeps its first position and takes the last value, because operator[] finds
    // the existing member.
    for (const auto& [key, value] : pairs)
        result[key.toStdString()] = value.toStdString();
    return result;
}

// Missing key: empty; a value of another kind: nothing (the whole model is then refused).
std::optional<QStringList> readList(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return QStringList();
    // An explicit null is not an array either, so it refuses the model, unlike an absent key.
    if (!it->is_array())
        return std::nullopt;
    QStringList result;
    for (const json& item : *it)
        result.append(jsonText(item));
    return result;
}

std::optional<TextPairs> readPairs(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return TextPairs();
    if (!it->is_object())
        return std::nullopt;
    TextPairs result;
    for (auto pair = it->begin(); pair != it->end(); ++pair)
        result.append({ QString::fromStdString(pair.key()), jsonText(pair.value()) });
    return result;
}

// The set answers whether an item was seen, while the list keeps the order of first appearance: a,
// b, a becomes a, b.
QStringList withoutDuplicates(const QStringList& list)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString& item : list) {
        if (!seen.contains(item)) {
            seen.insert(item);
            result.append(item);
        }
    }
    return result;
}

QStringList without(const QStringList& list, const QSet<QString>& removed)
{
    QStringList result;
    for (const QString& item : list) {
        if (!removed.contains(item))
            result.append(item);
    }
    return result;
}

TextPairs withoutKeys(const TextPairs& pairs, const QSet<QString>& removed)
{
    TextPairs result;
    for (const auto& pair : pairs) {
        if (!removed.contains(pair.first))
            result.append(pair);
    }
    return result;
}

// True for the three fixed targets only; a "server:" target is not one, which is why moveEntries
// tests for it separately and why it cannot be read as the rest target.
bool isListTarget(const QString& target)
{
    return target == kTargetVpn || target == kTargetDirect || target == kTargetBlock;
}

} // namespace

QString routingModeName(RoutingMode mode)
{
    // These names are the stored form of the mode, so changing one makes models saved earlier read
    // as a different mode. There is no default branch, which lets a compiler warn about an
    // unhandled enumerator.
    switch (mode) {
    case RoutingMode::blockedOnly:
        return QStringLiteral("blockedOnly");
    case RoutingMode::mobileWhitelist:
        return QStringLiteral("mobileWhitelist");
    case RoutingMode::all:
        break;
    }
    return QStringLiteral("all");
}

std::optional<RoutingMode> routingModeFromName(const QString& name)
{
    for (RoutingMode mode : kModes) {
        if (routingModeName(mode) == name)
            return mode;
    }
    return std::nullopt;
}

QString routingModeSummary(RoutingMode mode)
{
    switch (mode) {
    case RoutingMode::blockedOnly:
        return QStringLiteral("Только заблокированное");
    case RoutingMode::mobileWhitelist:
        return QStringLiteral("Белые списки напрямую");
    case RoutingMode::all:
        break;
    }
    return QStringLiteral("Как в подписке");
}

QString routingPresetName(RoutingPreset preset)
{
    switch (preset) {
    case RoutingPreset::ads:
        return QStringLiteral("ads");
    case RoutingPreset::iran:
        return QStringLiteral("iran");
    case RoutingPreset::russia:
        break;
    }
    return QStringLiteral("russia");
}

std::optional<RoutingPreset> routingPresetFromName(const QString& name)
{
    for (RoutingPreset preset : kPresets) {
        if (routingPresetName(preset) == name)
            return preset;
    }
    return std::nullopt;
}

QString serverTarget(const QString& name)
{
    return kServerPrefix + name;
}

std::optional<QString> serverIdOfTarget(const QString& target)
{
    if (!target.startsWith(kServerPrefix))
        return std::nullopt;
    // Cuts just the leading prefix, so "server:Berlin" gives "Berlin". Whether such a location
    // exists is not checked here.
    return target.mid(kServerPrefix.size());
}

QStringList parseRuleEntries(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    QStringList entries;
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        // A regular expression may contain spaces, commas or semicolons, as in "regexp:a{1,3}", so
        // it must leave before the split. The prefix is matched in any case and rewritten in lower
        // case, while the expression keeps its own case.
        if (line.toLower().startsWith(kRegexpPrefix)) {
            entries.append(kRegexpPrefix + line.mid(kRegexpPrefix.size()).trimmed());
            continue;
        }
        // Adjacent separators count as one, and empty pieces are dropped below: "Example.com,
        // a.org;a.org" ends up as example.com and a.org after the final removal of duplicates.
        for (const QString& piece : line.split(separators)) {
            const QString entry = piece.trimmed().toLower();
            if (!entry.isEmpty())
                entries.append(entry);
        }
    }
    return withoutDuplicates(entries);
}

// Judges by shape and expects lower-case text, as parseRuleEntries produces: the IPv6 pattern
// takes hex digits a to f in lower case and needs at least one colon.
bool isIpEntry(const QString& entry)
{
    static const QRegularExpression ipv4(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}(/\\d{1,2})?$"));
    static const QRegularExpression ipv6(QStringLiteral("^[0-9a-f:]*:[0-9a-f:]*(/\\d{1,3})?$"));
    return entry.startsWith(QLatin1String("geoip:")) || ipv4.match(entry).hasMatch() || ipv6.match(entry).hasMatch();
}

// The checks run from the most specific prefix to a bare host, and the first one that applies
// decides. Each expects the lower-case prefixes that parseRuleEntries leaves.
std::optional<QString> validateRuleEntry(const QString& entry)
{
    constexpr int kMaxDomainLength = kMaxHostNameLength;
    const QString kTooLong = QStringLiteral("домен длиннее 253 символов");
    if (entry.startsWith(kRegexpPrefix)) {
        static const QRegularExpression lookaround(QStringLiteral("\\(\\?<?[=!]"));
        static const QRegularExpression backReference(QStringLiteral("\\\\[1-9]"));
        const QString expression = entry.mid(kRegexpPrefix.size());
        if (expression.isEmpty())
            return QStringLiteral("пустая регулярка");
        // Lookaround and back references are valid syntax for QRegularExpression, so the isValid
        // test below would let them through; they have to be caught before it.
        if (lookaround.match(expression).hasMatch())
            return QStringLiteral("просмотр вперёд и назад ядро не поддерживает");
        if (backReference.match(expression).hasMatch())
            return QStringLiteral("обратные ссылки ядро не поддерживает");
        if (!QRegularExpression(expression).isValid())
            return QStringLiteral("ошибка в регулярке");
        return std::nullopt;
    }
    // A bare "geosite:" or "geoip:" must be refused here, because the later acceptance test looks
    // only at the prefix and would take it.
    for (const char* prefix : { "geosite:", "geoip:" }) {
        if (entry.startsWith(QLatin1String(prefix)) && entry.size() == int(qstrlen(prefix)))
            return QStringLiteral("пустой код базы");
    }
    for (const char* prefix : { "keyword:", "full:", "domain:" }) {
        if (!entry.startsWith(QLatin1String(prefix)))
            continue;
        if (entry.size() == int(qstrlen(prefix)))
            return QStringLiteral("пустое значение");
        // The limit applies to the value without its prefix: "full:" followed by 253 characters
        // still passes, 254 do not.
        if (entry.size() - int(qstrlen(prefix)) > kMaxDomainLength)
            return kTooLong;
        return std::nullopt;
    }
    if (entry.startsWith(QLatin1String("geosite:")) || isIpEntry(entry))
        return std::nullopt;
    static const QRegularExpression domain(QStringLiteral("^[a-z0-9а-яё*._-]+(\\.[a-z0-9а-яё_-]+)*$"));
    QString host = entry;
    for (const char* scheme : { "http://", "https://" }) {
        if (host.startsWith(QLatin1String(scheme))) {
            host = host.mid(int(qstrlen(scheme)));
            break;
        }
    }
    const int slash = host.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        host = host.left(slash);
    if (host.size() > kMaxDomainLength)
        return kTooLong;
    if (!domain.match(host).hasMatch())
        return QStringLiteral("непохоже на домен");
    // "." or "*." names no domain once its leading part is cut off, and the
    // core refuses an empty suffix.
    if (host == QLatin1String(".") || host == QLatin1String("*."))
        return QStringLiteral("непохоже на домен");
    return std::nullopt;
}

std::optional<RoutingConfig> RoutingConfig::tryFromJson(const std::optional<QString>& stored)
{
    if (!stored || stored->isEmpty())
        return RoutingConfig();
    const std::optional<json> parsed = parseOutsideJson(stored->toStdString());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const json& object = *parsed;

    // All six containers are read before anything is built, so one of the wrong kind refuses the
    // whole text instead of yielding a half-filled model. The preset names serve only this kind
    // check; their values are read again below.
    const std::optional<QStringList> presetNames = readList(object, "presets");
    const std::optional<QStringList> proxy = readList(object, "proxy");
    const std::optional<QStringList> direct = readList(object, "direct");
    const std::optional<QStringList> block = readList(object, "block");
    const std::optional<TextPairs> siteServers = readPairs(object, "siteServers");
    const std::optional<TextPairs> apps = readPairs(object, "apps");
    if (!presetNames || !proxy || !direct || !block || !siteServers || !apps)
        return std::nullopt;

    // An absent mode, or one that is not text, leaves the member's default; an unknown name
    // becomes the mode all.
    RoutingConfig config;
    const auto mode = object.find("mode");
    if (mode != object.end() && mode->is_string())
        config.m_mode = routingModeFromName(jsonText(*mode)).value_or(RoutingMode::all);

    const auto rest = object.find("rest");
    const QString restText = rest != object.end() && rest->is_string() ? jsonText(*rest) : QString();
    // Depends on the mode, so it must follow it: a stored blockedOnly with no usable rest target
    // gets direct, the other modes get vpn.
    if (isListTarget(restText))
        config.m_rest = restText;
    else
        config.m_rest = config.m_mode == RoutingMode::blockedOnly ? kTargetDirect : kTargetVpn;

    config.m_siteServers = *siteServers;
    config.m_apps = *apps;
    // Only texts name a preset; a number or object never does.
    const json& presetValues = object.contains("presets") ? object["presets"] : json::array();
    for (const json& value : presetValues) {
        if (!value.is_string())
            continue;
        // Unknown names are skipped without refusing the model, and a repeated preset keeps its
        // first place.
        const std::optional<RoutingPreset> preset = routingPresetFromName(jsonText(value));
        if (preset && !config.m_presets.contains(*preset))
            config.m_presets.append(*preset);
    }
    config.m_proxy = *proxy;
    config.m_direct = *direct;
    config.m_block = *block;
    return config;
}

RoutingConfig RoutingConfig::fromJson(const std::optional<QString>& stored)
{
    // A refused text and an absent one look the same to the caller here; tryFromJson tells them
    // apart.
    return tryFromJson(stored).value_or(RoutingConfig());
}

json RoutingConfig::toJson() const
{
    // Every key is written even when its list is empty. The key names must match those tryFromJson
    // looks up, since a missing key there silently reads as empty or default.
    json presets = json::array();
    for (RoutingPreset preset : m_presets)
        presets.push_back(routingPresetName(preset).toStdString());
    json object = json::object();
    object["mode"] = routingModeName(m_mode).toStdString();
    object["presets"] = std::move(presets);
    object["proxy"] = jsonTextArray(m_proxy);
    object["direct"] = jsonTextArray(m_direct);
    object["block"] = jsonTextArray(m_block);
    object["siteServers"] = toJsonObject(m_siteServers);
    object["apps"] = toJsonObject(m_apps);
    object["rest"] = m_rest.toStdString();
    return object;
}

QString RoutingConfig::toJsonText() const
{
    return QString::fromStdString(toJson().dump());
}

// Shared by the with… methods: copies the model and replaces the one member the pointer selects. T
// is deduced from both arguments, so the value must have the member's exact type.
template <typename T> RoutingConfig RoutingConfig::with(T RoutingConfig::*field, T value) const
{
    RoutingConfig copy = *this;
    copy.*field = std::move(value);
    return copy;
}

// Changes the mode alone and keeps the current rest target; the mode-dependent default is applied
// by tryFromJson, not here.
RoutingConfig RoutingConfig::withMode(RoutingMode mode) const
{
    return with(&RoutingConfig::m_mode, mode);
}

RoutingConfig RoutingConfig::withPresets(const QList<RoutingPreset>& presets) const
{
    QList<RoutingPreset> unique;
    for (RoutingPreset preset : presets) {
        if (!unique.contains(preset))
            unique.append(preset);
    }
    return with(&RoutingConfig::m_presets, unique);
}

// Replaces the list as given: no duplicates are removed, and the entries are not taken out of the
// other lists. moveEntries does both.
RoutingConfig RoutingConfig::withProxy(const QStringList& entries) const
{
    return with(&RoutingConfig::m_proxy, entries);
}

RoutingConfig RoutingConfig::withDirect(const QStringList& entries) const
{
    return with(&RoutingConfig::m_direct, entries);
}

RoutingConfig RoutingConfig::withBlock(const QStringList& entries) const
{
    return with(&RoutingConfig::m_block, entries);
}

RoutingConfig RoutingConfig::withSiteServers(const TextPairs& siteServers) const
{
    return with(&RoutingConfig::m_siteServers, siteServers);
}

RoutingConfig RoutingConfig::withApps(const TextPairs& apps) const
{
    return with(&RoutingConfig::m_apps, apps);
}

// The text is not checked here, and when read back tryFromJson keeps only the three fixed targets.
RoutingConfig RoutingConfig::withRest(const QString& rest) const
{
    return with(&RoutingConfig::m_rest, rest);
}

bool RoutingConfig::isDefault() const
{
    // The rest target counts too: a model with empty lists that sends the rest directly is not the
    // default.
    return m_mode == RoutingMode::all && m_presets.isEmpty() && m_proxy.isEmpty() && m_direct.isEmpty()
        && m_block.isEmpty() && m_siteServers.isEmpty() && m_apps.isEmpty() && m_rest == kTargetVpn;
}

RoutingConfig RoutingConfig::moveEntries(const QStringList& entries, const QString& target) const
{
    const std::optional<QString> server = serverIdOfTarget(target);
    // An unknown target would lose the entries: leave the model as it is.
    if (!server && !isListTarget(target))
        return *this;
    const QStringList moved = withoutDuplicates(entries);
    // Removing first keeps an entry under a single target, even when it moves within the same
    // list. With a, b in the VPN list, moving c, a there gives c, a, b.
    RoutingConfig copy = removeEntries(moved);
    if (server) {
        for (const QString& entry : moved)
            copy.m_siteServers.append({ entry, *server });
    } else if (target == kTargetVpn) {
        copy.m_proxy = moved + copy.m_proxy;
    } else if (target == kTargetDirect) {
        copy.m_direct = moved + copy.m_direct;
    } else {
        copy.m_block = moved + copy.m_block;
    }
    return copy;
}

RoutingConfig RoutingConfig::removeEntries(const QStringList& entries) const
{
    // Matches whole entries exactly. App targets are left alone, as they are keyed by package and
    // not by site entry.
    const QSet<QString> removed(entries.begin(), entries.end());
    RoutingConfig copy = *this;
    copy.m_proxy = without(m_proxy, removed);
    copy.m_direct = without(m_direct, removed);
    copy.m_block = without(m_block, removed);
    copy.m_siteServers = withoutKeys(m_siteServers, removed);
    return copy;
}

std::optional<QString> RoutingConfig::targetOf(const QString& entry) const
{
    // Should an entry stand in several places, the first match wins, in the order VPN, direct,
    // block, per-site pairs. entryTargets lists the entries in that same order.
    if (m_proxy.contains(entry))
        return kTargetVpn;
    if (m_direct.contains(entry))
        return kTargetDirect;
    if (m_block.contains(entry))
        return kTargetBlock;
    for (const auto& [site, name] : m_siteServers) {
        if (site == entry)
            return serverTarget(name);
    }
    return std::nullopt;
}

TextPairs RoutingConfig::entryTargets() const
{
    TextPairs result;
    for (const QString& entry : m_proxy)
        result.append({ entry, kTargetVpn });
    for (const QString& entry : m_direct)
        result.append({ entry, kTargetDirect });
    for (const QString& entry : m_block)
        result.append({ entry, kTargetBlock });
    for (const auto& [entry, name] : m_siteServers)
        result.append({ entry, serverTarget(name) });
    return result;
}

RoutingConfig RoutingConfig::setAppTargets(const QStringList& packages, const QString& target) const
{
    RoutingConfig copy = *this;
    for (const QString& package : packages) {
        // Searches the copy being edited, so a package repeated in the argument updates the pair
        // just added instead of adding a second one. A known package keeps its position.
        auto it = std::find_if(copy.m_apps.begin(), copy.m_apps.end(),
            [&](const std::pair<QString, QString>& pair) { return pair.first == package; });
        if (it != copy.m_apps.end())
            it->second = target;
        else
            copy.m_apps.append({ package, target });
    }
    return copy;
}

RoutingConfig RoutingConfig::removeAppTarget(const QString& package) const
{
    RoutingConfig copy = *this;
    // A package without a target is no error; the result then equals this model.
    copy.m_apps = withoutKeys(m_apps, { package });
    return copy;
}

int RoutingConfig::siteCount() const
{
    // Counts entries rather than distinct sites, so one present in two lists counts twice; apps
    // are not included.
    return int(m_proxy.size() + m_direct.size() + m_block.size() + m_siteServers.size());
}

QString RoutingConfig::summary() const
{
    // The mode is always named and empty groups are left out: two presets and three sites in the
    // default mode give "Как в подписке · списков: 2 · сайтов: 3".
    QStringList parts { routingModeSummary(m_mode) };
    if (!m_presets.isEmpty())
        parts.append(QStringLiteral("списков: ") + QString::number(m_presets.size()));
    if (siteCount() > 0)
        parts.append(QStringLiteral("сайтов: ") + QString::number(siteCount()));
    if (!m_apps.isEmpty())
        parts.append(QStringLiteral("приложений: ") + QString::number(m_apps.size()));
    return parts.join(QStringLiteral(" · "));
}

} // namespace vorn
