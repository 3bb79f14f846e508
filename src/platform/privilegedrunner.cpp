#include "platform/privilegedrunner.h"

#include "platform/childprocess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace vorn {

namespace {

void copyReplacing(const QString& from, const QString& to, QFileDevice::Permissions permissions)
{
    if (!QDir().mkpath(QFileInfo(to).absolutePath()))
        throw std::runtime_error(("cannot create the folder of " + to).toStdString());
    // Written beside and renamed, so the old copy is never half replaced.
    const QString fresh = to + QStringLiteral(".new");
    // QFile::copy() and rename() refuse an existing target, so a leftover from an interrupted run
    // and, further down, the old copy must go first.
    QFile::remove(fresh);
    if (!QFile::copy(from, fresh))
        throw std::runtime_error(("cannot copy " + from + " to " + to).toStdString());
    QFile::setPermissions(fresh, permissions);
    QFile::remove(to);
    if (!QFile::rename(fresh, to))
        throw std::runtime_error(("cannot replace " + to).toStdString());
}

} // namespace

LocalPrivilegedRunner::~LocalPrivilegedRunner()
{
    stopHelper();
}

void LocalPrivilegedRunner::stopHelper()
{
    if (!m_helper)
        return;
    // Cuts the signals first, so listeners get no finished signal for a deliberate stop.
    m_helper->disconnect();
    if (m_helper->state() != QProcess::NotRunning) {
        m_helper->terminate();
        // Allows 3 s for a voluntary exit and 3 s more after kill(), so this can block for about 6
        // s.
        if (!m_helper->waitForFinished(3000)) {
            m_helper->kill();
            m_helper->waitForFinished(3000);
        }
    }
    m_helper.reset();
}

QCoro::Task<> LocalPrivilegedRunner::installHelper(QString script, HelperInstallPlan plan)
{
    Q_UNUSED(script); // the macOS shell steps, done here one by one
    const auto exe = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    const auto data
        = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

    copyReplacing(plan.sourceExecutable, plan.installedHelper, exe);
    if (!QDir().mkpath(plan.geoDir))
        throw std::runtime_error(("cannot create " + plan.geoDir).toStdString());
    for (const QString name : { QStringLiteral("geoip.dat"), QStringLiteral("geosite.dat") }) {
        const QString source = plan.resourcesDir + QLatin1Char('/') + name;
        if (QFileInfo::exists(source))
            copyReplacing(source, plan.geoDir + QLatin1Char('/') + name, data);
    }

    // bootout, then bootstrap
    stopHelper();
    QFile::remove(plan.socketPath);
    QDir().mkpath(QFileInfo(plan.socketPath).absolutePath());
    QDir().mkpath(QFileInfo(plan.coreLog).absolutePath());
    if (!plan.errorLog.isEmpty()) {
        QDir().mkpath(QFileInfo(plan.errorLog).absolutePath());
    }

    auto helper = std::make_unique<QProcess>();
    helper->setProgram(plan.installedHelper);
    helper->setArguments(
        { QStringLiteral("__helper"), QStringLiteral("--uid"), QString::number(plan.uid), QStringLiteral("--socket"),
            plan.socketPath, QStringLiteral("--core-log"), plan.coreLog, QStringLiteral("--geo-dir"), plan.geoDir });
    useOwnProcessGroup(*helper);
    helper->setStandardOutputFile(QProcess::nullDevice());
    if (!plan.errorLog.isEmpty())
        helper->setStandardErrorFile(plan.errorLog, QIODevice::Append);
    helper->start();
    if (!helper->waitForStarted(5000))
        throw std::runtime_error(("cannot start " + plan.installedHelper + ": " + helper->errorString()).toStdString());
    m_helper = std::move(helper);
    co_return;
}

} // namespace vorn
