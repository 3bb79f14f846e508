#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace vorn {

class FakeHost;

// The Android host's side of vorn/update for the phone code path on Linux:
// the cache folder and the installed package are files of its own, a patch
// is applied with the xdelta3 tool (after gzip), and an installation is only
// recorded, since nothing can be installed here.
class UpdateHostStandIn : public QObject {
    Q_OBJECT
public:
    UpdateHostStandIn(FakeHost& host, QString cacheDir, QString installedApk, QObject* parent = nullptr);
    ~UpdateHostStandIn() override;

    QString cacheDir() const { return m_cacheDir; }
    void setCacheDir(QString dir) { m_cacheDir = std::move(dir); }
    QString installedApk() const { return m_installedApk; }
    // The packages handed to the installer, in order.
    QStringList installs() const { return m_installs; }
    // Rebuilds output from the installed package and a gzip-compressed
    // xdelta3 patch; false when a tool failed.
    static bool applyPatch(const QString& installed, const QString& patch, const QString& output);

Q_SIGNALS:
    void installRequested(const QString& path);

private:
    FakeHost& m_host;
    QString m_cacheDir;
    QString m_installedApk;
    QStringList m_installs;
};

} // namespace vorn
