/*
 * Downloads a disk image, verifies its digest, and replaces the running app bundle with the one
 * inside. The new bundle is first copied next to the old one; a detached shell script then waits
 * for this process to end, swaps the two and starts the app again. When the swap cannot be
 * prepared, the image is opened with the system's tool instead and the app keeps running.
 * stageMacUpdate returns true only on the path that asks the process to exit.
 */
#include "updates/engine/macinstall.h"

#include "platform/clock.h"
#include "service/formaterror.h"
#include "service/httpclient.h"
#include "service/serviceaccess.h"
#include "store/applog.h"
#include "store/settingsstore.h"
#include "updates/engine/releasefeed.h"
#include "updates/engine/updatelog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>

#include <qcoroprocess.h>
#include <qcorotimer.h>

#include <unistd.h>

namespace vorn {

namespace {

constexpr auto kToolTimeout = std::chrono::minutes(10);

struct ToolResult {
    // Stays -1 when the tool did not start, crashed or ran out of time, so callers need only test
    // for zero.
    int exitCode = -1;
    QString errorOutput;
};

QCoro::Task<ToolResult> runTool(QString program, QStringList arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    ToolResult result;
    if (!co_await qCoro(process).start()) {
        result.errorOutput = process.errorString();
        co_return result;
    }
    co_await qCoro(process).waitForFinished(kToolTimeout);
    // The state tells whether the wait ended by timeout. The process is then killed and given up
    // to a second to end, as a QProcess should not be destroyed while its program runs.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
        result.errorOutput = QStringLiteral("timed out");
        co_return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.errorOutput = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    co_return result;
}

void defaultExit()
{
    // The process ends right after this: keep what the journal and the
    // settings still hold in memory.
    if (AppLog* journal = AppLog::current())
        journal->flush();
    QCoreApplication::exit(0);
}

// Returns false so that stageMacUpdate can end each fallback with a single statement.
QCoro::Task<bool> openInstead(const MacUpdateTools& tools, QString dmgPath)
{
    co_await openWithSystem(tools, dmgPath);
    co_return false;
}

} // namespace

// Waits until the old process is gone, since its bundle is about to be moved. The old bundle is
// kept as ".old" until the new one is in place, and is moved back if the target is missing after a
// failure. The last line opens whatever is at the target, so the app comes back after a failed
// swap too.
QString swapScript()
{
    return QStringLiteral(R"sh(old_pid="$1"; staged="$2"; target="$3"; xattr_tool="$4"; open_tool="$5"
while kill -0 "$old_pid" 2>/dev/null; do sleep 0.2; done
rm -rf "$target.old"
if mv "$target" "$target.old" && mv "$staged" "$target" && rm -rf "$target.old"; then
  :
else
  if [ ! -d "$target" ]; then mv "$target.old" "$target"; fi
  rm -rf "$staged"
fi
"$xattr_tool" -dr com.apple.quarantine "$target" 2>/dev/null
"$open_tool" "$target"
)sh");
}

std::optional<QString> runningAppBundlePath()
{
    // With symbolic links resolved, /Applications/vorn.app/Contents/MacOS/vorn gives the MacOS
    // folder, and two steps up give /Applications/vorn.app. A binary run outside a bundle fails
    // the suffix test.
    QDir dir(QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath());
    // The executable lies in Contents/MacOS of the bundle.
    if (!dir.cdUp() || !dir.cdUp())
        return std::nullopt;
    const QString path = dir.absolutePath();
    if (!path.endsWith(QStringLiteral(".app")))
        return std::nullopt;
    return path;
}

bool canReplaceAppBundle(const QString& path)
{
    // macOS may run a quarantined app from a translocated read-only path, and /Volumes/ holds
    // mounted images; neither is the place where the app is installed.
    if (path.contains(QStringLiteral("/AppTranslocation/")) || path.startsWith(QStringLiteral("/Volumes/")))
        return false;
    const QString parent = QFileInfo(path).absolutePath();
    // Renaming a bundle needs write access to its parent folder, so that is where the test file is
    // created. NewOnly keeps an existing file from being overwritten.
    const QString probe
        = QDir(parent).filePath(QStringLiteral(".vorn-write-test-%1").arg(QCoreApplication::applicationPid()));
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    file.close();
    return QFile::remove(probe);
}

QCoro::Task<> openWithSystem(const MacUpdateTools& tools, QString path)
{
    const QStringList arguments { path };
    co_await runTool(tools.open, arguments);
}

QCoro::Task<bool> stageMacUpdate(UpdateOptions options, StopCallback stop, QString dmgPath)
{
    const MacUpdateTools tools = options.tools;
    const std::optional<QString> bundle = options.appBundlePath ? options.appBundlePath : runningAppBundlePath();
    if (!bundle || !canReplaceAppBundle(*bundle)) {
        AppLog::info(updateTag(),
            QStringLiteral("macOS update: %1 is not replaceable, opening the DMG").arg(bundle.value_or(QString())));
        co_return co_await openInstead(tools, dmgPath);
    }

    QTemporaryDir mount(QDir(QDir::tempPath()).filePath(QStringLiteral("vorn_dmg_XXXXXX")));
    mount.setAutoRemove(false); // an empty mount folder is left, as after a detach
    // Placed in the bundle's own folder so that the script's moves are renames within one folder,
    // not copies between volumes.
    const QString staged = QDir(QFileInfo(*bundle).absolutePath())
                               .filePath(QStringLiteral(".vorn-update-%1.app").arg(QCoreApplication::applicationPid()));
    QString failure;
    if (!mount.isValid()) {
        failure = QStringLiteral("no mount folder");
    } else {
        const QStringList attachArguments { QStringLiteral("attach"), QStringLiteral("-nobrowse"),
            QStringLiteral("-readonly"), QStringLiteral("-noautoopen"), QStringLiteral("-mountpoint"), mount.path(),
            dmgPath };
        const ToolResult attach = co_await runTool(tools.hdiutil, attachArguments);
        if (attach.exitCode != 0) {
            failure = QStringLiteral("hdiutil attach: ") + attach.errorOutput;
        } else {
            const QString source = QDir(mount.path()).filePath(QStringLiteral("vorn.app"));
            if (!QFileInfo::exists(QDir(source).filePath(QStringLiteral("Contents/MacOS/vorn")))) {
                failure = QStringLiteral("no vorn.app inside the DMG");
            } else {
                // ditto merges into an existing folder, so leftovers under this name would end up
                // in the new bundle.
                QDir(staged).removeRecursively();
                const QStringList copyArguments { source, staged };
                const ToolResult copy = co_await runTool(tools.ditto, copyArguments);
                if (copy.exitCode != 0)
                    failure = QStringLiteral("ditto: ") + copy.errorOutput;
            }
            // Runs after every successful attach, whether or not the copy worked. Its result is
            // ignored because the staged copy no longer depends on the image.
            const QStringList detachArguments { QStringLiteral("detach"), mount.path(), QStringLiteral("-force") };
            co_await runTool(tools.hdiutil, detachArguments);
        }
    }
    if (!failure.isEmpty()) {
        AppLog::warning(updateTag(), QStringLiteral("macOS update could not be staged, opening the DMG: ") + failure);
        // A partly copied bundle may exist at this point and would otherwise remain beside the
        // app.
        QDir(staged).removeRecursively();
        co_return co_await openInstead(tools, dmgPath);
    }

    const qint64 pid = options.processId ? options.processId() : QCoreApplication::applicationPid();
    // The argument after the script becomes $0, so the process id is $1 and the rest follow in the
    // order the script reads them. It is started before the shutdown below because it waits for
    // that process id itself.
    const bool started = QProcess::startDetached(tools.shell,
        { QStringLiteral("-c"), swapScript(), QStringLiteral("vorn-update"), QString::number(pid), staged, *bundle,
            tools.xattr, tools.open });
    if (!started) {
        AppLog::warning(updateTag(),
            QStringLiteral("macOS update could not be staged, opening the DMG: ")
                + QStringLiteral("the swap script did not start"));
        QDir(staged).removeRecursively();
        co_return co_await openInstead(tools, dmgPath);
    }
    if (stop)
        co_await stop();
    co_await QCoro::sleepFor(options.exitDelay);
    if (options.exitProcess)
        options.exitProcess();
    else
        defaultExit();
    co_return true;
}

QCoro::Task<> installMacUpdate(
    UpdateServices services, AppUpdate update, QString dir, ProgressCallback progress, StopCallback stop)
{
    ServiceAccess& access = *services.access;
    // As on Android, no checksum entry means no download.
    const std::optional<QString> expected = co_await fetchExpectedSha256(access, update.assetName);
    if (!expected)
        throw MessageError(QStringLiteral("не удалось проверить обновление"));

    // The name comes from the feed; the file goes to a fixed name in a folder
    // of its own, so no part of the tag reaches the path.
    QTemporaryDir folder(QDir(dir).filePath(QStringLiteral("vorn-update-XXXXXX")));
    if (!folder.isValid())
        throw MessageError(QStringLiteral("нет папки для загрузки"));
    // The image has to outlive this function, since the fallback only hands its path to the system
    // to open.
    folder.setAutoRemove(false);
    const QString file = folder.filePath(QStringLiteral("vorn-update.dmg"));

    DownloadContext context { &access.clock(), access.transport() };
    co_await downloadUpdateFile(
        access.endpoints(), context, QUrl(update.downloadUrl), update.size, file, progress, kDiskImageMaxBytes);
    // With automatic removal off, a bad image and its folder are deleted by hand. The file goes
    // first because rmdir removes only an empty folder.
    if (sha256OfFile(file) != expected->toLower()) {
        QFile::remove(file);
        QDir().rmdir(folder.path());
        throw MessageError(QStringLiteral("файл обновления повреждён"));
    }
    co_await stageMacUpdate(services.options, std::move(stop), file);
}

} // namespace vorn
