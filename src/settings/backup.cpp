/*
 * Writes the stored settings to a JSON file for sharing and reads such files back. Export collects
 * the vorn2_ keys, keeps those of the ticked sections and shares a private file that is deleted
 * afterwards. Import tells two formats apart: the current one is a flat object of keys, checked as
 * a whole and then written, while the older one is put under the earlier vorn_ keys and passed to
 * the migrations. A BackupRefused from either path becomes one message on the screen; after a
 * successful import the controller reloads before a refresh or reconnect is started.
 */
#include "settings/backup.h"

#include "core/settingsmigrations.h"
#include "look/toast.h"
#include "measure/engine/pingrules.h"
#include "platform/filepanels.h"
#include "platform/keyvaluestore.h"
#include "platform/outsidejson.h"
#include "platform/systemshare.h"
#include "service/httpclient.h"
#include "settings/allsettingsscreen.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QQmlEngine>
#include <QStandardPaths>

#include <variant>

namespace vorn {

using json = nlohmann::ordered_json;

namespace {

// Keys without this prefix are neither exported nor taken from the values of a file. The older
// keys, such as vorn_settings, do not match it, as they lack the 2.
const QString kCurrentPrefix = QStringLiteral("vorn2_");
const QString kNotABackup = QStringLiteral("Это не резервная копия vorn");

enum class StoredKind { boolean, integer, fraction, text, textList };

// The kinds the settings store keeps its typed keys in.
const QHash<QString, StoredKind>& typedKeys()
{
    // Built once, on the first call. Each macro picks the key out of its list's entries and drops
    // the rest, so a setting added to those lists is checked without another edit here. A key
    // missing from the table is not refused: it is imported with the kind its JSON value has.
    static const QHash<QString, StoredKind> kinds = [] {
        QHash<QString, StoredKind> out;
#define VORN_KIND_BOOL(g, s, key, d) out.insert(QStringLiteral(key), StoredKind::boolean);
#define VORN_KIND_INT(g, s, key, d) out.insert(QStringLiteral(key), StoredKind::integer);
#define VORN_KIND_TEXT(g, s, key, d) out.insert(QStringLiteral(key), StoredKind::text);
#define VORN_KIND_OPTIONAL_TEXT(g, s, key) out.insert(QStringLiteral(key), StoredKind::text);
#define VORN_KIND_LIST(g, s, key) out.insert(QStringLiteral(key), StoredKind::textList);
#define VORN_KIND_MAP(g, s, key) out.insert(QStringLiteral(key), StoredKind::text);
#define VORN_KIND_LEGACY_BOOL(g, s, key, l, d) out.insert(QStringLiteral(key), StoredKind::boolean);
#define VORN_KIND_THEME(g, s, key, l, d) out.insert(QStringLiteral(key), StoredKind::text);
        VORN_BOOL_SETTINGS(VORN_KIND_BOOL)
        VORN_INT_SETTINGS(VORN_KIND_INT)
        VORN_TEXT_SETTINGS(VORN_KIND_TEXT)
        VORN_OPTIONAL_TEXT_SETTINGS(VORN_KIND_OPTIONAL_TEXT)
        VORN_LIST_SETTINGS(VORN_KIND_LIST)
        VORN_MAP_SETTINGS(VORN_KIND_MAP)
        VORN_LEGACY_BOOL_SETTINGS(VORN_KIND_LEGACY_BOOL)
        VORN_THEME_SETTINGS(VORN_KIND_THEME)
        out.insert(QStringLiteral("vorn2_advanced_mode"), StoredKind::boolean);
        out.insert(QStringLiteral("vorn2_update_hours"), StoredKind::integer);
        out.insert(QStringLiteral("vorn2_custom_seed"), StoredKind::integer);
        out.insert(QStringLiteral("vorn2_ui_scale"), StoredKind::fraction);
        out.insert(QStringLiteral("vorn2_split_mode"), StoredKind::text);
        out.insert(QStringLiteral("vorn2_routing"), StoredKind::text);
        return out;
    }();
    return kinds;
}

std::optional<StoredKind> jsonKind(const json& value)
{
    if (value.is_boolean())
        return StoredKind::boolean;
    // Asked before is_number(), which is true for integers as well: 2 is an integer, 2.0 a
    // fraction.
    if (value.is_number_integer())
        return StoredKind::integer;
    if (value.is_number())
        return StoredKind::fraction;
    if (value.is_string())
        return StoredKind::text;
    if (value.is_array())
        return StoredKind::textList;
    return std::nullopt; // null and objects are skipped
}

QString elementText(const json& element)
{
    // A list entry that is not text is kept in its JSON form, so 42 becomes "42".
    return element.is_string() ? QString::fromStdString(element.get<std::string>())
                               : QString::fromStdString(element.dump());
}

// Anything but an array gives an empty list; importLegacyBackup() relies on that for package lists
// the file leaves out.
QStringList textList(const json& value)
{
    QStringList out;
    if (value.is_array())
        for (const json& element : value)
            out.append(elementText(element));
    return out;
}

using StoredValue = std::variant<bool, qint64, double, QString, QStringList>;

void write(KeyValueStore& store, const QString& key, const StoredValue& value)
{
    if (const auto* b = std::get_if<bool>(&value))
        store.setBool(key, *b);
    else if (const auto* i = std::get_if<qint64>(&value))
        store.setInt(key, *i);
    else if (const auto* d = std::get_if<double>(&value))
        store.setDouble(key, *d);
    else if (const auto* t = std::get_if<QString>(&value))
        store.setString(key, *t);
    else
        store.setStringList(key, std::get<QStringList>(value));
}

QString privateExportDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/export");
}

} // namespace

BackupSection backupSectionOf(const QString& key)
{
    // This prefix takes in both vorn2_split_mode and vorn2_split_apps. A key that matches neither
    // test of this function counts as an app setting, so a new subscription key without the
    // vorn2_subscription prefix must be added to the list below, or it will follow the wrong tick.
    if (key.startsWith(QStringLiteral("vorn2_split")))
        return BackupSection::splitTunneling;
    static const QStringList subscriptionKeys { QStringLiteral("vorn2_selected_location"),
        QStringLiteral("vorn2_aliases"), QStringLiteral("vorn2_pinned"), QStringLiteral("vorn2_hidden") };
    if (key.startsWith(QStringLiteral("vorn2_subscription")) || subscriptionKeys.contains(key))
        return BackupSection::subscription;
    return BackupSection::appSettings;
}

bool BackupSelection::selects(const QString& key) const
{
    if (!key.startsWith(kCurrentPrefix))
        return false;
    switch (backupSectionOf(key)) {
    case BackupSection::splitTunneling:
        return splitTunneling;
    case BackupSection::subscription:
        return subscription;
    case BackupSection::appSettings:
        break;
    }
    return appSettings;
}

json collectStoredSettings(const KeyValueStore& store)
{
    QStringList keys = store.keys();
    // The ordered_json type keeps the order of insertion, so sorting here makes the file list its
    // keys in sorted order.
    keys.sort();
    json out = json::object();
    for (const QString& key : std::as_const(keys)) {
        if (!key.startsWith(kCurrentPrefix))
            continue;
        const QVariant value = store.value(key);
        json item;
        switch (value.typeId()) {
        case QMetaType::Bool:
            item = value.toBool();
            break;
        case QMetaType::LongLong:
            item = value.toLongLong();
            break;
        case QMetaType::Double:
            item = value.toDouble();
            break;
        case QMetaType::QStringList: {
            item = json::array();
            for (const QString& text : value.toStringList())
                item.push_back(text.toStdString());
            break;
        }
        default:
            item = value.toString().toStdString();
        }
        out[key.toStdString()] = item;
    }
    return out;
}

QByteArray backupDocument(const KeyValueStore& store, const BackupSelection& selection)
{
    json values = json::object();
    const json stored = collectStoredSettings(store);
    for (const auto& [key, value] : stored.items())
        if (selection.selects(QString::fromStdString(key)))
            values[key] = value;
    // The JSON library reads a list of pairs that start with a string as an object, so this gives
    // {"vorn_backup": 1, "values": {...}}. Import looks for the values object in it.
    const json document = { { "vorn_backup", 1 }, { "values", values } };
    return QByteArray::fromStdString(document.dump(2));
}

QString backupFileName(const QDate& day)
{
    return QStringLiteral("vorn-backup-") + day.toString(Qt::ISODate) + QStringLiteral(".json");
}

void importSettingValues(
    SettingsStore& settings, const json& values, const std::function<bool(const QString&)>& selected)
{
    // Checked whole before the first write.
    QList<std::pair<QString, StoredValue>> writes;
    // Keys outside the ticked sections, and null or object values, are passed over without an
    // error. A refusal thrown in this loop leaves the store as it was.
    for (const auto& [name, value] : values.items()) {
        const QString key = QString::fromStdString(name);
        if (!key.startsWith(kCurrentPrefix) || !selected(key))
            continue;
        const auto kind = jsonKind(value);
        if (!kind)
            continue;
        // A known key must have its expected kind, with one exception: a whole number is accepted
        // for a fraction, since JSON may say 1 for 1.0. For vorn2_ui_scale the number 1 passes,
        // while the text "1" refuses the whole file.
        const auto expected = typedKeys().constFind(key);
        if (expected != typedKeys().constEnd() && *expected != *kind
            && !(*expected == StoredKind::fraction && *kind == StoredKind::integer))
            throw BackupRefused("a value of the wrong kind");
        StoredValue stored;
        switch (*kind) {
        case StoredKind::boolean:
            stored = value.get<bool>();
            break;
        case StoredKind::integer:
            // The accepted whole number is turned into a double, so that write() stores it with
            // setDouble() like other fractions.
            if (expected != typedKeys().constEnd() && *expected == StoredKind::fraction)
                stored = value.get<double>();
            else
                stored = value.get<qint64>();
            break;
        case StoredKind::fraction:
            stored = value.get<double>();
            break;
        case StoredKind::text:
            stored = QString::fromStdString(value.get<std::string>());
            break;
        case StoredKind::textList:
            stored = textList(value);
            break;
        }
        // The writes below go past the setters of SettingsStore, so the range is applied here: 500
        // becomes 1280. The std::get() needs this key to be held as an integer and throws
        // std::bad_variant_access otherwise.
        if (key == u"vorn2_mtu")
            stored = qint64(clampMtu(std::get<qint64>(stored)));
        if (key == u"vorn2_ping_custom_url") {
            const QString url = std::get<QString>(stored).trimmed();
            if (!url.isEmpty() && !isPublicHttpUrl(url))
                throw BackupRefused("a ping address that is not public");
        }
        writes.append({ key, stored });
    }
    for (const auto& [key, value] : std::as_const(writes))
        write(settings.keyValues(), key, value);
}

// Puts the ticked parts under their old keys, removes the current keys they replace together with
// the migration marks, and then runs the migrations on the result. The removals have to come
// before the migrations, which then find no current value for those parts.
bool importLegacyBackup(
    SettingsStore& settings, const json& data, bool appSettings, bool splitTunneling, bool subscription)
{
    KeyValueStore& store = settings.keyValues();
    // A missing member gives a null value, which fails the is_object() and is_array() tests below
    // instead of making at() throw.
    const auto member = [&data](const char* name) { return data.contains(name) ? data.at(name) : json(); };
    const auto remove = [&store](std::initializer_list<const char*> keys) {
        for (const char* key : keys)
            store.remove(QString::fromLatin1(key));
    };
    bool splitApplied = false, subscriptionApplied = false, appApplied = false;

    if (splitTunneling && member("splitTunneling").is_object()) {
        const json split = member("splitTunneling");
        store.setStringList(QStringLiteral("vorn_include_packages"), textList(split.value("includePackages", json())));
        store.setStringList(QStringLiteral("vorn_exclude_packages"), textList(split.value("excludePackages", json())));
        remove({ "vorn2_split_mode", "vorn2_split_apps" });
        splitApplied = true;
    }
    if (subscription) {
        if (member("subscriptions").is_array()) {
            store.setString(
                QStringLiteral("vorn_subscriptions"), QString::fromStdString(member("subscriptions").dump()));
            // The address, body, headers and time belong to the earlier subscription and must not
            // stay beside the new list.
            remove({ "vorn2_subscription_url", "vorn2_subscription_body", "vorn2_subscription_headers",
                "vorn2_subscription_at" });
            subscriptionApplied = true;
        }
        const json servers = member("servers");
        if (servers.is_object() && servers.contains("items") && servers.at("items").is_array()) {
            store.setString(QStringLiteral("vorn_servers_v2"), QString::fromStdString(servers.at("items").dump()));
            // Without a usable id the old active server is removed, since it may not be in the new
            // list.
            const json active = servers.value("activeServerId", json());
            if (active.is_string() && !active.get<std::string>().empty())
                store.setString(
                    QStringLiteral("vorn_active_server"), QString::fromStdString(active.get<std::string>()));
            else
                remove({ "vorn_active_server" });
            remove({ "vorn2_selected_location" });
            subscriptionApplied = true;
        }
    }
    if (appSettings) {
        const bool hadSettings = member("appSettings").is_object();
        if (hadSettings) {
            store.setString(QStringLiteral("vorn_settings"), QString::fromStdString(member("appSettings").dump()));
            remove({ "vorn2_theme_mode", "vorn2_palette", "vorn2_font", "vorn2_icon_shape" });
            appApplied = true;
        }
        // Routes count with or without appSettings. If the settings are there but the routes are
        // not, the old routes are removed; if both are missing, the stored ones are left alone.
        if (member("routes").is_array()) {
            store.setString(QStringLiteral("vorn_routes"), QString::fromStdString(member("routes").dump()));
            appApplied = true;
        } else if (hadSettings) {
            remove({ "vorn_routes" });
        }
        if (appApplied)
            remove({ "vorn2_routing" });
    }
    // Each write and removal above goes with one of these flags, so a false answer means the store
    // was not touched.
    if (!splitApplied && !subscriptionApplied && !appApplied)
        return false;
    if (subscriptionApplied)
        remove({ "vorn2_migrated" });
    if (splitApplied || appApplied)
        remove({ "vorn2_routing_migrated", "vorn2_routes_migrated" });
    migrateLegacySettings(settings);
    migrateRoutingSettings(settings);
    return true;
}

bool importBackupBytes(SettingsStore& settings, const QByteArray& bytes, const BackupSelection& selection)
{
    const auto text = decodeUtf8Strict(bytes);
    if (!text)
        throw BackupRefused("not UTF-8");
    const std::optional<json> parsed = parseOutsideJson(text->toStdString());
    if (!parsed || !parsed->is_object())
        throw BackupRefused("not a JSON object");
    const json& document = *parsed;
    // The older format is {"format": "vorn_backup", "data": {...}}; the current one has
    // vorn_backup as a key instead, so it fails this test and goes on to values. The result is
    // true for the older format only.
    const auto format = document.find("format");
    const auto data = document.find("data");
    if (format != document.end() && *format == "vorn_backup" && data != document.end() && data->is_object()) {
        if (!importLegacyBackup(
                settings, *data, selection.appSettings, selection.splitTunneling, selection.subscription))
            throw BackupRefused("nothing to restore with these sections");
        return true;
    }
    const auto values = document.find("values");
    if (values == document.end() || !values->is_object())
        throw BackupRefused("no values");
    importSettingValues(settings, *values, [&selection](const QString& key) { return selection.selects(key); });
    return false;
}

BackupScreenState::BackupScreenState(QObject* parent)
    : SettingsControllerView(parent)
    , m_exportDir(privateExportDirectory())
    , m_share(std::make_unique<RecordingSystemShare>())
{
}

BackupScreenState::~BackupScreenState() = default;

void BackupScreenState::setShare(std::unique_ptr<SystemShare> share)
{
    m_share = std::move(share);
}

void BackupScreenState::setSplitTunneling(bool on)
{
    m_selection.splitTunneling = on;
    Q_EMIT ticksChanged();
}

void BackupScreenState::setSubscription(bool on)
{
    m_selection.subscription = on;
    Q_EMIT ticksChanged();
}

void BackupScreenState::setAppSettings(bool on)
{
    m_selection.appSettings = on;
    Q_EMIT ticksChanged();
}

void BackupScreenState::toast(const QString& text)
{
    Q_EMIT toastShown(text);
    if (QQmlEngine* engine = qmlEngine(this))
        ToastHost::of(*engine)->showSnackBar(text);
}

QCoro::Task<> BackupScreenState::exportToFile()
{
    if (!settings())
        co_return;
    // The file holds the subscription link and proxy passwords: an
    // owner-only file in the application's own folder, gone after the share.
    QDir().mkpath(m_exportDir);
    QFile::setPermissions(m_exportDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString path = QDir(m_exportDir).filePath(backupFileName(QDate::currentDate()));
    // The name holds only the date, so a file left from earlier the same day would make NewOnly
    // fail.
    QFile::remove(path);
    QFile file(path);
    // The permissions are given at creation, so there is no moment when the file exists with wider
    // ones.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error("cannot write the backup file");
    const QByteArray document = backupDocument(*settings()->store(), m_selection);
    // QFile buffers its output, so the byte count alone does not show a full disk; flush() does.
    const bool written = file.write(document) == document.size() && file.flush();
    file.close();
    if (!written) {
        QFile::remove(path);
        throw std::runtime_error("cannot write the backup file");
    }
    QPointer<BackupScreenState> self(this);
    std::exception_ptr failure;
    const QStringList files { path };
    // The failure is held back so that the file is deleted on both outcomes, and only then thrown
    // on. After the wait only locals are used, as this object may be gone by then.
    try {
        co_await m_share->share(QString(), files, QStringLiteral("Резервная копия vorn"));
    } catch (...) {
        failure = std::current_exception();
    }
    QFile::remove(path);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> BackupScreenState::importFromFile()
{
    QPointer<BackupScreenState> self(this);
    FilePanels* panels = m_panels;
    if (!panels) {
        if (QQmlEngine* engine = qmlEngine(this))
            panels = FilePanels::of(*engine);
    }
    if (!panels || !m_controller)
        co_return;
    const std::optional<QString> path = co_await panels->pickFile();
    // The self pointer is tested first, because m_controller is a member and cannot be read once
    // the object is gone.
    if (!self || !path || !m_controller)
        co_return;
    QPointer<AppController> controller = m_controller;
    // Becomes true for the older format. That import removes the stored subscription body, so the
    // subscription is fetched anew after the reload, while a file in the current format carries
    // the vorn2_subscription keys themselves.
    bool legacy = false;
    bool refused = false;
    QFile file(*path);
    // The size is checked before readAll() takes the whole file into memory. A file that is too
    // large or cannot be opened gives the same message as a wrong one.
    if (file.size() > kMaxFileBytes || !file.open(QIODevice::ReadOnly)) {
        refused = true;
    } else {
        try {
            legacy = importBackupBytes(controller->settings(), file.readAll(), m_selection);
        } catch (const BackupRefused&) {
            refused = true;
        }
    }
    if (refused) {
        toast(kNotABackup);
        co_return;
    }
    co_await controller->reloadAfterImport();
    if (!controller)
        co_return;
    if (legacy && m_selection.subscription && controller->hasSubscriptionUrl())
        run(controller->refreshSubscription(), QStringLiteral("refresh after import"));
    run(controller->reconnectIfRunning(), QStringLiteral("reconnect after import"));
    if (self)
        toast(QStringLiteral("Восстановлено из файла"));
}

} // namespace vorn
