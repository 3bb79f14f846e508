// The stand-in proxy core: `version`, `__run-core-file FILE` and `__helper`.
#include "standins/core/coreservice.h"
#include "standins/core/helperdaemon.h"

#include <QCoreApplication>

#include <cstdio>

// Picks the mode by the first argument. value(0) is empty when there is none, so a bare call
// prints the usage and returns 2. The first two verbs need an exact argument count, while
// runHelper checks its own options.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const QString verb = arguments.value(0);
    if (verb == QLatin1String("version") && arguments.size() == 1) {
        std::printf("vorn %s\n", VORN_CORE_VERSION);
        return 0;
    }
    if (verb == QLatin1String("__run-core-file") && arguments.size() == 2)
        return vorn::standin::runCoreFile(arguments[1]);
    if (verb == QLatin1String("__helper"))
        return vorn::standin::runHelper(arguments.mid(1));
    std::fprintf(stderr,
        "usage: vorn version | vorn __run-core-file FILE | vorn __helper --uid N "
        "[--socket PATH] [--core-log PATH] [--geo-dir DIR]\n");
    return 2;
}
