// A bare Qt Quick window of the application's size, built against the same
// Qt: what the benchmarks measure the application against. With --animate a
// full-window colour animation runs (the floor of continuous drawing on this
// renderer); with --text it holds one Rectangle and one Text (the least a
// window with words must load: the text and font machinery); with --hidden
// the window is never shown.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const bool animate = arguments.contains(QStringLiteral("--animate"));
    const bool hidden = arguments.contains(QStringLiteral("--hidden"));
    const bool text = arguments.contains(QStringLiteral("--text"));
    QByteArray source = "import QtQuick\nWindow { width: 1040; height: 700; color: \"white\"; visible: ";
    source += hidden ? "false" : "true";
    if (animate) {
        source += "\n Rectangle { anchors.fill: parent; color: \"white\""
                  "\n  SequentialAnimation on color { loops: Animation.Infinite"
                  "\n   ColorAnimation { to: \"lightsteelblue\"; duration: 2000 }"
                  "\n   ColorAnimation { to: \"white\"; duration: 2000 } } }";
    }
    if (text) {
        source += "\n Rectangle { anchors.fill: parent; color: \"white\""
                  "\n  Text { anchors.centerIn: parent; text: \"Подключиться\"; font.pixelSize: 16 } }";
    }
    source += "\n}\n";
    QQmlApplicationEngine engine;
    engine.loadData(source);
    return engine.rootObjects().isEmpty() ? 1 : app.exec();
}
