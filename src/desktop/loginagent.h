#pragma once

#include <QString>

#include <qcorotask.h>

namespace vorn {

class SettingsStore;

// The per-user login agent that opens the application at login with
// VORN_AUTOSTART set to "1".
class LoginAgent {
public:
    static inline const QString kFileName = QStringLiteral("local.vorn.vorn.autostart.plist");

    // folder: where the agent file lives; empty for the user's LaunchAgents
    // folder. executable: the path the agent starts; empty for this process's.
    explicit LoginAgent(QString folder = {}, QString executable = {});

    // HOME, or the account's home directory from the user database when HOME
    // is unset, so the agent never lands relative to the working directory.
    static QString homeDirectory();
    static QString plist(const QString& executablePath);

    QString file() const;
    QString executablePath() const;
    bool exists() const;
    // Writes or removes the file; false (and a journal warning) on failure.
    QCoro::Task<bool> setLaunchAtLogin(bool enabled) const;
    // The settings switch: the stored flag follows the file's real state.
    QCoro::Task<> toggleLaunchAtLogin(bool enabled, SettingsStore& settings) const;
    // Brings the stored flag in line with the file.
    void syncStoredFlag(SettingsStore& settings) const;
    // Rewrites an existing agent that starts another path; never creates one.
    QCoro::Task<> refresh() const;

private:
    QString m_folder;
    QString m_executable;
};

} // namespace vorn
