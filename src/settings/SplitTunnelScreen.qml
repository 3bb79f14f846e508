import QtQuick
import Vorn.Look
import Vorn.Settings

// "Приложения": which Android applications use the tunnel.
SettingsPage {
    id: page
    objectName: "splitTunnelScreen"
    title: "Приложения"

    property var controller

    SplitTunnelScreenState { id: split; controller: page.controller }
    onPopped: split.leave()

    actions: [
        IconToolButton {
            objectName: "showSystemButton"
            glyph: "\ue8f4"
            selected: split.showSystem
            tooltip: split.showSystem ? "Скрыть системные" : "Показать системные"
            onClicked: split.showSystem = !split.showSystem
        },
        IconToolButton {
            objectName: "russianAppsButton"
            visible: split.offersPreset
            enabled: !split.loading
            tooltip: "Добавить российские приложения в обход"
            FlagBadge { anchors.centerIn: parent; size: 24; countryCode: "RU"; label: "RU" }
            onClicked: {
                const said = split.addRussianApps()
                if (said.length > 0)
                    ToastHost.showSnackBar(said)
            }
        },
        Text {
            visible: split.offersClear
            // As high as the icon buttons beside it, so the word sits on their centre line.
            height: 44
            leftPadding: 8
            rightPadding: 8
            verticalAlignment: Text.AlignVCenter
            text: "Очистить"
            color: Theme.primary
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.weight: Font.Bold
            TapHandler { onTapped: split.clearSelection() }
        }
    ]

    Row {
        width: parent.width
        height: 78
        spacing: 3
        Repeater {
            model: [ { mode: "off", glyph: "\ue894", label: "Все приложения" },
                     { mode: "include", glyph: "\ue5ca", label: "Только выбранные" },
                     { mode: "exclude", glyph: "\ue14b", label: "Все кроме выбранных" } ]
            // The row's outer corners are round, the inner ones nearly square.
            delegate: SettingsTileSurface {
                required property var modelData
                required property int index
                readonly property bool current: split.mode === modelData.mode
                objectName: "modeSegment_" + modelData.mode
                width: (parent.width - 6) / 3
                height: 78
                topLeftRadius: index === 0 ? 20 : 6
                bottomLeftRadius: index === 0 ? 20 : 6
                topRightRadius: index === 2 ? 20 : 6
                bottomRightRadius: index === 2 ? 20 : 6
                inkColor: Theme.onSurface
                color: current ? Theme.secondaryContainer : Theme.surfaceContainerHigh
                Behavior on color { ColorAnimation { duration: 200 } }
                Column {
                    anchors.centerIn: parent
                    width: parent.width - 12
                    spacing: 4
                    Text { anchors.horizontalCenter: parent.horizontalCenter; text: modelData.glyph; font.family: Theme.iconFontFamily; font.pixelSize: 22; color: current ? Theme.onSecondaryContainer : Theme.onSurfaceVariant }
                    Text { width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap; maximumLineCount: 2; text: modelData.label; color: current ? Theme.onSecondaryContainer : Theme.onSurfaceVariant; font.family: Theme.fontFamily; font.pixelSize: 13; font.weight: current ? Font.ExtraBold : Font.Medium }
                }
                TapHandler { enabled: !parent.current; onTapped: split.setMode(modelData.mode) }
            }
        }
    }
    SettingsCaption { text: split.caption }
    Item { width: 1; height: 12 }
    SheetSearchField { width: parent.width; hint: "Найти приложение"; onTextChanged: split.query = text }
    Text {
        topPadding: 10
        bottomPadding: 10
        text: split.countText
        color: Theme.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
    Item {
        visible: split.loading
        width: parent.width
        height: 120
        LoadingIndicator { anchors.centerIn: parent; size: 40; morphing: false }
    }
    Column {
        visible: !split.loading && split.loadError.length > 0
        width: parent.width
        spacing: 12
        Text { width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap; text: split.loadError; color: Theme.onSurfaceVariant; font.family: Theme.fontFamily; font.pixelSize: 14 }
        AppButton { anchors.horizontalCenter: parent.horizontalCenter; height: 44; tone: VornButtonTone.Tonal; label: "Повторить"; pressAction: function() { split.loadApps() } }
    }
    Column {
        visible: !split.loading && split.loadError.length === 0
        width: parent.width
        Repeater {
            model: split.rows
            delegate: Rectangle {
                required property var modelData
                required property int index
                readonly property bool first: index === 0
                readonly property bool last: index === split.rows.length - 1
                readonly property bool enabledRow: split.mode !== "off"
                width: parent.width
                height: 68
                color: Theme.surfaceContainerHigh
                radius: first || last ? 28 : 0
                Rectangle { visible: !parent.first; x: 78; width: parent.width - 78; height: 1; color: Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b, 0.35) }
                // Square off the corners that join the neighbours.
                Rectangle { visible: parent.first && !parent.last; anchors.bottom: parent.bottom; width: parent.width; height: 28; color: parent.color }
                Rectangle { visible: parent.last && !parent.first; anchors.top: parent.top; width: parent.width; height: 28; color: parent.color
                    Rectangle { x: 78; width: parent.width - 78; height: 1; color: Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b, 0.35) } }
                AppIconItem { x: 18; width: 44; height: 44; radius: 15; anchors.verticalCenter: parent.verticalCenter; packageId: modelData.package; controller: page.controller; placeholder: Theme.surfaceContainerHighest }
                Text { x: 78; width: parent.width - 78 - 60; anchors.verticalCenter: parent.verticalCenter; elide: Text.ElideRight; text: modelData.label; color: Theme.onSurface; font.family: Theme.fontFamily; font.pixelSize: 15; font.weight: Font.Bold; opacity: parent.enabledRow ? 1 : 0.5 }
                Rectangle {
                    anchors.right: parent.right; anchors.rightMargin: 20; anchors.verticalCenter: parent.verticalCenter
                    width: 22; height: 22; radius: 4
                    opacity: parent.enabledRow ? 1 : 0.38
                    color: modelData.selected ? Theme.primary : "transparent"
                    border.width: modelData.selected ? 0 : 2
                    border.color: Theme.onSurfaceVariant
                    Text { visible: modelData.selected; anchors.centerIn: parent; text: "\ue5ca"; font.family: Theme.iconFontFamily; font.pixelSize: 18; color: Theme.onPrimary }
                }
                TapHandler { enabled: parent.enabledRow; onTapped: split.toggleApp(modelData.package, !modelData.selected) }
            }
        }
    }
}
