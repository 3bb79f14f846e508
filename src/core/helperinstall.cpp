/*
 * Installs the privileged helper on macOS and confirms that it runs in the version the application
 * carries. ensureHelper drives the rest: it asks the bundled core and the running helper for their
 * versions, compares the two files byte by byte, and only on a difference builds a root shell
 * script and hands it to the privileged runner or to osascript. The script embeds the launchd
 * property list, so the free functions that quote, escape and build text run before anything
 * privileged starts. Afterwards it polls the helper until the new version answers. Failures that
 * end the installation reach the caller as HelperError.
 */
#include "core/helperinstall.h"

#include "store/applog.h"
#include "platform/privilegedrunner.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <qcoroprocess.h>

namespace vorn {

namespace {

const QString kMacTag = QStringLiteral("macOS");
const QString kInstallPrompt = QStringLiteral("vorn ставит помощник для режима VPN. Пароль спросим один раз.");

// The defaults describe a run that gave no usable result; runTool returns them untouched after a
// timeout or a process error, so callers test finished before trusting the output.
struct ToolResult {
    bool finished = false;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs a tool to its end within the limit; a tool that overstays is killed.
QCoro::Task<ToolResult> runTool(Clock* clock, QString program, QStringList arguments, Millis limit)
{
    const std::unique_ptr<QProcess, LaterDeleter> process(new QProcess);
    process->setProgram(program);
    process->setArguments(arguments);
    // Both signals are connected before start(), so a program that cannot be launched is noticed
    // at once instead of using up the whole limit. Outcome 1 is a finished process, 2 a process
    // error, 0 the time limit.
    auto waiter = makeFirstOf(clock, limit);
    waiter->on(process.get(), &QProcess::finished, 1);
    waiter->on(process.get(), &QProcess::errorOccurred, 2);
    process->start();
    const int outcome = co_await waiter->wait();
    ToolResult result;
    if (outcome != 1) {
        // Disconnecting first keeps the signals caused by kill() from reaching the waiter. The
        // wait after it blocks for at most one second and lets the child be reaped before the
        // object is deleted.
        process->disconnect();
        process->kill();
        process->waitForFinished(1000);
        co_return result;
    }
    result.finished = process->exitStatus() == QProcess::NormalExit;
    result.exitCode = process->exitCode();
    result.standardOutput = process->readAllStandardOutput();
    result.standardError = process->readAllStandardError();
    co_return result;
}

QString joinPath(const QString& dir, const QString& name)
{
    return dir + QLatin1Char('/') + name;
}

// A fixed place as one shell word: as it stands when it needs no quoting.
QString shellWord(const QString& path)
{
    for (const QChar c : path) {
        // Only ASCII letters, ASCII digits and the listed signs pass bare. A path with a space, a
        // quote or a Cyrillic letter goes through shellQuote as a whole.
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && !QStringLiteral("/._-+:").contains(c))
            return shellQuote(path);
    }
    return path;
}

} // namespace

// Inside single quotes the shell treats everything literally except the single quote itself, so
// each one closes the string, adds an escaped quote and opens the string again: it's becomes
// 'it'\''s'.
QString shellQuote(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString escapeAppleScriptString(const QString& text)
{
    QString escaped = text;
    // Backslashes go first. In the other order the backslash added before a double quote would
    // itself be doubled, and the quote would end the AppleScript string early.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return escaped;
}

// Paths are escaped because they land in XML text, where a plain ampersand or angle bracket would
// make the list unreadable. The uid becomes a separate program argument, and RunAtLoad with
// KeepAlive makes launchd start the helper on loading and again whenever it exits.
QString helperLaunchdPlist(const DesktopPaths& paths, int uid)
{
    const QStringList lines = {
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
        QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"),
        QStringLiteral("<plist version=\"1.0\">"),
        QStringLiteral("<dict>"),
        QStringLiteral("  <key>Label</key>"),
        QStringLiteral("  <string>%1</string>").arg(QLatin1String(kHelperLabel)),
        QStringLiteral("  <key>ProgramArguments</key>"),
        QStringLiteral("  <array>"),
        QStringLiteral("    <string>%1</string>").arg(paths.installedHelper.toHtmlEscaped()),
        QStringLiteral("    <string>__helper</string>"),
        QStringLiteral("    <string>--uid</string>"),
        QStringLiteral("    <string>%1</string>").arg(uid),
        QStringLiteral("  </array>"),
        QStringLiteral("  <key>RunAtLoad</key>"),
        QStringLiteral("  <true/>"),
        QStringLiteral("  <key>KeepAlive</key>"),
        QStringLiteral("  <true/>"),
        QStringLiteral("  <key>StandardErrorPath</key>"),
        QStringLiteral("  <string>%1</string>").arg(paths.helperErrorLog.toHtmlEscaped()),
        QStringLiteral("</dict>"),
        QStringLiteral("</plist>"),
    };
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString helperInstallScript(const DesktopPaths& paths, int uid)
{
    const QString helper = shellWord(paths.installedHelper);
    // Sections 0 to -2 drop the last path component: /a/b/c gives /a/b.
    const QString helperDir = shellWord(paths.installedHelper.section(QLatin1Char('/'), 0, -2));
    const QString plist = shellWord(paths.launchdPlist);
    const QString plistNew = shellWord(paths.launchdPlist + QStringLiteral(".new"));
    const QString launchctl = shellWord(paths.launchctl);
    const QString label = QLatin1String(kHelperLabel);
    const QString resources = paths.resourcesDir;
    // Base64 has no quotes, spaces or line breaks, so the whole list travels as one echo argument
    // through both the shell and the AppleScript quoting.
    const QByteArray plistBase64 = helperLaunchdPlist(paths, uid).toUtf8().toBase64();

    // With set -e the first failing command ends the script with an error. Steps that may fail
    // harmlessly, such as clearing extended attributes, end in "|| true" to be exempt.
    QStringList lines = {
        QStringLiteral("set -e"),
        QStringLiteral("install -d -m 755 -o root -g wheel ") + helperDir,
        QStringLiteral("install -m 755 -o root -g wheel ") + shellQuote(joinPath(resources, QStringLiteral("vorn")))
            + QLatin1Char(' ') + helper,
        QStringLiteral("/usr/bin/xattr -c ") + helper + QStringLiteral(" 2>/dev/null || true"),
        QStringLiteral("install -d -m 755 -o root -g wheel ") + shellQuote(paths.geoDir),
    };
    // The geo files are optional: one missing from the resources is skipped and does not fail the
    // installation.
    for (const QString file : { QStringLiteral("geoip.dat"), QStringLiteral("geosite.dat") }) {
        const QString source = shellQuote(joinPath(resources, file));
        lines << QStringLiteral("if [ -f ") + source + QStringLiteral(" ]; then install -m 644 -o root -g wheel ")
                + source + QLatin1Char(' ') + shellQuote(joinPath(paths.geoDir, file)) + QStringLiteral("; fi");
    }
    // The list is written beside its final place, given its owner and mode, and only then renamed
    // over the old one, so the final path does not hold a half-written file. Bootout may fail
    // because no helper is loaded yet; bootstrap may not, and its failure is the script's.
    lines << QStringLiteral("echo ") + QString::fromLatin1(plistBase64) + QStringLiteral(" | /usr/bin/base64 -D > ")
            + plistNew
          << QStringLiteral("chown root:wheel ") + plistNew << QStringLiteral("chmod 644 ") + plistNew
          << QStringLiteral("mv -f ") + plistNew + QLatin1Char(' ') + plist
          << launchctl + QStringLiteral(" bootout system/") + label + QStringLiteral(" 2>/dev/null || true")
          << launchctl + QStringLiteral(" bootstrap system ") + plist;
    return lines.join(QLatin1Char('\n'));
}

QString readHelperCoreLog(const DesktopPaths& paths)
{
    QFile file(paths.helperCoreLog);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Clock and runner are kept as plain pointers, and copies of the installer share them, so both
// must outlive every call still in progress.
HelperInstaller::HelperInstaller(DesktopPaths paths, Clock* clock, PrivilegedRunner* runner)
    : m_paths(std::move(paths))
    , m_clock(clock)
    , m_runner(runner)
{
}

QCoro::Task<> HelperInstaller::ensureHelper() const
{
    // The copy lives in the coroutine's frame, so the installer that was called may be destroyed
    // while this waits.
    const HelperInstaller self = *this;
    const HelperClient helper(self.m_paths, self.m_clock);

    const std::optional<QString> bundled = co_await self.resourceCoreVersion();
    if (!bundled)
        throw HelperError(QStringLiteral("в приложении нет ядра: ") + self.m_paths.resourceCorePath());

    const std::optional<QString> running = co_await helper.helperVersion();
    // bundled holds a value here, so a helper that gave no version never compares equal. An equal
    // version is not enough: a rebuilt core can carry the same number, hence the comparison of the
    // files.
    if (running == bundled) {
        const bool sameFile = co_await self.installedHelperMatches();
        if (sameFile)
            co_return;
    }

    AppLog::info(kMacTag,
        QStringLiteral("macOS helper: running=") + running.value_or(QStringLiteral("none"))
            + QStringLiteral(" bundled=") + *bundled + QStringLiteral(", installing"));
    co_await self.installHelper();

    // Thirty polls with 300 ms pauses give about 9 seconds of sleep, plus the time the requests
    // take. An old helper that still answers with its own version does not end the loop.
    for (int poll = 0; poll < kStartPolls; ++poll) {
        const std::optional<QString> version = co_await helper.helperVersion();
        if (version == bundled)
            co_return;
        co_await self.m_clock->sleep(kStartPollDelay);
    }
    throw HelperError(QStringLiteral("помощник vorn не запустился после установки"));
}

QCoro::Task<std::optional<QString>> HelperInstaller::resourceCoreVersion() const
{
    const HelperInstaller self = *this;
    const QStringList arguments { QStringLiteral("version") };
    const ToolResult result = co_await runTool(self.m_clock, self.m_paths.resourceCorePath(), arguments, kToolLimit);
    if (!result.finished)
        co_return std::nullopt;
    // Trimming comes before the prefix test, so a bare "vorn " without a number loses its space
    // and is rejected. From "vorn 1.2" the five-character prefix is cut and "1.2" remains.
    const QString out = QString::fromUtf8(result.standardOutput).trimmed();
    if (!out.startsWith(QStringLiteral("vorn ")))
        co_return std::nullopt;
    co_return out.mid(5).trimmed();
}

QCoro::Task<bool> HelperInstaller::installedHelperMatches() const
{
    QFile installed(m_paths.installedHelper);
    QFile bundled(m_paths.resourceCorePath());
    // A file that cannot be opened counts as different, which leads ensureHelper to install again.
    if (!installed.open(QIODevice::ReadOnly) || !bundled.open(QIODevice::ReadOnly))
        co_return false;
    if (installed.size() != bundled.size())
        co_return false;
    constexpr qint64 kChunk = 1 << 16;
    // Reading 65536 bytes at a time keeps the whole executables out of memory. An empty read
    // before the end means a read error; treating it as a mismatch also keeps the loop from
    // running forever.
    while (!installed.atEnd()) {
        const QByteArray a = installed.read(kChunk);
        const QByteArray b = bundled.read(kChunk);
        if (a.isEmpty() || a != b)
            co_return false;
    }
    co_return bundled.atEnd();
}

QCoro::Task<> HelperInstaller::installHelper() const
{
    const HelperInstaller self = *this;
    const int uid = co_await self.currentUserId();
    const QString script = helperInstallScript(self.m_paths, uid);
    // Without a runner the same script goes through the system's password prompt. The plan gives a
    // runner the script's main paths and the uid as separate values.
    if (!self.m_runner) {
        co_await self.runPrivilegedScript(script);
        co_return;
    }
    HelperInstallPlan plan;
    plan.sourceExecutable = self.m_paths.resourceCorePath();
    plan.resourcesDir = self.m_paths.resourcesDir;
    plan.installedHelper = self.m_paths.installedHelper;
    plan.geoDir = self.m_paths.geoDir;
    plan.socketPath = self.m_paths.helperSocket;
    plan.coreLog = self.m_paths.helperCoreLog;
    plan.errorLog = self.m_paths.helperErrorLog;
    plan.uid = uid;
    // A HelperError already carries a message for the user and passes unchanged; other standard
    // exceptions are wrapped so that callers handle one type.
    try {
        co_await self.m_runner->installHelper(script, plan);
    } catch (const HelperError&) {
        throw;
    } catch (const std::exception& e) {
        throw HelperError(QStringLiteral("не удалось поставить помощник vorn: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<int> HelperInstaller::currentUserId() const
{
    const HelperInstaller self = *this;
    const QStringList arguments { QStringLiteral("-u") };
    const ToolResult result = co_await runTool(self.m_clock, self.m_paths.idTool, arguments, kToolLimit);
    bool ok = false;
    // The tool prints a line such as "501" with a line break, which trimming removes. Empty output
    // after a failed run does not parse either, so ok turns false.
    const int uid = QString::fromUtf8(result.standardOutput).trimmed().toInt(&ok);
    if (!result.finished || !ok)
        throw HelperError(QStringLiteral("не удалось узнать uid"));
    co_return uid;
}

QCoro::Task<> HelperInstaller::runPrivilegedScript(QString script) const
{
    const HelperInstaller self = *this;
    // The script already has its shell quoting; the AppleScript escaping is a second layer over
    // the entire text, undone by osascript before the shell sees it.
    const QString appleScript = QStringLiteral("do shell script \"") + escapeAppleScriptString(script)
        + QStringLiteral("\" with prompt \"") + escapeAppleScriptString(kInstallPrompt)
        + QStringLiteral("\" with administrator privileges");
    // The prompt waits for a person: no time limit of ours.
    const std::unique_ptr<QProcess, LaterDeleter> process(new QProcess);
    const QStringList arguments { QStringLiteral("-e"), appleScript };
    process->start(self.m_paths.osascript, arguments);
    co_await qCoro(process.get()).waitForFinished(-1);
    // A process that never started still reports a normal exit with code 0, so the FailedToStart
    // test is what tells it from success.
    if (process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0
        && process->error() != QProcess::FailedToStart)
        co_return;
    QString error = QString::fromUtf8(process->readAllStandardError()).trimmed();
    // AppleScript reports error -128 when the user cancels, which gets its own message instead of
    // a failure text.
    if (error.contains(QStringLiteral("-128")))
        throw HelperError(QStringLiteral("установка помощника отменена"));
    if (error.isEmpty() && process->error() == QProcess::FailedToStart)
        error = process->errorString();
    throw HelperError(QStringLiteral("не удалось поставить помощник vorn: ") + error);
}

} // namespace vorn
