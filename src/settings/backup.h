#pragma once

#include "platform/filepanels.h"
#include "platform/systemshare.h"
#include "settings/settingstab.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <stdexcept>

namespace vorn {

class KeyValueStore;

enum class BackupSection { splitTunneling, subscription, appSettings };
// The section of a current ("vorn2_") key.
BackupSection backupSectionOf(const QString& key);

// The three ticks of the backup screen.
struct BackupSelection {
    bool splitTunneling = true;
    bool subscription = true;
    bool appSettings = true;
    // Only "vorn2_" keys whose section is ticked.
    bool selects(const QString& key) const;
};

// A file that is not a backup, or one whose values the screens would not take.
class BackupRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every stored "vorn2_" key with its value as JSON, in the store's (sorted) key order.
nlohmann::ordered_json collectStoredSettings(const KeyValueStore& store);
// {"vorn_backup": 1, "values": ...} of the ticked sections, indented by two.
QByteArray backupDocument(const KeyValueStore& store, const BackupSelection& selection);
QString backupFileName(const QDate& day);

// Writes the current format's values of the ticked sections by their JSON
// kind. Every value is checked first as the screens check it; one refused
// value refuses the file and nothing is written.
void importSettingValues(
    SettingsStore& settings, const nlohmann::ordered_json& values, const std::function<bool(const QString&)>& selected);
// The earlier generation's file into the legacy keys, then both migrations
// again; false when no ticked section was in it (nothing written).
bool importLegacyBackup(SettingsStore& settings, const nlohmann::ordered_json& data, bool appSettings,
    bool splitTunneling, bool subscription);
// A backup file of either format; true for the earlier one. Throws
// BackupRefused with nothing written.
bool importBackupBytes(SettingsStore& settings, const QByteArray& bytes, const BackupSelection& selection);

// The backup screen: the ticks, the export to a private file handed to the
// share sheet, and the import.
class BackupScreenState : public SettingsControllerView {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool splitTunneling READ splitTunneling WRITE setSplitTunneling NOTIFY ticksChanged)
    Q_PROPERTY(bool subscription READ subscription WRITE setSubscription NOTIFY ticksChanged)
    Q_PROPERTY(bool appSettings READ appSettings WRITE setAppSettings NOTIFY ticksChanged)
public:
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

    explicit BackupScreenState(QObject* parent = nullptr);
    ~BackupScreenState() override;

    bool splitTunneling() const { return m_selection.splitTunneling; }
    void setSplitTunneling(bool on);
    bool subscription() const { return m_selection.subscription; }
    void setSubscription(bool on);
    bool appSettings() const { return m_selection.appSettings; }
    void setAppSettings(bool on);
    bool sectionSelected(const QString& key) const { return m_selection.selects(key); }

    QCoro::Task<> exportToFile();
    QCoro::Task<> importFromFile();
    Q_INVOKABLE void exportNow() { run(exportToFile(), QStringLiteral("backup export")); }
    Q_INVOKABLE void importNow() { run(importFromFile(), QStringLiteral("backup import")); }

    // The application's own folder for the export; tests point it elsewhere.
    void setExportDirectory(QString dir) { m_exportDir = std::move(dir); }
    QString exportDirectory() const { return m_exportDir; }
    void setShare(std::unique_ptr<SystemShare> share);
    SystemShare& share() const { return *m_share; }
    void setFilePanels(FilePanels* panels) { m_panels = panels; }

Q_SIGNALS:
    void ticksChanged();
    void toastShown(const QString& text);

private:
    void toast(const QString& text);

    BackupSelection m_selection;
    QString m_exportDir;
    std::unique_ptr<SystemShare> m_share;
    QPointer<FilePanels> m_panels;
};

} // namespace vorn
