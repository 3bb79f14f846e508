// A bare Qt Quick window of the application's size, built against the same
// Qt: what the start-up benchmark measures the application against.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(QByteArrayLiteral(
        "import QtQuick\nWindow { width: 1040; height: 700; visible: true; color: \"white\" }\n"));
    return engine.rootObjects().isEmpty() ? 1 : app.exec();
}
