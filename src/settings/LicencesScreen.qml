import QtQuick
import Vorn.Look
import Vorn.Settings

// The licences of what the application bundles, with its version.
SettingsPage {
    id: page
    objectName: "licencesScreen"
    title: "Лицензии"

    property var controller

    SettingsTabState { id: screenState; controller: page.controller }

    Text {
        width: parent.width
        leftPadding: 16
        bottomPadding: 12
        text: screenState.versionLine + " · Qt " + screenState.qtVersion
        color: Theme.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 14
    }
    Repeater {
        model: screenState.licences()
        delegate: Column {
            required property var modelData
            width: page.width - 32
            spacing: 6
            bottomPadding: 20
            Text {
                text: modelData.package
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 18
                font.weight: Font.Bold
            }
            Text {
                width: parent.width
                text: modelData.text
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
                font.family: "monospace"
                font.pixelSize: 11
            }
        }
    }
}
