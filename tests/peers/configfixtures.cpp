/*
 * Reads a JSON data file whole and parses it; a failure to open or parse ends the process through
 * qFatal, so callers receive only a parsed document.
 */
#include "peers/configfixtures.h"

#include "peers/testdirs.h"

#include <QFile>

namespace vorn::test {

nlohmann::ordered_json jsonFixture(const QString& relativePath)
{
    QFile file(dataFile(relativePath));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(relativePath));
    try {
        return nlohmann::ordered_json::parse(file.readAll().toStdString());
    } catch (const nlohmann::ordered_json::exception& error) {
        qFatal("broken fixture %s: %s", qPrintable(relativePath), error.what());
    }
}

} // namespace vorn::test
