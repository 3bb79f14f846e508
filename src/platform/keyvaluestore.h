#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace vorn {

// The persistent key-value store: typed values kept in memory and mirrored to
// one JSON file. Writes are coalesced into one atomic replace per event-loop
// turn, so a crash leaves either the old or the new file, never a mix. A large
// text (the cached subscription body) lives in a file of its own beside the
// store, replaced atomically only when it changes, so that every other change
// writes a small file.
class KeyValueStore : public QObject {
    Q_OBJECT
public:
    // Opens (or creates) the store at filePath. An unreadable file is moved
    // aside and the store starts empty; entries that do not read are left out
    // and the file is copied aside. The reason is in lastOpenProblem().
    explicit KeyValueStore(QString filePath, QObject* parent = nullptr);
    ~KeyValueStore() override;

    static QString defaultFilePath();

    bool contains(const QString& key) const;
    QStringList keys() const;
    // The stored value with its kind (bool, qint64, double, QString or
    // QStringList); invalid when absent.
    QVariant value(const QString& key) const;

    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<QString> getString(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setInt(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setStringList(const QString& key, const QStringList& value);
    void remove(const QString& key);

    // Writes pending changes now. Returns false when the file could not be written.
    bool flush();

    QString filePath() const { return m_filePath; }
    // Where the large text of a key lives, beside the store's file.
    QString largeValuePath(const QString& key) const;

    // Texts from this many UTF-16 units on get a file of their own.
    static constexpr qsizetype kLargeValue = 32 * 1024;
    QString lastOpenProblem() const { return m_openProblem; }

    // Changes each time the key is set or removed (0 until then), so that a
    // reader can keep what it derived from a value until the value changes.
    quint64 revision(const QString& key) const { return m_revisions.value(key); }

Q_SIGNALS:
    void persisted();

private:
    enum class Kind { Bool, Int, Double, String, StringList };
    struct Value {
        Kind kind;
        QVariant data;
        // A large text that is in its file and not held in memory (data is null).
        bool onDisk = false;
    };

    std::optional<Value> readEntry(const QString& key, const nlohmann::ordered_json& entry) const;
    static bool isLarge(const Value& value);
    void put(const QString& key, Kind kind, QVariant data);
    bool writeLargeValue(const QString& key, const QString& text);
    std::optional<QString> readLargeValue(const QString& key) const;
    // The value's data, read from its file when it is held there.
    QVariant dataOf(const QString& key, const Value& value) const;
    void load();
    void scheduleWrite();
    template <typename T>
    std::optional<T> typed(const QString& key, Kind kind) const;

    QString m_filePath;
    QHash<QString, Value> m_values;
    // Large texts to be written to their own files, and files no longer used.
    QSet<QString> m_largeToWrite;
    QSet<QString> m_largeToRemove;
    bool m_writePending = false;
    QHash<QString, quint64> m_revisions;
    quint64 m_lastRevision = 0;
    QString m_openProblem;
};

} // namespace vorn
