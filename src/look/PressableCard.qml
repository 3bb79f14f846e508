import QtQuick
import Vorn.Look

// A tappable card. Off TV it takes keyboard focus and answers a tap, Return
// or Space; on TV it sits in a TvFocusCard and answers the remote's Enter,
// Select, numeric-pad Enter and game-pad A.
FocusScope {
    id: root

    default property alias content: surface.data
    property real radius: 16
    property bool tvMode: SharedControls.isTvMode
    readonly property bool tvFocused: card.tvFocused

    signal tapped()

    implicitWidth: surface.childrenRect.width
    implicitHeight: surface.childrenRect.height
    activeFocusOnTab: true

    // Game-pad A (BTN_SOUTH) as the input layer reports its scan code.
    readonly property int gamepadAScanCode: 304

    function isActivateKey(event) {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Select)
            return true;
        if (!tvMode)
            return event.key === Qt.Key_Space;
        return event.nativeScanCode === gamepadAScanCode;
    }

    TvFocusCard {
        id: card
        anchors.fill: parent
        radius: root.radius
        tvMode: root.tvMode

        Item {
            id: detector
            anchors.fill: parent
            focus: true
            Keys.onPressed: (event) => {
                if (root.isActivateKey(event)) {
                    event.accepted = true;
                    root.tapped();
                }
            }

            Rectangle {
                anchors.fill: parent
                radius: root.radius
                color: card.tvFocused ? card.scheme.onSurface : Theme.onSurface
                opacity: tap.pressed ? 0.12 : (hover.hovered && !root.tvMode) ? 0.06 : 0
                Behavior on opacity { NumberAnimation { duration: 200 } }
            }
            Item {
                id: surface
                anchors.fill: parent
            }
            HoverHandler { id: hover }
            TapHandler {
                id: tap
                onTapped: {
                    detector.forceActiveFocus(Qt.MouseFocusReason);
                    root.tapped();
                }
            }
        }
    }
}
