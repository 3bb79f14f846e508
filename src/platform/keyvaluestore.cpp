/*
 * Keeps typed settings in memory and mirrors them to one JSON file, with long texts moved out to
 * files of their own beside it. Construction loads the file; getters then read the map, going to
 * disk only for a text that is already moved out. Setters and removal change the map, note which
 * side files to write or delete, and queue one write for the next turn of the event loop. That
 * write keeps a strict order: side files, then the settings file, then deletions.
 */
#include "platform/keyvaluestore.h"

#include "platform/outsidejson.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <limits>

namespace vorn {

using json = nlohmann::ordered_json;

namespace {

// Indexed by the number of a Kind, so the order must follow that enum. The names are also the
// stored format: readEntry compares against the same words, and renaming one makes existing
// entries unreadable.
const char* kindName(int kind)
{
    static const char* names[] = {"bool", "int", "double", "string", "stringList"};
    return names[kind];
}

// Where a file is damaged, by byte and the last key read before it; the
// bytes around the damage are not quoted, since they may be part of a
// password. A key is named only when it has the form of a settings key.
QString damageText(const JsonProblem& problem)
{
    static const QRegularExpression keyForm(QStringLiteral("^[A-Za-z0-9_.-]{1,64}$"));
    QString text = QStringLiteral("%1 at byte %2").arg(QString::fromStdString(problem.reason)).arg(problem.position);
    // With no key read yet this is empty, which the pattern refuses, so the text ends at the byte
    // position.
    const QString key = problem.key ? QString::fromStdString(*problem.key) : QString();
    if (keyForm.match(key).hasMatch())
        text += QStringLiteral(", after the key \"%1\"").arg(key);
    return text;
}

} // namespace

KeyValueStore::KeyValueStore(QString filePath, QObject* parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
{
    load();
}

// The queued timer dies with this object, so a change made since the last turn of the event loop
// is written here or lost.
KeyValueStore::~KeyValueStore()
{
    if (m_writePending)
        flush();
}

QString KeyValueStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/settings.json");
}

// Depends on the key alone: a new text for the same key replaces the same file, and a name can be
// checked without storing it in memory. For settings.json the path is settings.json.values/
// followed by 32 hex digits.
QString KeyValueStore::largeValuePath(const QString& key) const
{
    // Named by a digest: a key is any text, a file name must not be.
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return m_filePath + QStringLiteral(".values/") + QString::fromLatin1(digest);
}

// Length counts UTF-16 units, not bytes. A text on disk has no data in memory to measure, so the
// flag answers for it. Other kinds stay inline whatever their size, a long string list included.
bool KeyValueStore::isLarge(const Value& value)
{
    return value.kind == Kind::String && (value.onDisk || value.data.toString().size() >= kLargeValue);
}

std::optional<QString> KeyValueStore::readLargeValue(const QString& key) const
{
    QFile file(largeValuePath(key));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    QString text = QString::fromUtf8(bytes);
    // Decoding replaces invalid bytes instead of failing, so the text is encoded back and
    // compared. A stray byte FF becomes U+FFFD, which encodes as EF BF BD; the mismatch makes the
    // damaged file read as no value.
    if (text.toUtf8() != bytes)
        return std::nullopt;
    return text;
}

// The text read from disk is not kept, so each call for a moved-out value opens its file again. An
// invalid QVariant means the file could not be read.
QVariant KeyValueStore::dataOf(const QString& key, const Value& value) const
{
    if (!value.onDisk)
        return value.data;
    const auto text = readLargeValue(key);
    return text ? QVariant(*text) : QVariant();
}

// Returns none for any entry whose shape or type does not fit its kind, which load then counts as
// rejected.
std::optional<KeyValueStore::Value> KeyValueStore::readEntry(const QString& key, const json& entry) const
{
    if (!entry.is_object())
        return std::nullopt;
    const auto kind = entry.find("kind");
    if (kind == entry.end() || !kind->is_string())
        return std::nullopt;
    const std::string& name = kind->get_ref<const std::string&>();
    // A large text: its entry names the file that holds it. The text stays
    // there until it is asked for (the cached subscription body is read once
    // at start and would otherwise sit in memory twice as large as its file).
    if (name == "string" && entry.contains("file") && !entry.contains("value")) {
        const QFileInfo file(largeValuePath(key));
        // The stored name must equal the one derived from the key, so an entry cannot point at
        // another key's file or elsewhere. Only the file's presence is checked here; its content
        // is checked when it is read.
        if (!entry["file"].is_string() || entry["file"].get<std::string>() != file.fileName().toStdString()
            || !file.isFile())
            return std::nullopt;
        return Value{Kind::String, QVariant(), true};
    }
    const auto v = entry.find("value");
    if (v == entry.end())
        return std::nullopt;
    if (name == "bool" && v->is_boolean())
        return Value{Kind::Bool, v->get<bool>()};
    // The parser holds non-negative integers as unsigned. One above 9223372036854775807 would turn
    // negative in qint64, so it is refused rather than stored wrongly.
    if (name == "int" && v->is_number_integer()
        && (!v->is_number_unsigned() || v->get<quint64>() <= quint64(std::numeric_limits<qint64>::max())))
        return Value{Kind::Int, QVariant::fromValue<qint64>(v->get<qint64>())};
    // Accepts whole numbers too, so a value of 2 under "double" reads as 2.0.
    if (name == "double" && v->is_number())
        return Value{Kind::Double, v->get<double>()};
    if (name == "string" && v->is_string())
        return Value{Kind::String, QString::fromStdString(v->get<std::string>())};
    if (name == "stringList" && v->is_array()) {
        QStringList list;
        // One item that is not a string rejects the whole list, since a shortened list would pass
        // for a complete one.
        for (const auto& item : *v) {
            if (!item.is_string())
                return std::nullopt;
            list << QString::fromStdString(item.get<std::string>());
        }
        return Value{Kind::StringList, list};
    }
    return std::nullopt;
}

void KeyValueStore::load()
{
    QFile file(m_filePath);
    // No file is the normal first start: the store is empty and no problem is recorded.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_openProblem = QStringLiteral("cannot open %1: %2").arg(m_filePath, file.errorString());
        return;
    }
    const QByteArray raw = file.readAll();
    file.close();
    const QString aside = m_filePath + QStringLiteral(".broken-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    JsonProblem problem;
    std::optional<json> parsed = parseOutsideJson(std::string_view(raw.constData(), std::size_t(raw.size())), &problem);
    if (!parsed || !parsed->is_object()) {
        // Keep the damaged file for inspection and start empty instead of failing.
        QFile::rename(m_filePath, aside);
        m_openProblem = QStringLiteral("unreadable settings file moved to %1 (%2)")
                            .arg(aside, parsed ? QStringLiteral("not an object") : damageText(problem));
        return;
    }
    const json& doc = *parsed;
    // One damaged entry costs that entry alone, not every other setting.
    QStringList rejected;
    for (const auto& [key, entry] : doc.items()) {
        const QString k = QString::fromStdString(key);
        if (auto value = readEntry(k, entry)) {
            // A large text from an older file moves to its own file at the next write.
            if (isLarge(*value) && !entry.contains("file"))
                m_largeToWrite.insert(k);
            m_values.insert(k, std::move(*value));
        } else {
            rejected << k;
        }
    }
    if (!rejected.isEmpty()) {
        // Copied, not renamed, because the readable entries stay in use. The next write contains
        // just those, so the copy is what preserves the rejected ones.
        QFile::copy(m_filePath, aside);
        m_openProblem = QStringLiteral("unreadable settings entries set aside (%1); the whole file is kept at %2")
                            .arg(rejected.join(QStringLiteral(", ")), aside);
    }
}

bool KeyValueStore::contains(const QString& key) const { return m_values.contains(key); }

QStringList KeyValueStore::keys() const { return m_values.keys(); }

// An invalid QVariant stands both for an unknown key and for a moved-out text whose file cannot be
// read; contains() still answers true for the latter.
QVariant KeyValueStore::value(const QString& key) const
{
    const auto it = m_values.constFind(key);
    return it == m_values.constEnd() ? QVariant() : dataOf(key, *it);
}

// Reads a value as T only when the stored kind allows it; a mismatch gives none, like a missing
// key.
template <typename T>
std::optional<T> KeyValueStore::typed(const QString& key, Kind kind) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    if (it->kind == kind && it->onDisk) {
        const QVariant data = dataOf(key, *it);
        return data.isValid() ? std::optional<T>(data.value<T>()) : std::nullopt;
    }
    if (it->kind == kind)
        return it->data.value<T>();
    // Numbers read across int and double; other kinds do not convert.
    if ((kind == Kind::Int || kind == Kind::Double) && (it->kind == Kind::Int || it->kind == Kind::Double))
        return it->data.value<T>();
    return std::nullopt;
}

std::optional<bool> KeyValueStore::getBool(const QString& key) const { return typed<bool>(key, Kind::Bool); }
std::optional<qint64> KeyValueStore::getInt(const QString& key) const { return typed<qint64>(key, Kind::Int); }
std::optional<double> KeyValueStore::getDouble(const QString& key) const { return typed<double>(key, Kind::Double); }
std::optional<QString> KeyValueStore::getString(const QString& key) const { return typed<QString>(key, Kind::String); }
std::optional<QStringList> KeyValueStore::getStringList(const QString& key) const
{
    return typed<QStringList>(key, Kind::StringList);
}

void KeyValueStore::setBool(const QString& key, bool value) { put(key, Kind::Bool, value); }
void KeyValueStore::setInt(const QString& key, qint64 value) { put(key, Kind::Int, QVariant::fromValue(value)); }
void KeyValueStore::setDouble(const QString& key, double value) { put(key, Kind::Double, value); }
void KeyValueStore::setString(const QString& key, const QString& value) { put(key, Kind::String, value); }
void KeyValueStore::setStringList(const QString& key, const QStringList& value) { put(key, Kind::StringList, value); }

void KeyValueStore::remove(const QString& key)
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return;
    // The side file is only marked here. It is deleted after a settings file without this key is
    // in place.
    if (isLarge(*it)) {
        m_largeToWrite.remove(key);
        m_largeToRemove.insert(key);
    }
    m_values.erase(it);
    // One counter serves all keys and the entry outlives the removal, so a key that is removed and
    // set again never gets an earlier number back.
    m_revisions.insert(key, ++m_lastRevision);
    scheduleWrite();
}

// Common end of all setters. Except for an unchanged large text, each call takes a new revision
// and queues a write, even when the value is the same.
void KeyValueStore::put(const QString& key, Kind kind, QVariant data)
{
    Value value{kind, std::move(data)};
    const auto it = m_values.constFind(key);
    const bool wasLarge = it != m_values.constEnd() && isLarge(*it);
    // An unchanged large text is not written again.
    if (wasLarge && it->kind == value.kind && dataOf(key, *it) == value.data)
        return;
    // A deletion still pending from an earlier remove must be cancelled: flush deletes last and
    // would take away the file it had just written.
    if (isLarge(value)) {
        m_largeToWrite.insert(key);
        m_largeToRemove.remove(key);
    } else if (wasLarge) {
        m_largeToWrite.remove(key);
        m_largeToRemove.insert(key);
    }
    m_values.insert(key, std::move(value));
    m_revisions.insert(key, ++m_lastRevision);
    scheduleWrite();
}

bool KeyValueStore::writeLargeValue(const QString& key, const QString& text)
{
    const QString path = largeValuePath(key);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::setPermissions(QFileInfo(path).absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // QSaveFile writes to a temporary file and replaces the target on commit, so an interrupted
    // write leaves the previous text whole. An earlier write error makes commit return false.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = text.toUtf8();
    file.write(bytes);
    return file.commit();
}

// Gathers changes: ten setters called in one handler lead to a single flush once control returns
// to the event loop.
void KeyValueStore::scheduleWrite()
{
    if (m_writePending)
        return;
    m_writePending = true;
    QTimer::singleShot(0, this, [this] { flush(); });
}

bool KeyValueStore::flush()
{
    // Cleared before any work, so that after a failed attempt the next change can queue a write
    // again.
    m_writePending = false;
    // The large files first: the store's file never names one that is not there.
    for (auto it = m_largeToWrite.begin(); it != m_largeToWrite.end();) {
        const auto value = m_values.find(*it);
        if (value != m_values.end() && !value->onDisk) {
            // On failure the key stays in the set for the next flush and the settings file is left
            // untouched. On success the text is dropped from memory and the value becomes a marker
            // that it is on disk.
            if (!writeLargeValue(*it, value->data.toString()))
                return false;
            *value = Value{Kind::String, QVariant(), true};
        }
        it = m_largeToWrite.erase(it);
    }
    json doc = json::object();
    // The ordered JSON type keeps insertion order, so sorting makes the same settings produce the
    // same file.
    QStringList sorted = m_values.keys();
    sorted.sort();
    for (const QString& key : sorted) {
        const Value& v = m_values[key];
        // Written with "file" and no "value", the form by which readEntry recognises a moved-out
        // text.
        if (isLarge(v)) {
            doc[key.toStdString()] = json{{"kind", kindName(int(v.kind))},
                                          {"file", QFileInfo(largeValuePath(key)).fileName().toStdString()}};
            continue;
        }
        json value;
        switch (v.kind) {
        case Kind::Bool: value = v.data.toBool(); break;
        case Kind::Int: value = v.data.value<qint64>(); break;
        case Kind::Double: value = v.data.toDouble(); break;
        case Kind::String: value = v.data.toString().toStdString(); break;
        case Kind::StringList: {
            value = json::array();
            for (const QString& s : v.data.toStringList())
                value.push_back(s.toStdString());
            break;
        }
        }
        doc[key.toStdString()] = json{{"kind", kindName(int(v.kind))}, {"value", value}};
    }
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const std::string text = doc.dump();
    file.write(text.data(), qint64(text.size()));
    // Returning here keeps the pending deletions, since the settings file still in place may name
    // those files.
    if (!file.commit())
        return false;
    QFile::setPermissions(m_filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The new settings file no longer names these. Deleting them before the commit could leave the
    // old one pointing at nothing if the process stopped in between.
    for (const QString& key : std::as_const(m_largeToRemove))
        QFile::remove(largeValuePath(key));
    m_largeToRemove.clear();
    Q_EMIT persisted();
    return true;
}

} // namespace vorn
