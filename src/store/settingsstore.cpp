/*
 * Turns typed settings into entries of a key-value store and back, keeping no values of its own. A
 * read takes the entry under the setting's key; some settings then fall back to a member of the
 * older vorn_settings JSON document, and after that to a default. Their setters write the newer
 * key alone, so the first write ends the fallback for that setting. Maps, chains, window bounds
 * and the domain configuration are kept as JSON text, and the readers check its shape because it
 * may hold something else.
 */
#include "store/settingsstore.h"

#include "store/applog.h"

#include "platform/clock.h"
#include "platform/keyvaluestore.h"
#include "platform/outsidejson.h"
#include "platform/platformflags.h"

#include <cmath>

namespace vorn {

using json = nlohmann::ordered_json;

namespace {

// 64-bit on purpose: 25 days are 2,160,000,000 ms, more than a 32-bit int holds.
constexpr qint64 kDayMs = 86'400'000;

std::optional<json> parseJson(const QString& text)
{
    return parseOutsideJson(text.toStdString());
}

// A JSON string comes back without its quotes, anything else as its JSON text: "a" gives a, 5
// gives 5, true gives true.
QString jsonToText(const json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

} // namespace

// These names are the stored form that splitMode compares with, so changing one makes values
// already stored under it read as off.
QString splitModeName(SplitMode mode)
{
    switch (mode) {
    case SplitMode::exclude: return QStringLiteral("exclude");
    case SplitMode::include: return QStringLiteral("include");
    case SplitMode::off: break;
    }
    return QStringLiteral("off");
}

SettingsStore::SettingsStore(KeyValueStore* store, Clock* clock)
    : m_store(store)
    , m_clock(clock)
{
}

qint64 SettingsStore::nowMs() const { return m_clock->nowMs(); }

// The macros below write out one getter and setter pair for a setting. Keys and text defaults go
// into QStringLiteral and so must be string literals. The default answers only while nothing is
// stored; a setter stores its value even when it equals the default.
#define VORN_DEFINE_BOOL(getter, setter, key, def)                                                                     \
    bool SettingsStore::getter() const { return m_store->getBool(QStringLiteral(key)).value_or(def); }                 \
    void SettingsStore::setter(bool value) { m_store->setBool(QStringLiteral(key), value); }
#define VORN_DEFINE_INT(getter, setter, key, def)                                                                      \
    int SettingsStore::getter() const { return int(m_store->getInt(QStringLiteral(key)).value_or(def)); }              \
    void SettingsStore::setter(int value) { m_store->setInt(QStringLiteral(key), value); }
#define VORN_DEFINE_TEXT(getter, setter, key, def)                                                                     \
    QString SettingsStore::getter() const                                                                              \
    {                                                                                                                  \
        return m_store->getString(QStringLiteral(key)).value_or(QStringLiteral(def));                                  \
    }                                                                                                                  \
    void SettingsStore::setter(const QString& value) { m_store->setString(QStringLiteral(key), value); }
// Has no default, so the caller can tell a text never stored from an empty one.
#define VORN_DEFINE_OPTIONAL_TEXT(getter, setter, key)                                                                 \
    std::optional<QString> SettingsStore::getter() const { return m_store->getString(QStringLiteral(key)); }           \
    void SettingsStore::setter(const QString& value) { m_store->setString(QStringLiteral(key), value); }
// A list never stored and an empty one read alike here; checkedServices keeps them apart.
#define VORN_DEFINE_LIST(getter, setter, key)                                                                          \
    QStringList SettingsStore::getter() const { return m_store->getStringList(QStringLiteral(key)).value_or(QStringList{}); } \
    void SettingsStore::setter(const QStringList& value) { m_store->setStringList(QStringLiteral(key), value); }
#define VORN_DEFINE_MAP(getter, setter, key)                                                                           \
    TextMap SettingsStore::getter() const { return readMap(QStringLiteral(key)); }                                     \
    void SettingsStore::setter(const TextMap& value) { writeMap(QStringLiteral(key), value); }
#define VORN_DEFINE_LEGACY_BOOL(getter, setter, key, legacy, def)                                                      \
    bool SettingsStore::getter() const { return boolWithLegacy(QStringLiteral(key), QStringLiteral(legacy), def); }    \
    void SettingsStore::setter(bool value) { m_store->setBool(QStringLiteral(key), value); }
// A stored text wins even when it is empty; only a missing key leads to the older value and then
// to the default.
#define VORN_DEFINE_THEME(getter, setter, key, legacy, def)                                                            \
    QString SettingsStore::getter() const                                                                              \
    {                                                                                                                  \
        if (auto stored = m_store->getString(QStringLiteral(key)))                                                     \
            return *stored;                                                                                            \
        return legacyThemeValue(QStringLiteral(legacy)).value_or(QStringLiteral(def));                                 \
    }                                                                                                                  \
    void SettingsStore::setter(const QString& value) { m_store->setString(QStringLiteral(key), value); }

// The setting lists are expanded with the macros above, and this is where those getters and
// setters get their bodies. The name and type a macro produces must match the declaration in the
// class.
VORN_BOOL_SETTINGS(VORN_DEFINE_BOOL)
VORN_INT_SETTINGS(VORN_DEFINE_INT)
VORN_TEXT_SETTINGS(VORN_DEFINE_TEXT)
VORN_OPTIONAL_TEXT_SETTINGS(VORN_DEFINE_OPTIONAL_TEXT)
VORN_LIST_SETTINGS(VORN_DEFINE_LIST)
VORN_MAP_SETTINGS(VORN_DEFINE_MAP)
VORN_LEGACY_BOOL_SETTINGS(VORN_DEFINE_LEGACY_BOOL)
VORN_THEME_SETTINGS(VORN_DEFINE_THEME)

bool SettingsStore::desktopTunMode() const
{
    // Under the newer key only the exact text "tun" means TUN; any other stored text means proxy.
    if (auto stored = m_store->getString(QStringLiteral("vorn2_desktop_mode")))
        return *stored == u"tun";
    // The older value is read the other way round: only "proxy" turns TUN off, in any letter case
    // and with spaces around it. " Proxy " gives false, while a missing member gives true.
    const auto legacy = legacyValue(QStringLiteral("connectionMode"));
    const QString mode = legacy ? jsonToText(*legacy).trimmed().toLower() : QStringLiteral("tun");
    return mode != u"proxy";
}

void SettingsStore::setDesktopMode(bool tun)
{
    m_store->setString(QStringLiteral("vorn2_desktop_mode"), tun ? QStringLiteral("tun") : QStringLiteral("proxy"));
}

// Only exclude and include are looked for, so a missing key, "off" and an unknown text all end as
// off.
SplitMode SettingsStore::splitMode() const
{
    const QString stored = m_store->getString(QStringLiteral("vorn2_split_mode")).value_or(QString());
    for (SplitMode mode : {SplitMode::exclude, SplitMode::include})
        if (stored == splitModeName(mode))
            return mode;
    return SplitMode::off;
}

void SettingsStore::setSplitMode(SplitMode mode) { m_store->setString(QStringLiteral("vorn2_split_mode"), splitModeName(mode)); }

quint64 SettingsStore::subscriptionBodyRevision() const
{
    return m_store->revision(QStringLiteral("vorn2_subscription_body"));
}

std::optional<QString> SettingsStore::routingText() const { return m_store->getString(QStringLiteral("vorn2_routing")); }

void SettingsStore::setRoutingText(const QString& text) { m_store->setString(QStringLiteral("vorn2_routing"), text); }

// Reads an array of objects with the texts entry and exit, in stored order. A bad item is skipped
// and the rest kept: [{"entry":"A","exit":"B"},{"entry":"C"}] gives the one pair A, B. Anything
// but an array gives no chains.
ChainNames SettingsStore::chains() const
{
    ChainNames out;
    const auto doc = jsonValue(QStringLiteral("vorn2_chains"));
    if (!doc || !doc->is_array())
        return out;
    for (const json& item : *doc) {
        if (!item.is_object())
            continue;
        const auto entry = item.find("entry");
        const auto exit = item.find("exit");
        if (entry == item.end() || exit == item.end() || !entry->is_string() || !exit->is_string())
            continue;
        out.append({QString::fromStdString(entry->get<std::string>()), QString::fromStdString(exit->get<std::string>())});
    }
    return out;
}

void SettingsStore::setChains(const ChainNames& chains)
{
    // Starts as an array so that an empty list is stored as [] and not as null.
    json list = json::array();
    // Both inner pairs begin with a string, so the JSON library takes the braces for an object
    // rather than an array of arrays.
    for (const auto& [entry, exit] : chains)
        list.push_back(json{{"entry", entry.toStdString()}, {"exit", exit.toStdString()}});
    setJsonValue(QStringLiteral("vorn2_chains"), list);
}

TextMap SettingsStore::hotkeys() const
{
    std::optional<json> doc;
    // The presence of the key decides, not its content: after all hotkeys are cleared the store
    // holds {}, and the older hotkeys must not come back.
    if (m_store->contains(QStringLiteral("vorn2_hotkeys")))
        doc = jsonValue(QStringLiteral("vorn2_hotkeys"));
    else
        doc = legacyValue(QStringLiteral("hotkeys"));
    TextMap out;
    if (!doc || !doc->is_object())
        return out;
    // Empty and non-text values are dropped here, whereas readMap would turn a number into text.
    for (const auto& [key, value] : doc->items())
        if (value.is_string() && !value.get<std::string>().empty())
            out.insert(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
    return out;
}

void SettingsStore::setHotkeys(const TextMap& hotkeys) { writeMap(QStringLiteral("vorn2_hotkeys"), hotkeys); }

std::optional<json> SettingsStore::windowBounds() const { return jsonValue(QStringLiteral("vorn_window_bounds")); }

std::optional<QString> SettingsStore::windowBoundsText() const
{
    return m_store->getString(QStringLiteral("vorn_window_bounds"));
}

void SettingsStore::setWindowBounds(const json& bounds) { setJsonValue(QStringLiteral("vorn_window_bounds"), bounds); }

// A value that is present is always a JSON object, so callers may look up members without checking
// the type first.
std::optional<json> SettingsStore::domainConfig() const
{
    auto doc = jsonValue(QStringLiteral("vorn2_domain_config"));
    if (doc && !doc->is_object())
        return std::nullopt;
    return doc;
}

void SettingsStore::setDomainConfig(const json& config) { setJsonValue(QStringLiteral("vorn2_domain_config"), config); }

// Stored as milliseconds since the epoch and given back in local time; nothing stored means no
// time. The setter accepts a time in any zone, since the stored number names the same instant.
std::optional<QDateTime> SettingsStore::subscriptionUpdatedAt() const
{
    const auto ms = m_store->getInt(QStringLiteral("vorn2_subscription_at"));
    if (!ms)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms).toLocalTime();
}

void SettingsStore::setSubscriptionUpdatedAt(const QDateTime& at)
{
    m_store->setInt(QStringLiteral("vorn2_subscription_at"), at.toMSecsSinceEpoch());
}

// Three separate writes, with the time taken from the clock and stored last, after the body and
// headers it belongs to.
void SettingsStore::saveSubscriptionResponse(const QString& body, const TextMap& headers)
{
    setSubscriptionBody(body);
    setSubscriptionHeaders(headers);
    m_store->setInt(QStringLiteral("vorn2_subscription_at"), nowMs());
}

// Removes both addresses, the body, the headers and the time together, so that no part of an old
// subscription stays beside a new one. A further key that belongs to the subscription has to be
// added to this list. Other settings, such as vorn2_update_hours, stay.
void SettingsStore::clearSubscription()
{
    for (const char* key : { "vorn2_working_subscription_url", "vorn2_subscription_url", "vorn2_subscription_body",
             "vorn2_subscription_headers", "vorn2_subscription_at" })
        remove(QString::fromLatin1(key));
}

std::optional<qint64> SettingsStore::updateHours() const
{
    return m_store->getInt(QStringLiteral("vorn2_update_hours"));
}

// No value removes the key, so that updateHours reports none again instead of some number standing
// for it.
void SettingsStore::setUpdateHours(std::optional<qint64> hours)
{
    if (hours)
        m_store->setInt(QStringLiteral("vorn2_update_hours"), *hours);
    else
        m_store->remove(QStringLiteral("vorn2_update_hours"));
}

std::optional<QStringList> SettingsStore::checkedServices() const
{
    return m_store->getStringList(QStringLiteral("vorn2_checked_services"));
}

void SettingsStore::setCheckedServices(const QStringList& ids)
{
    m_store->setStringList(QStringLiteral("vorn2_checked_services"), ids);
}

// 64-bit because an opaque ARGB colour does not fit a signed 32-bit int: 0xFF000000 is
// 4,278,190,080.
std::optional<qint64> SettingsStore::customSeed() const { return m_store->getInt(QStringLiteral("vorn2_custom_seed")); }

void SettingsStore::setCustomSeed(qint64 argb) { m_store->setInt(QStringLiteral("vorn2_custom_seed"), argb); }

double SettingsStore::uiScale() const { return m_store->getDouble(QStringLiteral("vorn2_ui_scale")).value_or(1.0); }

void SettingsStore::setUiScale(double scale) { m_store->setDouble(QStringLiteral("vorn2_ui_scale"), scale); }

// The answer is 2 or 3 whatever the store holds: 1, 4 or a missing value give 2. The setter
// narrows its argument in the same way.
int SettingsStore::locationColumns() const
{
    return m_store->getInt(QStringLiteral("vorn2_location_columns")).value_or(2) == 3 ? 3 : 2;
}

void SettingsStore::setLocationColumns(int columns)
{
    m_store->setInt(QStringLiteral("vorn2_location_columns"), columns == 3 ? 3 : 2);
}

// The older member counts only as a JSON boolean; the text "true" there still gives false.
bool SettingsStore::advancedMode() const
{
    if (auto stored = m_store->getBool(QStringLiteral("vorn2_advanced_mode")))
        return *stored;
    const auto legacy = legacyValue(QStringLiteral("advancedModeEnabled"));
    return legacy && legacy->is_boolean() && legacy->get<bool>();
}

void SettingsStore::setAdvancedMode(bool on) { m_store->setBool(QStringLiteral("vorn2_advanced_mode"), on); }

bool SettingsStore::shouldPromptUpdate(const QString& version) const
{
    // A version never stored differs from any given one, so the first offer prompts. Only the last
    // prompted version is remembered.
    if (m_store->getString(QStringLiteral("vorn2_update_prompted_version")) != version)
        return true;
    const auto at = m_store->getInt(QStringLiteral("vorn2_update_prompted_at"));
    if (!at)
        return true;
    // With an interval of 7 days the limit is 604,800,000 ms: one millisecond less stays quiet,
    // exactly that much prompts again. A negative age, after the clock was set back, prompts too,
    // so a time in the future cannot silence the prompt.
    const qint64 age = nowMs() - *at;
    return !(age >= 0 && age < qint64(updateEveryDays()) * kDayMs);
}

// Writes the pair that shouldPromptUpdate reads. Without this call after a prompt, the same
// version would be offered again on the next check.
void SettingsStore::setUpdatePrompted(const QString& version)
{
    m_store->setString(QStringLiteral("vorn2_update_prompted_version"), version);
    m_store->setInt(QStringLiteral("vorn2_update_prompted_at"), nowMs());
}

// Looks the member up in the older settings document, which is parsed anew on each call. A member
// holding JSON null is returned as a present null value, so callers must check the type before
// using it.
std::optional<json> SettingsStore::legacyValue(const QString& member) const
{
    const auto doc = jsonValue(QStringLiteral("vorn_settings"));
    if (!doc || !doc->is_object())
        return std::nullopt;
    const auto it = doc->find(member.toStdString());
    if (it == doc->end())
        return std::nullopt;
    return *it;
}

// The older value is not converted: a number or a text in its place leads to the default.
bool SettingsStore::boolWithLegacy(const QString& key, const QString& legacyMember, bool def) const
{
    if (auto stored = m_store->getBool(key))
        return *stored;
    const auto legacy = legacyValue(legacyMember);
    if (legacy && legacy->is_boolean())
        return legacy->get<bool>();
    return def;
}

// Android has no older theme value to take over here, so the caller's default applies at once.
// Elsewhere a non-empty text is passed on as it is, and an empty one counts as missing.
std::optional<QString> SettingsStore::legacyThemeValue(const QString& member) const
{
    if (PlatformFlags::isAndroid())
        return std::nullopt;
    const auto legacy = legacyValue(member);
    if (!legacy)
        return std::nullopt;
    if (legacy->is_string() && !legacy->get<std::string>().empty())
        return QString::fromStdString(legacy->get<std::string>());
    // Only darkTheme may also be a boolean: true becomes "dark" and false "light". A boolean under
    // another member is ignored.
    if (member == u"darkTheme" && legacy->is_boolean())
        return legacy->get<bool>() ? QStringLiteral("dark") : QStringLiteral("light");
    return std::nullopt;
}

// Promises nothing about the kind of JSON found; each caller tests for the object or array it
// needs.
std::optional<json> SettingsStore::jsonValue(const QString& key) const
{
    const auto text = m_store->getString(key);
    if (!text)
        return std::nullopt;
    return parseJson(*text);
}

void SettingsStore::setJsonValue(const QString& key, const json& value)
{
    m_store->setString(key, QString::fromStdString(value.dump()));
}

bool SettingsStore::contains(const QString& key) const { return m_store->contains(key); }

// A removed setting does not always return to its default: where an older value exists, the getter
// falls back to that first.
void SettingsStore::remove(const QString& key) { m_store->remove(key); }

bool SettingsStore::flag(const QString& key) const { return m_store->getBool(key).value_or(false); }

void SettingsStore::setFlag(const QString& key, bool value) { m_store->setBool(key, value); }

// Values that are not text are kept as their JSON text: {"a":1,"b":"x"} gives "1" and "x".
// Anything but an object gives an empty map.
TextMap SettingsStore::readMap(const QString& key) const
{
    TextMap out;
    const auto doc = jsonValue(key);
    if (!doc || !doc->is_object())
        return out;
    for (const auto& [k, v] : doc->items())
        out.insert(QString::fromStdString(k), jsonToText(v));
    return out;
}

void SettingsStore::writeMap(const QString& key, const TextMap& map)
{
    // Starts as an object so that an empty map is stored as {} and not as null. Values are written
    // as JSON strings, which jsonToText unwraps again, so a text such as "true" comes back
    // unchanged.
    json doc = json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        doc[it.key().toStdString()] = it.value().toStdString();
    setJsonValue(key, doc);
}

} // namespace vorn
