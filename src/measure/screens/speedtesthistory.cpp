/*
 * Keeps finished speed tests as one JSON array in a KeyValueStore, newest first, and offers them
 * to QML as a list model. Saving reads the whole array, puts the new record in front, writes it
 * back and then bumps the shared SpeedTestHistory. Its signal makes the list models read the store
 * again, so writers and views need not know each other. Reading is lenient: an entry that can't be
 * used is skipped, and optional fields of the wrong type count as missing.
 */
#include "measure/screens/speedtesthistory.h"

#include "platform/keyvaluestore.h"
#include "platform/outsidejson.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace vorn {

namespace {

using json = nlohmann::ordered_json;

// The string form of a value, whatever its JSON type; none when absent.
std::optional<QString> textOf(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    // Other types become their JSON text, so a name stored as the number 12 is read as "12".
    return QString::fromStdString(it->dump());
}

std::optional<double> numberOf(const json& object, const char* key)
{
    const auto it = object.find(key);
    // Stricter than textOf(): a number in quotes counts as missing.
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

// A stored time whose seconds carry more than three decimals: the text cut
// to milliseconds (which QDateTime holds, and would otherwise round to) and
// the fourth to sixth decimals as microseconds.
struct StoredTime {
    QString text;
    int microseconds = 0;
};

StoredTime splitMicroseconds(const QString& text)
{
    // Matches only when there are more than three decimals; the first group keeps three of them,
    // the second takes the rest.
    static const QRegularExpression fraction(QStringLiteral("(T\\d{2}:\\d{2}:\\d{2}[.,]\\d{3})(\\d+)"));
    const QRegularExpressionMatch match = fraction.match(text);
    if (!match.hasMatch())
        return { text, 0 };
    QString cut = text;
    cut.remove(match.capturedStart(2), match.capturedLength(2));
    // Only the extra digits are cut, so a zone suffix after them survives. For decimals 1234567
    // the rest is 4567, of which 456 remain: 456 microseconds. For 1234 the rest is 4, filled up
    // to 400, since the digit stands for tenths of a millisecond.
    return { cut, match.captured(2).left(3).leftJustified(3, u'0').toInt() };
}

// A missing value is written as null rather than left out; textOf() and numberOf() read null as
// none, so it survives a round trip.
json optionalText(const std::optional<QString>& text)
{
    return text ? json(text->toStdString()) : json(nullptr);
}

json optionalNumber(const std::optional<double>& number)
{
    return number ? json(*number) : json(nullptr);
}

} // namespace

std::optional<SpeedTestRecord> SpeedTestRecord::fromJson(const json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const StoredTime stored = splitMicroseconds(textOf(value, "at").value_or(QString()));
    const QDateTime at = QDateTime::fromString(stored.text, Qt::ISODateWithMs);
    const auto serverName = textOf(value, "serverName");
    // A record needs a valid time and a server name; everything else may be missing.
    if (!at.isValid() || !serverName)
        return std::nullopt;
    SpeedTestRecord record;
    record.serverId = textOf(value, "serverId");
    record.serverName = *serverName;
    record.at = at.toLocalTime();
    record.atMicroseconds = stored.microseconds;
    const auto via = value.find("viaVpn");
    // The type is checked before get<bool>(), which throws for anything but a boolean. Missing or
    // odd values count as false.
    record.viaVpn = via != value.end() && via->is_boolean() && via->get<bool>();
    record.ping = numberOf(value, "ping");
    record.jitter = numberOf(value, "jitter");
    record.down = numberOf(value, "down");
    record.up = numberOf(value, "up");
    record.testServer = textOf(value, "testServer");
    return record;
}

json SpeedTestRecord::toJson() const
{
    json object = json::object();
    object["serverId"] = optionalText(serverId);
    object["serverName"] = serverName.toStdString();
    QString time = at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Padded to three digits, as the reader goes by position: 7 microseconds after .123 give
    // .123007, while an unpadded .1237 would be read back as 700. Zero is left out and read back
    // as zero.
    if (atMicroseconds > 0)
        time += QStringLiteral("%1").arg(atMicroseconds, 3, 10, QLatin1Char('0'));
    object["at"] = (time + u'Z').toStdString();
    object["viaVpn"] = viaVpn;
    object["ping"] = optionalNumber(ping);
    object["jitter"] = optionalNumber(jitter);
    object["down"] = optionalNumber(down);
    object["up"] = optionalNumber(up);
    object["testServer"] = optionalText(testServer);
    return object;
}

// A missing key, text that doesn't parse and JSON that isn't an array all give an empty history.
// One bad element costs only itself.
QList<SpeedTestRecord> loadSpeedTestHistory(const KeyValueStore& store)
{
    const auto text = store.getString(QString::fromLatin1(kSpeedTestHistoryKey));
    if (!text)
        return {};
    const std::optional<json> list = parseOutsideJson(text->toStdString());
    if (!list || !list->is_array())
        return {};
    QList<SpeedTestRecord> records;
    for (const json& element : *list) {
        if (auto record = SpeedTestRecord::fromJson(element))
            records.append(std::move(*record));
    }
    return records;
}

void saveSpeedTestRecord(KeyValueStore& store, const SpeedTestRecord& record)
{
    // The whole list is rewritten, so elements skipped while loading are gone from the store after
    // this, as are the oldest records beyond the limit.
    QList<SpeedTestRecord> records = loadSpeedTestHistory(store);
    records.prepend(record);
    json list = json::array();
    for (qsizetype i = 0; i < std::min<qsizetype>(records.size(), kSpeedTestHistoryLimit); ++i)
        list.push_back(records.at(i).toJson());
    store.setString(QString::fromLatin1(kSpeedTestHistoryKey), QString::fromStdString(list.dump()));
    // Must follow the write: the models reload at once on this signal and would otherwise read the
    // old list.
    SpeedTestHistory::instance()->bump();
}

void clearSpeedTestHistory(KeyValueStore& store)
{
    store.remove(QString::fromLatin1(kSpeedTestHistoryKey));
    SpeedTestHistory::instance()->bump();
}

QString speedTestRecordTime(const QDateTime& at, const QDateTime& now)
{
    const QDateTime local = at.toLocalTime();
    const QString clock = local.toString(QStringLiteral("HH:mm"));
    // Both dates are compared in local time, so a test at 23:50 is shown with its date from
    // midnight on, not 24 hours later.
    if (local.date() == now.toLocalTime().date())
        return QStringLiteral("сегодня, ") + clock;
    return local.toString(QStringLiteral("dd.MM")) + QStringLiteral(", ") + clock;
}

QString speedTestRecordDetails(const SpeedTestRecord& record, const QDateTime& now)
{
    QStringList parts { speedTestRecordTime(record.at, now) };
    if (record.ping)
        parts.append(QString::number(std::lround(*record.ping)) + QStringLiteral(" мс"));
    if (record.viaVpn)
        parts.append(QStringLiteral("через VPN"));
    return parts.join(QStringLiteral(" · "));
}

QString speedTestHistoryRate(const std::optional<double>& mbps)
{
    if (!mbps)
        return QStringLiteral("—");
    return *mbps >= 100 ? QString::number(*mbps, 'f', 0) : QString::number(*mbps, 'f', 1);
}

// Created on first use and never deleted, so models can connect to it at any time.
SpeedTestHistory* SpeedTestHistory::instance()
{
    static SpeedTestHistory* history = new SpeedTestHistory;
    return history;
}

void SpeedTestHistory::bump()
{
    // The signal is what triggers the reload; the number just makes each change a new value.
    ++m_revision;
    Q_EMIT revisionChanged();
}

SpeedTestHistoryList::SpeedTestHistoryList(QObject* parent)
    : QAbstractListModel(parent)
    , m_now([] { return QDateTime::currentDateTime(); })
{
    connect(SpeedTestHistory::instance(), &SpeedTestHistory::revisionChanged, this, &SpeedTestHistoryList::reload);
}

QObject* SpeedTestHistoryList::storeObject() const
{
    return m_store;
}

void SpeedTestHistoryList::setStoreObject(QObject* store)
{
    // An object of another type casts to null, which shows as an empty list.
    m_store = qobject_cast<KeyValueStore*>(store);
    Q_EMIT storeChanged();
    reload();
}

void SpeedTestHistoryList::reload()
{
    // Loads and cuts before the reset begins, so that only the swap of the rows lies between
    // beginResetModel() and endResetModel().
    QList<SpeedTestRecord> records = m_store ? loadSpeedTestHistory(*m_store) : QList<SpeedTestRecord> {};
    if (records.size() > kSpeedTestHistoryShown)
        records.resize(kSpeedTestHistoryShown);
    beginResetModel();
    m_records = std::move(records);
    endResetModel();
    Q_EMIT countChanged();
}

void SpeedTestHistoryList::clear()
{
    // No reload here: clearing bumps the revision, and that signal calls reload().
    if (m_store)
        clearSpeedTestHistory(*m_store);
}

int SpeedTestHistoryList::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children, so a valid parent gives 0.
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant SpeedTestHistoryList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_records.size())
        return {};
    const SpeedTestRecord& record = m_records.at(index.row());
    switch (role) {
    case serverNameRole:
        return record.serverName;
    case detailsRole:
        // Built at each read with the present time, so "today" is as fresh as the view's last
        // request.
        return speedTestRecordDetails(record, m_now());
    case downRole:
        return QStringLiteral("↓ ") + speedTestHistoryRate(record.down);
    case upRole:
        return QStringLiteral("↑ ") + speedTestHistoryRate(record.up) + QStringLiteral(" Мбит/с");
    default:
        return {};
    }
}

QHash<int, QByteArray> SpeedTestHistoryList::roleNames() const
{
    // Delegates use these names, so renaming one breaks the QML that reads it.
    return { { serverNameRole, "serverName" }, { detailsRole, "details" }, { downRole, "down" }, { upRole, "up" } };
}

} // namespace vorn
