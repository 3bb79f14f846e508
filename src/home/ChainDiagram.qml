import QtQuick
import QtQuick.Layouts
import Vorn.Look
import Vorn.Home

// The picture at the top of the chain builder: "Ты" → "Вход" → "Выход" →
// "Интернет". It keeps no state: everything follows from its inputs.
//
// Interface:
//   entry, exit      the chosen ends, each null/undefined or an object with
//                    name, displayName and countryCode (chainDiagramEnd()
//                    in chaindiagram.h builds it from a Location). A new name
//                    replays the end's switch and its badge ring.
//   flowValue        the builder's 1600 ms repeating flow value, 0..1
//   flowRunning      whether that flow animation runs (dots on full links)
//   successValue     the builder's 1500 ms success value, 0..1
//   successRunning   whether the success animation runs (comet and pops)
// Width comes from the parent; the height is implicit (the card with its row).
Rectangle {
    id: diagram
    objectName: "chainDiagram"

    property var entry: null
    property var exit: null
    property real flowValue: 0
    property bool flowRunning: false
    property real successValue: 0
    property bool successRunning: false

    readonly property bool hasEntry: !!entry
    readonly property bool hasExit: !!exit
    readonly property real stationSize: 52
    // Below each station's box: the gap and its label.
    readonly property real labelBand: 22

    implicitWidth: 420
    implicitHeight: row.height + 2 * 20
    radius: 28
    color: Theme.surfaceContainerLow

    function mix(a, b, t) {
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                       a.a + (b.a - a.a) * t);
    }

    component Station: Item {
        id: station
        property int index
        property string label
        property bool lit: ChainDiagramRules.stationLit(index, diagram.hasEntry, diagram.hasExit)
        default property alias content: box.data
        property real litness: lit ? 1 : 0
        property real labelWeight: lit ? 700 : 500

        Layout.preferredWidth: diagram.stationSize
        Layout.preferredHeight: diagram.stationSize + diagram.labelBand
        Layout.alignment: Qt.AlignVCenter
        scale: ChainDiagramRules.stationScale(index, diagram.successValue, diagram.successRunning)

        Behavior on litness {
            NumberAnimation { duration: 350; easing.type: Easing.Bezier; easing.bezierCurve: [0.2, 0, 0, 1, 1, 1] }
        }
        Behavior on labelWeight { NumberAnimation { duration: 350 } }

        ChainStationGlowPainter {
            anchors.centerIn: box
            width: diagram.stationSize + 72
            height: width
            visible: station.litness > 0
            boxSize: diagram.stationSize
            radius: box.radius
            blur: 18
            spread: -4
            color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.28 * station.litness)
        }
        Rectangle {
            id: box
            objectName: "chainStationBox" + station.index
            width: diagram.stationSize
            height: diagram.stationSize
            anchors.horizontalCenter: parent.horizontalCenter
            radius: diagram.stationSize / 2 + (16 - diagram.stationSize / 2) * station.litness
            color: diagram.mix(Theme.surfaceContainerHighest, Theme.primaryContainer, station.litness)
        }
        Text {
            y: diagram.stationSize + 6
            anchors.horizontalCenter: parent.horizontalCenter
            text: station.label
            font.family: Theme.labelMedium.family
            font.pixelSize: Theme.labelMedium.pixelSize
            font.letterSpacing: Theme.labelMedium.letterSpacing
            font.weight: Math.round(station.labelWeight / 100) * 100
            color: diagram.mix(Theme.onSurfaceVariant, Theme.onSurface, station.litness)
        }
    }

    component StationIcon: Text {
        anchors.centerIn: parent
        font.family: Theme.iconFontFamily
        font.pixelSize: 24
    }

    component EndContent: KeyedSwitcher {
        property var location
        anchors.centerIn: parent
        key: location ? "location:" + location.name : "empty"
        value: location
        duration: 650
        elasticIn: true
        outCurve: [0.42, 0, 1, 1, 1, 1]
        scaleFrom: 0
        turnFrom: -0.12
        slideFraction: 0
        fade: false
        delegate: Component {
            Item {
                id: end
                property var value
                readonly property bool chosen: !!value
                implicitWidth: 36
                width: 36
                height: 36

                StationIcon {
                    visible: !end.chosen
                    text: "\ue145"
                    color: Theme.onSurfaceVariant
                }
                Loader {
                    active: end.chosen
                    anchors.centerIn: parent
                    sourceComponent: ChainEndBadge {
                        color: Theme.primary
                        FlagBadge {
                            countryCode: end.value ? end.value.countryCode || "" : ""
                            label: end.value ? end.value.displayName || "" : ""
                            size: 36
                        }
                    }
                }
            }
        }
    }

    component Link: Item {
        id: link
        property int index
        property bool lit: ChainDiagramRules.linkLit(index, diagram.hasEntry, diagram.hasExit)
        property real fill: lit ? 1 : 0
        readonly property bool flowing: ChainDiagramRules.linkFlowing(fill, diagram.flowRunning)

        Layout.fillWidth: true
        Layout.preferredHeight: diagram.stationSize + diagram.labelBand
        Layout.alignment: Qt.AlignVCenter

        Behavior on fill {
            NumberAnimation { duration: 520; easing.type: Easing.Bezier; easing.bezierCurve: [0.2, 0, 0, 1, 1, 1] }
        }

        ChainLinkPainter {
            objectName: "chainLink" + link.index
            width: parent.width
            height: diagram.stationSize
            progress: link.fill
            flowing: link.flowing
            // Held still while no dots run, so the ticks of the flow repaint nothing.
            phase: link.flowing ? ChainDiagramRules.linkPhase(link.index, diagram.flowValue) : 0
            trackColor: Theme.outlineVariant
            fillColor: Theme.primary
            glowColor: Theme.onPrimaryContainer
        }
    }

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        spacing: 0

        Station {
            index: 0
            label: "Ты"
            StationIcon { text: "\ue7fd"; color: Theme.onPrimaryContainer }
        }
        Link { index: 0 }
        Station {
            index: 1
            label: "Вход"
            EndContent { objectName: "chainEntryContent"; location: diagram.entry }
        }
        Link { index: 1 }
        Station {
            index: 2
            label: "Выход"
            EndContent { objectName: "chainExitContent"; location: diagram.exit }
        }
        Link { index: 2 }
        Station {
            index: 3
            label: "Интернет"
            StationIcon { text: "\ue80b"; color: diagram.hasExit ? Theme.onPrimaryContainer : Theme.onSurfaceVariant }
        }
    }

    // The success layer over the row: the comet between the first and the
    // last station's centres, and its closing ring.
    ChainCometPainter {
        // Room around the row for the closing ring, which outgrows it.
        readonly property real margin: 52
        objectName: "chainComet"
        x: row.x - margin
        y: row.y - margin
        width: row.width + 2 * margin
        height: row.height + 2 * margin
        visible: diagram.successRunning
        progress: diagram.successValue
        lineY: margin + diagram.stationSize / 2
        inset: margin + diagram.stationSize / 2
        color: Theme.primary
        coreColor: Theme.onPrimaryContainer
    }
}
