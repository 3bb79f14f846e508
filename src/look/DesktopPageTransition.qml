import QtQuick

// The page transitions of the desktop's stack views: the new page fades in, slides from +4 %
// of its width and grows from 0.985; the page it covers drifts 2.5 % to the left.
QtObject {
    id: transitions

    // The width of the stack view that uses these transitions.
    property real pageWidth: 0
    property int forwardDuration: 320
    property int reverseDuration: 260
    readonly property var forwardCurve: [0.215, 0.61, 0.355, 1.0, 1, 1]
    readonly property var reverseCurve: [0.55, 0.055, 0.675, 0.19, 1, 1]

    property Transition pushEnter: Transition {
        ParallelAnimation {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: transitions.forwardDuration; easing.type: Easing.Bezier; easing.bezierCurve: transitions.forwardCurve }
            XAnimator { from: transitions.pageWidth * 0.04; to: 0; duration: transitions.forwardDuration; easing.type: Easing.Bezier; easing.bezierCurve: transitions.forwardCurve }
            NumberAnimation { property: "scale"; from: 0.985; to: 1; duration: transitions.forwardDuration; easing.type: Easing.Bezier; easing.bezierCurve: transitions.forwardCurve }
        }
    }
    property Transition pushExit: Transition {
        XAnimator { from: 0; to: -transitions.pageWidth * 0.025; duration: transitions.forwardDuration; easing.type: Easing.Bezier; easing.bezierCurve: transitions.forwardCurve }
    }
    property Transition popEnter: Transition {
        XAnimator { from: -transitions.pageWidth * 0.025; to: 0; duration: transitions.reverseDuration; easing.type: Easing.Bezier; easing.bezierCurve: transitions.reverseCurve }
    }
    property Transition popExit: Transition {
        ParallelAnimation {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: transitions.reverseDuration; easing.type: Easing.Bezier; easing.bezierCurve: transitions.reverseCurve }
            XAnimator { from: 0; to: transitions.pageWidth * 0.04; duration: transitions.reverseDuration; easing.type: Easing.Bezier; easing.bezierCurve: transitions.reverseCurve }
            NumberAnimation { property: "scale"; from: 1; to: 0.985; duration: transitions.reverseDuration; easing.type: Easing.Bezier; easing.bezierCurve: transitions.reverseCurve }
        }
    }
    property Transition replaceEnter: pushEnter
    property Transition replaceExit: pushExit
}
