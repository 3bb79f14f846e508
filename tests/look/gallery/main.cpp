/*
 * Shows the gallery page of the look components in a light or dark theme, either as a normal
 * window or to save one picture and quit. The options are read first, then the engine gets its
 * theme and the list of flag codes, and only then is the page loaded, so it is built with both in
 * place.
 */
#include "look/theme.h"
#include "platform/qmlengine.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("Dark theme."));
    const QCommandLineOption shot(
        QStringLiteral("shot"), QStringLiteral("Save the page to a PNG and quit."), QStringLiteral("file"));
    parser.addOptions({ dark, shot });
    parser.process(app);

    QQmlApplicationEngine engine;
    vorn::prepareQmlEngine(engine);
    vorn::Theme::of(engine)->setThemeMode(parser.isSet(dark) ? vorn::ThemeMode::dark : vorn::ThemeMode::light);

    QStringList codes;
    // Flag codes come from the resource files themselves: the first two characters of each name
    // are kept, so "de.svg" gives "de".
    for (const QString& file : QDir(QStringLiteral(":/vorn/flags")).entryList({ QStringLiteral("*.svg") }))
        codes.append(file.left(2));
    engine.setInitialProperties({ { QStringLiteral("flagCodes"), codes } });
    engine.load(QUrl(QStringLiteral("qrc:/gallery/Gallery.qml")));
    // A page that fails to load leaves no root object. Leaving here avoids an event loop without a
    // window and keeps the later constFirst() from reading an empty list.
    if (engine.rootObjects().isEmpty())
        return 1;

    if (parser.isSet(shot)) {
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        // The timer fires after exec() has started, giving the page 1.5 s to load and draw before
        // it is grabbed. The file name is copied into the lambda, and quitting from there ends the
        // event loop.
        QTimer::singleShot(1500, &app, [window, file = parser.value(shot)] {
            window->grabWindow().save(file);
            QCoreApplication::quit();
        });
    }
    return app.exec();
}
