#include "base/desktoppaths.h"

#include <QCoreApplication>
#include <QDir>

namespace vorn {

QString bundleResourcesDir()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources"));
}

QString DesktopPaths::resourceCorePath() const
{
    return resourcesDir + QStringLiteral("/vorn");
}

} // namespace vorn
