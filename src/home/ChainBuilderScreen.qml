import QtQuick
import QtQuick.Controls
import Vorn.Look
import Vorn.Home
import Vorn.Settings

// The page on which the user makes a chain of two servers, changes one or
// deletes saved ones. It shows ChainBuilderState and forwards taps to it.
SettingsPage {
    id: page
    objectName: "chainBuilderScreen"

    property var controller
    // The chain to change; empty for a new one.
    property string editingName
    property var navigator: null
    property var route: null
    readonly property alias state: builder
    readonly property real contentWidth: Math.min(720, page.width - 32)

    // The builder's two animations besides the entrance.
    property real flowValue: 0
    property real successValue: 0
    readonly property bool successRunning: builder.successRunning
    readonly property alias flowRunning: flow.running
    readonly property alias successPlaying: success.running

    title: "Цепочка серверов"

    ChainBuilderState {
        id: builder
        controller: page.controller
        editingName: page.editingName
        onCloseRequested: {
            if (page.navigator && typeof page.navigator.goBack === "function")
                page.navigator.goBack()
            else if (page.StackView.view)
                page.StackView.view.pop()
        }
    }

    NumberAnimation {
        id: flow
        target: page; property: "flowValue"; from: 0; to: 1; duration: 1600
        loops: Animation.Infinite
        running: builder.flowing
        paused: running && !page.MotionGate.live
        onStopped: page.flowValue = 0
    }
    NumberAnimation {
        id: success
        target: page; property: "successValue"; from: 0; to: 1; duration: 1500
    }
    onSuccessRunningChanged: if (successRunning) success.restart()

    Column {
        objectName: "chainBuilderColumn"
        // Under the title, no wider than reads well in a desktop window,
        // centred in a wider one.
        width: page.contentWidth
        x: Math.max(0, (parent.width - width) / 2)
        spacing: 14

        ChainStaggered {
            index: 0
            interval: builder.entranceOf(0)
            Text {
                objectName: "chainIntro"
                width: parent.width
                text: "Трафик идёт через два сервера подряд: так труднее понять, откуда ты на самом деле."
                wrapMode: Text.Wrap
                color: Theme.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodyMedium.pixelSize > 0 ? Theme.bodyMedium.pixelSize : 14
            }
        }

        ChainStaggered {
            index: 1
            interval: builder.entranceOf(1)
            ChainDiagram {
                width: parent.width
                entry: builder.entryEnd
                exit: builder.exitEnd
                flowValue: page.flowValue
                flowRunning: flow.running
                successValue: page.successValue
                successRunning: success.running
            }
        }

        ChainStaggered {
            index: 2
            interval: builder.entranceOf(2)
            visible: builder.enoughServers
            ChainStepCard {
                objectName: "entryCard"
                width: parent.width
                number: "1"
                title: "Вход"
                value: builder.entryEnd ? builder.entryEnd.endName : "Выбери сервер"
                location: builder.entryEnd
                onTap: function() { builder.startPickEnd(true, page) }
            }
        }
        ChainStaggered {
            index: 3
            interval: builder.entranceOf(3)
            visible: builder.enoughServers
            ChainStepCard {
                objectName: "exitCard"
                width: parent.width
                number: "2"
                title: "Выход"
                value: builder.exitEnd ? builder.exitEnd.endName : "Выбери сервер"
                location: builder.exitEnd
                onTap: function() { builder.startPickEnd(false, page) }
            }
        }
        ChainStaggered {
            index: 4
            interval: builder.entranceOf(4)
            visible: builder.enoughServers
            CreateChainButton {
                width: parent.width
                ready: builder.ready
                busy: builder.saving
                key: builder.buttonKey
                onPressed: function() { builder.startSave() }
            }
        }
        ChainStaggered {
            index: 2
            interval: builder.entranceOf(2)
            visible: !builder.enoughServers
            ChainServersNotice { width: parent.width }
        }

        // The saved chains; the block's height follows its content smoothly.
        Item {
            id: chainsBlock
            objectName: "chainsBlock"
            width: parent.width
            height: chainRepeater.count > 0 ? chainsColumn.height + 8 : 0
            clip: true
            Behavior on height {
                NumberAnimation { duration: 350; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0, 0, 1, 1, 1] }
            }

            Column {
                id: chainsColumn
                y: 8
                width: parent.width
                ChainStaggered {
                    index: 5
                    interval: builder.entranceOf(5)
                    Text {
                        objectName: "chainsHeading"
                        width: parent.width
                        bottomPadding: 10
                        text: "Твои цепочки"
                        color: Theme.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.titleMedium.pixelSize > 0 ? Theme.titleMedium.pixelSize : 16
                        font.weight: Font.ExtraBold
                    }
                }
                Repeater {
                    id: chainRepeater
                    model: builder.chains
                    delegate: ChainListItem {
                        required property var model
                        objectName: "chainItem_" + model.name
                        width: chainsColumn.width
                        chainName: model.name
                        displayName: model.displayName
                        countryCode: model.country
                        highlighted: model.name === builder.highlighted
                        deleting: builder.deleting.indexOf(model.name) >= 0
                        onDelete: function() { builder.startDelete(chainName) }
                    }
                }
            }
        }
    }
}
