import QtQuick
import Vorn.Look
import Vorn.Updates

// The card's 40 × 40 badge: the loader while checking, otherwise the
// cookie-to-sunny shape with the stage's icon. A new stage scales in.
Item {
    id: badge

    property string stage: "idle"
    property real size: 40

    implicitWidth: size
    implicitHeight: size

    property real t: 1
    onStageChanged: { t = 0; morph.restart(); swap.restart() }
    NumberAnimation {
        id: morph
        target: badge; property: "t"; from: 0; to: 1; duration: 700
        easing.type: Easing.BezierSpline; easing.bezierCurve: [0.05, 0.7, 0.1, 1.0, 1, 1]
    }
    NumberAnimation {
        id: swap
        target: face; property: "scale"; from: 0.6; to: 1; duration: 550
        easing.type: Easing.BezierSpline; easing.bezierCurve: [0.05, 0.7, 0.1, 1.0, 1, 1]
    }

    readonly property bool done: stage === "latest" || stage === "found"
    readonly property color shapeColor: {
        if (stage === "error")
            return Theme.errorContainer;
        if (stage === "idle")
            return Theme.secondaryContainer;
        return Theme.primary;
    }
    readonly property color iconColor: {
        if (stage === "error")
            return Theme.onErrorContainer;
        if (stage === "idle")
            return Theme.onSecondaryContainer;
        return Theme.onPrimary;
    }
    readonly property string glyph: {
        switch (stage) {
        case "latest": return "\ue668";
        case "found": return "\ue5db";
        case "error": return "\ue645";
        default: return "\uf2cd";
        }
    }

    Item {
        id: face
        anchors.fill: parent
        visible: badge.stage !== "checking"
        CookieSunnyItem {
            anchors.fill: parent
            color: badge.shapeColor
            position: badge.done ? 1 : 0
            rotationDegrees: (1 - badge.t) * 30
        }
        Text {
            anchors.centerIn: parent
            anchors.verticalCenterOffset: badge.stage === "found" && badge.t < 1 ? -4 * Math.sin(Math.PI * badge.t) : 0
            text: badge.glyph
            color: badge.iconColor
            font.family: Theme.iconFontFamily
            font.pixelSize: 18
            scale: 18.4 / 18
        }
    }
    LoadingIndicator {
        anchors.fill: parent
        size: badge.size
        visible: badge.stage === "checking"
    }
}
