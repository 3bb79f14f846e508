import QtQuick
import QtQuick.Controls
import Vorn.Look
import Vorn.Measure

// The speed test page: location pill, gauge, three metric tiles, the main
// button, the server note and the history. The test itself is
// SpeedTestScreenState's.
Item {
    id: screen
    objectName: "speedTestScreen"

    required property var controller
    property string locationName: ""
    property bool showTitleBar: false
    property bool animated: true
    readonly property alias state: engine
    // The TV is read from across the room: larger type and a wider column.
    readonly property bool tv: SharedControls.isTvMode
    readonly property real ts: tv ? 1.5 : 1

    SpeedTestScreenState {
        id: engine
        controller: screen.controller
        locationName: screen.locationName
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: content.implicitHeight + 32
        clip: true

        Column {
            id: content
            width: Math.min(scroller.width - 32, screen.tv ? 840 : 560)
            x: (scroller.width - width) / 2
            y: 16
            spacing: 16

            // On a plain stack the page has no frame: its own back button.
            Row {
                id: titleBar
                visible: screen.showTitleBar
                spacing: 12
                AppButton {
                    objectName: "pageBack"
                    width: 40 * screen.ts; height: 40 * screen.ts
                    tone: VornButtonTone.Tonal
                    symbol: "\ue5c4"
                    pressAction: function() { if (screen.StackView.view) screen.StackView.view.pop() }
                }
                Text {
                    id: titleText
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Тест скорости"
                    font.family: Theme.fontFamily; font.pixelSize: 22 * screen.ts; font.weight: Font.ExtraBold
                    color: Theme.onSurface
                }
            }

            // The location pill.
            Rectangle {
                id: pill
                objectName: "locationPill"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(content.width, pillText.implicitWidth + 14 + 18 * screen.ts + 8 + 14)
                height: 36 * screen.ts
                radius: height / 2
                color: engine.hasLocation ? Theme.primaryContainer : Theme.surfaceContainerHigh
                readonly property color ink: engine.hasLocation ? Theme.onPrimaryContainer : Theme.onSurfaceVariant
                Text {
                    id: pillIcon
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    text: engine.hasLocation ? "\ue62f" : "\ue80b"
                    font.family: Theme.iconFontFamily; font.pixelSize: 18 * screen.ts
                    color: pill.ink
                }
                Text {
                    id: pillText
                    x: 14 + 18 * screen.ts + 8
                    width: pill.width - x - 14
                    anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideRight
                    property bool mayElide: true // the location's name
                    text: engine.pillText
                    font.family: Theme.fontFamily; font.pixelSize: 14 * screen.ts; font.weight: Font.DemiBold
                    color: pill.ink
                }
            }

            // The gauge.
            // Capped by the height as well, so that the tiles, the main
            // button and the note stay in view on a short window.
            Item {
                id: gauge
                objectName: "speedGauge"
                readonly property real room: scroller.height - content.y - (titleBar.visible ? titleBar.height + content.spacing : 0)
                    - pill.height - tiles.height - mainButton.height - note.height - 5 * content.spacing - 16
                anchors.horizontalCenter: parent.horizontalCenter
                height: Math.max(120, Math.min(content.width / 1.15, room))
                width: height * 1.15

                SpeedBurstPainter {
                    anchors.fill: parent
                    visible: engine.phase === "done"
                    color: Theme.primary
                    progress: burst.value
                    QtObject { id: burst; property real value: 0 }
                    NumberAnimation {
                        id: burstAnimation
                        target: burst; property: "value"; from: 0; to: 1; duration: 1100
                        easing.type: Easing.BezierSpline; easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1]
                    }
                }
                Connections {
                    target: engine
                    property string lastPhase: "idle"
                    function onChanged() {
                        if (engine.phase === "done" && lastPhase !== "done" && screen.animated)
                            burstAnimation.restart()
                        lastPhase = engine.phase
                    }
                }

                SpeedDialPainter {
                    id: dial
                    anchors.fill: parent
                    property real value: engine.dialTarget
                    Behavior on value {
                        enabled: screen.animated
                        NumberAnimation { duration: 350; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.05, 0.7, 0.1, 1.0, 1, 1] }
                    }
                    fraction: Math.min(1, Math.sqrt(Math.max(value, 0)) / Math.sqrt(1000))
                    trackColor: Theme.surfaceContainerHighest
                    fromColor: Theme.primary
                    toColor: Theme.tertiary
                    tickColor: Theme.outlineVariant
                }

                Column {
                    anchors.centerIn: parent
                    anchors.verticalCenterOffset: gauge.height * 0.04
                    Text {
                        objectName: "gaugeNumber"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: engine.gaugeText
                        font.family: Theme.fontFamily; font.pixelSize: Math.max(32, gauge.width * 0.14)
                        font.weight: Font.Black; font.letterSpacing: -2; lineHeight: 1
                        color: Theme.onSurface
                    }
                    Item { width: 1; height: 4 }
                    // The unit cross-fades when the phase changes it.
                    KeyedSwitcher {
                        objectName: "unitSwitcher"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: implicitWidth; height: implicitHeight
                        key: engine.unitText
                        duration: screen.animated ? 200 : 0
                        inCurve: [0, 0, 1, 1, 1, 1]
                        outCurve: [0, 0, 1, 1, 1, 1]
                        slideFraction: 0
                        delegate: Text {
                            property var value
                            text: value
                            font.family: Theme.fontFamily; font.pixelSize: 15 * screen.ts; color: Theme.onSurfaceVariant
                        }
                    }
                    Item { width: 1; height: 10 }
                    // The phase label slides up from 0.6 of its height while fading in.
                    KeyedSwitcher {
                        objectName: "phaseLabel"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: implicitWidth; height: implicitHeight
                        key: engine.phaseLabel
                        duration: screen.animated ? 350 : 0
                        inCurve: [0.05, 0.7, 0.1, 1.0, 1, 1]
                        outCurve: [0.05, 0.7, 0.1, 1.0, 1, 1]
                        slideFraction: 0.6
                        delegate: Text {
                            property var value
                            text: value
                            font.family: Theme.fontFamily; font.pixelSize: 15 * screen.ts; font.weight: Font.Bold
                            color: Theme.primary
                        }
                    }
                }
            }

            // The three metrics.
            Row {
                id: tiles
                width: content.width
                spacing: 10
                readonly property real tileWidth: (width - 20) / 3
                SpeedMetricTile {
                    textScale: screen.ts
                    animated: screen.animated
                    width: tiles.tileWidth
                    icon: "\uebca"
                    label: "Пинг"
                    value: engine.ping
                    unit: engine.pingUnit
                    active: engine.phase === "ping"
                    samples: engine.pingSamples
                    relativeScale: true
                }
                SpeedMetricTile {
                    textScale: screen.ts
                    animated: screen.animated
                    width: tiles.tileWidth
                    icon: "\ue5db"
                    label: "Скачивание"
                    value: engine.down
                    format: function(v) { return engine.mbpsText(v) }
                    unit: "Мбит/с"
                    active: engine.phase === "download"
                    samples: engine.downloadSamples
                }
                SpeedMetricTile {
                    textScale: screen.ts
                    animated: screen.animated
                    width: tiles.tileWidth
                    icon: "\ue5d8"
                    label: "Загрузка"
                    value: engine.up
                    format: function(v) { return engine.mbpsText(v) }
                    unit: "Мбит/с"
                    active: engine.phase === "upload"
                    samples: engine.uploadSamples
                }
            }

            AppButton {
                id: mainButton
                objectName: "mainButton"
                width: content.width
                height: 56 * screen.ts
                labelSize: 16 * screen.ts
                // The remote starts on the main button.
                autofocus: screen.tv
                label: engine.buttonText
                symbol: engine.inProgress ? "\ue047" : "\ue9e4"
                tone: engine.inProgress ? VornButtonTone.Tonal : VornButtonTone.Filled
                pressAction: function() { engine.toggle() }
            }

            Text {
                id: note
                objectName: "speedNote"
                width: content.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: engine.noteText
                font.family: Theme.fontFamily; font.pixelSize: 13 * screen.ts; color: Theme.onSurfaceVariant
            }

            SpeedTestHistoryView {
                width: content.width
                store: engine.historyStore
            }
        }
    }
}
