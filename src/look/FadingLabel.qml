import QtQuick
import Vorn.Look

// One line of text that fades out at the right edge instead of wrapping or
// eliding when it does not fit.
Item {
    id: root

    property string text
    property color color: "black"
    property int pixelSize: 16
    property int weight: Font.Bold
    property string family: Theme.fontFamily

    readonly property bool overflows: plain.implicitWidth > width + 0.5
    readonly property real fadeLength: Math.max(0, Math.min(24, width / 3))

    implicitWidth: plain.implicitWidth
    implicitHeight: plain.implicitHeight
    clip: true

    Text {
        id: plain
        visible: !root.overflows
        text: root.text
        color: root.color
        font.family: root.family
        font.pixelSize: root.pixelSize
        font.weight: root.weight
        wrapMode: Text.NoWrap
        maximumLineCount: 1
        anchors.verticalCenter: parent.verticalCenter
    }

    Canvas {
        id: faded
        visible: root.overflows
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            const gradient = ctx.createLinearGradient(0, 0, width, 0);
            const solid = Qt.rgba(root.color.r, root.color.g, root.color.b, root.color.a);
            const clear = Qt.rgba(root.color.r, root.color.g, root.color.b, 0);
            // The gradient refuses offsets outside 0..1 (also NaN, while the
            // label has no width yet).
            const start = 1 - root.fadeLength / Math.max(1, width);
            gradient.addColorStop(0, solid);
            gradient.addColorStop(isFinite(start) ? Math.min(1, Math.max(0, start)) : 0, solid);
            gradient.addColorStop(1, clear);
            ctx.fillStyle = gradient;
            ctx.font = root.weight + " " + root.pixelSize + "px \"" + root.family + "\"";
            ctx.textBaseline = "middle";
            ctx.fillText(root.text, 0, height / 2);
        }
        Connections {
            target: root
            function onTextChanged() { faded.requestPaint() }
            function onColorChanged() { faded.requestPaint() }
            function onWidthChanged() { faded.requestPaint() }
            function onOverflowsChanged() { faded.requestPaint() }
        }
    }
}
