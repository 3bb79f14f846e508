#include "look/themefonts.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QResource>
#include <QSet>

Q_LOGGING_CATEGORY(lcLookFonts, "vorn.look.fonts")

namespace vorn {

const QString& ensureFontFamily(const QString& family)
{
    // The font database is process-wide; a family's files are added once.
    static QSet<QString> asked;
    if (family.isEmpty() || asked.contains(family))
        return family;
    asked.insert(family);
    // Files are named after the family without blanks: "Onest_500Medium.ttf".
    const QString prefix = QString(family).remove(u' ') + u'_';
    QDirIterator files(QStringLiteral(":/vorn/fonts"), { prefix + QStringLiteral("*.ttf") });
    while (files.hasNext()) {
        const QString path = files.next();
        const QResource resource(path);
        // Stored uncompressed: the database reads the bytes where they lie.
        const QByteArray data = resource.compressionAlgorithm() == QResource::NoCompression
            ? QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size())
            : resource.uncompressedData();
        if (QFontDatabase::addApplicationFontFromData(data) < 0)
            qCWarning(lcLookFonts) << "cannot load font" << path;
    }
    return family;
}

} // namespace vorn
