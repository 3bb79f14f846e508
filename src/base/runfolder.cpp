#include "base/runfolder.h"

#include "store/applog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <csignal>

namespace vorn {

namespace {

const QString kTag = QStringLiteral("App");
constexpr Millis kLeftoverPoll = 50ms;

// A session folder of the core manager or the phone's core run.
bool isSessionFolder(const QFileInfo& folder)
{
    const QString name = folder.fileName();
    return name.startsWith(QStringLiteral("vorn_session_")) || name.startsWith(QStringLiteral("vorn-phone-"));
}

QCoro::Task<bool> waitUntilGone(const ProcessRecord& record, Clock* clock, Millis limit)
{
    for (Millis waited { 0 }; waited < limit; waited += kLeftoverPoll) {
        if (!recordedProcessRuns(record))
            co_return true;
        co_await clock->sleep(kLeftoverPoll);
    }
    co_return !recordedProcessRuns(record);
}

} // namespace

QString runFolderPath()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/run");
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

void writeProcessRecord(const QString& file, const ProcessRecord& record)
{
    if (file.isEmpty())
        return;
    nlohmann::ordered_json doc { { "pid", record.pid }, { "executable", record.executable.toStdString() },
        { "argument", record.argument.toStdString() } };
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray::fromStdString(doc.dump())) < 0 || !out.commit())
        AppLog::warning(kTag, QStringLiteral("could not record the core process: ") + out.errorString());
}

std::optional<ProcessRecord> readProcessRecord(const QString& file)
{
    QFile in(file);
    if (file.isEmpty() || !in.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        const auto doc = nlohmann::ordered_json::parse(in.readAll().toStdString());
        ProcessRecord record { doc.at("pid").get<qint64>(),
            QString::fromStdString(doc.at("executable").get<std::string>()),
            QString::fromStdString(doc.at("argument").get<std::string>()) };
        if (record.pid <= 1 || record.executable.isEmpty() || record.argument.isEmpty())
            return std::nullopt;
        return record;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void forgetProcessRecord(const QString& file, qint64 pid)
{
    const auto record = readProcessRecord(file);
    if (!file.isEmpty() && (!record || record->pid == pid))
        QFile::remove(file);
}

bool recordedProcessRuns(const ProcessRecord& record)
{
#ifdef Q_OS_LINUX
    const QString proc = QStringLiteral("/proc/%1").arg(record.pid);
    QString executable = QFileInfo(proc + QStringLiteral("/exe")).symLinkTarget();
    // A core whose file a rebuild replaced is still the same run.
    executable.remove(QStringLiteral(" (deleted)"));
    if (executable.isEmpty() || executable != record.executable)
        return false;
    QFile cmdline(proc + QStringLiteral("/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> arguments = cmdline.readAll().split('\0');
    return arguments.contains(record.argument.toUtf8());
#else
    // Without a way to check the executable, nothing is taken for a leftover.
    Q_UNUSED(record);
    return false;
#endif
}

QCoro::Task<> stopLeftoverProcess(QString file, Clock* clock)
{
    const auto record = readProcessRecord(file);
    if (!record) {
        if (!file.isEmpty())
            QFile::remove(file);
        co_return;
    }
    if (recordedProcessRuns(*record)) {
        AppLog::warning(kTag, QStringLiteral("stopping the core an earlier run left (pid %1)").arg(record->pid));
        ::kill(pid_t(record->pid), SIGTERM);
        if (!co_await waitUntilGone(*record, clock, kLeftoverGrace) && recordedProcessRuns(*record)) {
            ::kill(pid_t(record->pid), SIGKILL);
            co_await waitUntilGone(*record, clock, kLeftoverGrace);
        }
    }
    // It held the location's credentials and the API secret.
    const QFileInfo session(QFileInfo(record->argument).dir().absolutePath());
    if (isSessionFolder(session))
        QDir(session.absoluteFilePath()).removeRecursively();
    forgetProcessRecord(file, record->pid);
}

} // namespace vorn
