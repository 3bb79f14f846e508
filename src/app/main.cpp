#include "core/applog.h"
#include "core/settingsstore.h"
#include "platform/clock.h"
#include "platform/keyvaluestore.h"
#include "platform/qmlengine.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <qcorotask.h>

using namespace vorn;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vorn"));
    QApplication::setOrganizationName(QStringLiteral("vorn"));
    QApplication::setQuitOnLastWindowClosed(true);

    SystemClock clock;
    AppLog journal(&clock, AppLog::defaultFilePath());
    QCoro::waitFor(journal.ready());

    KeyValueStore store(KeyValueStore::defaultFilePath());
    if (!store.lastOpenProblem().isEmpty())
        AppLog::warning(QStringLiteral("App"), store.lastOpenProblem());
    SettingsStore settings(&store, &clock);
    AppLog::info(QStringLiteral("App"), QStringLiteral("start ") + QApplication::applicationVersion());

    QQmlApplicationEngine engine;
    prepareQmlEngine(engine);
    engine.loadData(R"(
        import QtQuick
        import QtQuick.Window
        Window { width: 820; height: 560; minimumWidth: 820; minimumHeight: 560; visible: true; title: "vorn" }
    )");
    if (engine.rootObjects().isEmpty())
        return 1;
    const int code = QApplication::exec();
    journal.flush();
    store.flush();
    return code;
}
