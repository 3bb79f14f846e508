import QtQuick
import QtQuick.Templates as T
import Vorn.Look
import Vorn.Settings

// "LAN прокси": share the tunnel with the devices of the same network.
SettingsPage {
    id: page
    objectName: "lanProxyScreen"
    title: "LAN прокси"

    property var controller

    LanProxyScreenState { id: lan; controller: page.controller }
    onPopped: lan.leave(socksField.text, httpField.text)

    SettingsTileGroup {
        SettingsSwitchTile {
            objectName: "lanSwitch"
            icon: "\ue1e1"
            title: "Раздавать VPN в локальной сети"
            subtitle: "Другие устройства в той же сети ходят через vorn"
            value: lan.enabled
            onToggled: function(on) { Haptics.hapticTap(); lan.setEnabled(on) }
        }
    }
    SettingsIconHeader { icon: "\ue8b8"; title: "Локальные порты прокси" }
    Row {
        width: parent.width
        spacing: 12
        PortField { id: socksField; objectName: "socksField"; label: "Порт SOCKS5"; Component.onCompleted: text = lan.socksText }
        PortField { id: httpField; objectName: "httpField"; label: "Порт HTTP"; Component.onCompleted: text = lan.httpText }
    }
    // What is wrong with the typed ports, at once; the fields keep the text.
    SettingsCaption {
        objectName: "portsProblem"
        readonly property string problem: lan.portsProblem(socksField.text, httpField.text)
        visible: problem.length > 0
        text: problem
        color: Theme.error
    }
    SettingsCaption { text: "По умолчанию 2080 / 2081, должны отличаться. Применяется при следующем подключении." }
    SettingsIconHeader { visible: lan.connectionLines.length > 0; icon: "\ue63e"; title: "Как подключиться" }
    Rectangle {
        visible: lan.connectionLines.length > 0
        width: parent.width
        height: card.implicitHeight + 32
        radius: 20
        color: Theme.surfaceContainerHigh
        TextEdit {
            id: card
            objectName: "connectionCard"
            x: 16
            y: 16
            width: parent.width - 32
            readOnly: true
            selectByMouse: true
            text: lan.connectionLines.join("\n")
            color: Theme.onSurface
            font.family: "monospace"
            font.pixelSize: 15
        }
    }

    component PortField: T.TextField {
        property string label
        width: (page.width - 32 - 12) / 2
        height: 64
        topPadding: 26
        leftPadding: 16
        color: Theme.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 16
        inputMethodHints: Qt.ImhDigitsOnly
        background: Rectangle { radius: 16; color: Theme.surfaceContainerHigh }
        Text { x: 16; y: 8; text: parent.label; color: Theme.onSurfaceVariant; font.family: Theme.fontFamily; font.pixelSize: 12 }
    }
}
