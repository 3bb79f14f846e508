#include "look/themefonts.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLookFonts, "vorn.look.fonts")

namespace vorn {

void registerThemeFonts()
{
    // The font database is process-wide; a second theme must not add the files twice.
    if (QFontDatabase::families().contains(QStringLiteral("Onest")))
        return;
    QDirIterator files(QStringLiteral(":/vorn/fonts"), { QStringLiteral("*.ttf") });
    while (files.hasNext()) {
        const QString path = files.next();
        if (QFontDatabase::addApplicationFont(path) < 0)
            qCWarning(lcLookFonts) << "cannot load font" << path;
    }
}

} // namespace vorn
