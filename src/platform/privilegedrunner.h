#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

#include <qcorotask.h>

#include <memory>
#include <vector>

namespace vorn {

// What an installation of the privileged helper puts where.
struct HelperInstallPlan {
    QString sourceExecutable; // the core in the application's resources
    QString resourcesDir; // holds the geo files to copy
    QString installedHelper;
    QString geoDir;
    QString socketPath;
    QString coreLog;
    QString errorLog;
    int uid = 0;
};

// Runs the helper's installation with administrator rights. The macOS form
// hands the shell script to the system's password prompt; other systems do
// the same work in their own way.
class PrivilegedRunner : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Fails with a std::exception whose text says what went wrong.
    virtual QCoro::Task<> installHelper(QString script, HelperInstallPlan plan) = 0;
};

// Stands in for launchd on Linux: copies the helper into its place and keeps
// it running as this user's child, listening on the plan's socket. The
// helper ends with this object.
class LocalPrivilegedRunner final : public PrivilegedRunner {
    Q_OBJECT
public:
    using PrivilegedRunner::PrivilegedRunner;
    ~LocalPrivilegedRunner() override;

    QCoro::Task<> installHelper(QString script, HelperInstallPlan plan) override;

    // The helper process started by the last installation, or none.
    QProcess* helperProcess() const { return m_helper.get(); }

private:
    void stopHelper();

    std::unique_ptr<QProcess> m_helper;
};

} // namespace vorn
