#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>

#include <optional>

namespace vorn {

class KeyValueStore;

inline constexpr auto kSpeedTestHistoryKey = "vorn_speedtest_history";
inline constexpr int kSpeedTestHistoryLimit = 30;
inline constexpr int kSpeedTestHistoryShown = 10;

// One completed speed test.
struct SpeedTestRecord {
    std::optional<QString> serverId; // the location's name; none without one
    QString serverName;
    QDateTime at; // local time
    int atMicroseconds = 0; // beyond at's milliseconds, 0..999, kept from the stored text
    bool viaVpn = false;
    std::optional<double> ping;
    std::optional<double> jitter;
    std::optional<double> down;
    std::optional<double> up;
    std::optional<QString> testServer;

    static std::optional<SpeedTestRecord> fromJson(const nlohmann::ordered_json& value);
    nlohmann::ordered_json toJson() const;
};

// Newest first; a missing or broken stored list reads as empty.
QList<SpeedTestRecord> loadSpeedTestHistory(const KeyValueStore& store);
// Prepends the record, keeps the newest 30 and bumps the revision.
void saveSpeedTestRecord(KeyValueStore& store, const SpeedTestRecord& record);
void clearSpeedTestHistory(KeyValueStore& store);

// "сегодня, 09:05" for today, else "03.03, 18:40".
QString speedTestRecordTime(const QDateTime& at, const QDateTime& now);
// The time, then the ping and "через VPN" when there are, joined with " · ".
QString speedTestRecordDetails(const SpeedTestRecord& record, const QDateTime& now);
// "—" when absent; no decimals from 100 up, one below.
QString speedTestHistoryRate(const std::optional<double>& mbps);

// The process-wide change counter of the history; lists reload on it.
class SpeedTestHistory : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
public:
    static SpeedTestHistory* instance();
    int revision() const { return m_revision; }
    void bump();

Q_SIGNALS:
    void revisionChanged();

private:
    using QObject::QObject;
    int m_revision = 0;
};

// The newest ten records for the speed-test screen, reloaded on every
// revision of the history.
class SpeedTestHistoryList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* store READ storeObject WRITE setStoreObject NOTIFY storeChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { serverNameRole = Qt::UserRole + 1, detailsRole, downRole, upRole };

    explicit SpeedTestHistoryList(QObject* parent = nullptr);

    QObject* storeObject() const;
    void setStoreObject(QObject* store);
    int count() const { return int(m_records.size()); }
    const QList<SpeedTestRecord>& records() const { return m_records; }
    // Today's date for the time texts; tests fix it.
    void setNow(std::function<QDateTime()> now) { m_now = std::move(now); }

    Q_INVOKABLE void reload();
    Q_INVOKABLE void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void storeChanged();
    void countChanged();

private:
    QPointer<KeyValueStore> m_store;
    QList<SpeedTestRecord> m_records;
    std::function<QDateTime()> m_now;
};

} // namespace vorn
