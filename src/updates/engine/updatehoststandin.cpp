/*
 * Answers the update channel of a FakeHost from local files and command-line tools. The
 * constructor registers handlers that read this object's members when called, and the destructor
 * clears them, so the host must outlive this object. A patch request runs through applyPatch,
 * while an installation request is recorded and signalled.
 */
#include "updates/engine/updatehoststandin.h"

#include "platform/fakehost.h"
#include "updates/engine/androidupdate.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QVariantMap>

namespace vorn {

namespace {

// Blocks the calling thread for up to 120 seconds; a tool that cannot start, crashes, times out or
// exits with a non-zero code gives false.
bool run(const QString& program, const QStringList& arguments, const QString& outputFile = {})
{
    QProcess process;
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

UpdateHostStandIn::UpdateHostStandIn(FakeHost& host, QString cacheDir, QString installedApk, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_cacheDir(std::move(cacheDir))
    , m_installedApk(std::move(installedApk))
{
    const QString channel = updateChannelName();
    // Only a null folder is answered with an invalid QVariant; an empty but non-null one still
    // goes out as a string.
    host.setAnswer(channel, QStringLiteral("cacheDir"),
        [this](const QVariant&) { return m_cacheDir.isNull() ? QVariant() : QVariant(m_cacheDir); });
    host.setAnswer(channel, QStringLiteral("installedApk"),
        [this](const QVariant&) { return m_installedApk.isEmpty() ? QVariant() : QVariant(m_installedApk); });
    host.setAnswer(channel, QStringLiteral("applyApkOta"), [this](const QVariant& arguments) {
        const QVariantMap map = arguments.toMap();
        if (!applyPatch(m_installedApk, map.value(QStringLiteral("patch")).toString(),
                map.value(QStringLiteral("output")).toString()))
            throw PlatformException(QStringLiteral("ota_failed"), QStringLiteral("the patch could not be applied"));
        return QVariant();
    });
    host.setAnswer(channel, QStringLiteral("install"), [this](const QVariant& arguments) {
        const QString path = arguments.toMap().value(QStringLiteral("path")).toString();
        m_installs.append(path);
        Q_EMIT installRequested(path);
        return QVariant();
    });
}

UpdateHostStandIn::~UpdateHostStandIn()
{
    const QString channel = updateChannelName();
    // These names must match the ones registered in the constructor, since a handler left behind
    // would use a destroyed object.
    for (const char* method : { "cacheDir", "installedApk", "applyApkOta", "install" })
        m_host.clearAnswer(channel, QString::fromLatin1(method));
}

bool UpdateHostStandIn::applyPatch(const QString& installed, const QString& patch, const QString& output)
{
    QTemporaryDir work;
    const QString delta = work.filePath(QStringLiteral("delta"));
    // The && chain keeps the order, as xdelta3 reads the delta that gzip has just unpacked. The
    // temporary folder goes away on return, and -f lets an existing output be overwritten.
    return work.isValid() && run(QStringLiteral("gzip"), { QStringLiteral("-dc"), patch }, delta)
        && run(QStringLiteral("xdelta3"),
            { QStringLiteral("-d"), QStringLiteral("-f"), QStringLiteral("-s"), installed, delta, output });
}

} // namespace vorn
