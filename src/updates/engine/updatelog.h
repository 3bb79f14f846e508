#pragma once

#include <QLoggingCategory>
#include <QString>

namespace vorn {

Q_DECLARE_LOGGING_CATEGORY(lcUpdates)

// The journal tag of every update line.
inline QString updateTag()
{
    return QStringLiteral("Update");
}

} // namespace vorn
