/*
 * Keeps one property-list file in the user's LaunchAgents folder, whose presence is the real state
 * of launch at login. The text is built from the executable's path, so enabling and refreshing
 * write the same content for the same path. Enabling writes the file, disabling removes it, and
 * the settings flag is copied from what is on disk afterwards. The coroutines await nothing but
 * each other, so the file work runs on the calling thread.
 */
#include "desktop/loginagent.h"

#include "store/applog.h"
#include "store/settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <pwd.h>
#include <unistd.h>

#include <stdexcept>

namespace vorn {

LoginAgent::LoginAgent(QString folder, QString executable)
    : m_folder(std::move(folder))
    , m_executable(std::move(executable))
{
}

QString LoginAgent::homeDirectory()
{
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty())
        return QString::fromLocal8Bit(home);
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return QString::fromLocal8Bit(entry->pw_dir);
    return {};
}

QString LoginAgent::plist(const QString& executablePath)
{
    QString path = executablePath;
    // The ampersand goes first: done last, it would escape the ampersands that the other two
    // replacements had just put in.
    path.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
    QStringList lines {
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
        QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"),
        QStringLiteral("<plist version=\"1.0\">"),
        QStringLiteral("<dict>"),
        QStringLiteral("  <key>Label</key><string>local.vorn.vorn.autostart</string>"),
        QStringLiteral("  <key>ProgramArguments</key>"),
        QStringLiteral("  <array>"),
        QStringLiteral("    <string>") + path + QStringLiteral("</string>"),
        QStringLiteral("  </array>"),
        QStringLiteral("  <key>EnvironmentVariables</key>"),
        QStringLiteral("  <dict>"),
        QStringLiteral("    <key>VORN_AUTOSTART</key><string>1</string>"),
        QStringLiteral("  </dict>"),
        QStringLiteral("  <key>RunAtLoad</key><true/>"),
        QStringLiteral("  <key>LimitLoadToSessionType</key><string>Aqua</string>"),
        QStringLiteral("  <key>ProcessType</key><string>Interactive</string>"),
        QStringLiteral("</dict>"),
        QStringLiteral("</plist>"),
    };
    return lines.join(u'\n') + u'\n';
}

QString LoginAgent::file() const
{
    const QString folder
        = m_folder.isEmpty() ? QDir(homeDirectory()).filePath(QStringLiteral("Library/LaunchAgents")) : m_folder;
    return QDir(folder).filePath(kFileName);
}

QString LoginAgent::executablePath() const
{
    if (!m_executable.isEmpty())
        return m_executable;
    // Symbolic links are resolved, so the agent names the real binary even when the process was
    // started through a link.
    return QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
}

bool LoginAgent::exists() const
{
    return QFileInfo::exists(file());
}

// Replaces the file as a whole: QSaveFile writes to a temporary one and commit() renames it into
// place, so a failure leaves the old content. The result of write() is not checked because
// commit() returns false after a failed write.
static void writeText(const QString& path, const QString& text)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw std::runtime_error(out.errorString().toStdString());
    out.write(text.toUtf8());
    if (!out.commit())
        throw std::runtime_error(out.errorString().toStdString());
}

QCoro::Task<bool> LoginAgent::setLaunchAtLogin(bool enabled) const
{
    const QString path = file();
    try {
        // Disabling with no file present does nothing and still counts as success. Failures in
        // either branch are thrown, so the one handler below logs them and turns them into false.
        if (enabled) {
            if (!QDir().mkpath(QFileInfo(path).absolutePath()))
                throw std::runtime_error("could not create the folder");
            writeText(path, plist(executablePath()));
        } else if (QFileInfo::exists(path)) {
            QFile agent(path);
            if (!agent.remove())
                throw std::runtime_error(agent.errorString().toStdString());
        }
    } catch (const std::exception& e) {
        AppLog::warning(QStringLiteral("Autostart"),
            QStringLiteral("macOS autostart: could not update ") + path + QStringLiteral(": ")
                + QString::fromUtf8(e.what()));
        co_return false;
    }
    co_return true;
}

QCoro::Task<> LoginAgent::toggleLaunchAtLogin(bool enabled, SettingsStore& settings) const
{
    co_await setLaunchAtLogin(enabled);
    // The result above is not used, as the disk decides: when a removal fails, the file is still
    // there and the flag goes back to true.
    settings.setLaunchAtStartup(exists());
}

void LoginAgent::syncStoredFlag(SettingsStore& settings) const
{
    const bool present = exists();
    if (present != settings.launchAtStartup())
        settings.setLaunchAtStartup(present);
}

QCoro::Task<> LoginAgent::refresh() const
{
    try {
        const QString path = file();
        QFile agent(path);
        if (!agent.exists() || !agent.open(QIODevice::ReadOnly))
            co_return;
        const QString current = QString::fromUtf8(agent.readAll());
        agent.close();
        const QString wanted = plist(executablePath());
        // The whole text is compared, not the path alone, so a changed template also brings the
        // file up to date.
        if (current != wanted)
            writeText(path, wanted);
    } catch (const std::exception&) {
        // The agent stays as it was.
    }
}

} // namespace vorn
