/*
 * Resolves fixture paths against the folder in the VORN_TEST_DATA environment variable, or a
 * compiled-in default.
 */
#include "peers/testdirs.h"

#include <QtGlobal>

namespace vorn::test {

QString dataDir() { return qEnvironmentVariable("VORN_TEST_DATA", QStringLiteral(VORN_TEST_DATA_DEFAULT)); }

QString dataFile(const QString& name) { return dataDir() + u'/' + name; }

} // namespace vorn::test
