import QtQuick
import QtQuick.Templates as T
import Vorn.Look
import Vorn.Settings

// "Маршрутизация": the user's sites and applications with their targets,
// the ready-made lists, the modes and where everything else goes.
SettingsPage {
    id: page
    objectName: "routingScreen"
    title: "Маршрутизация"

    property var controller

    RoutingScreenState {
        id: routing
        objectName: "routingState"
        controller: page.controller
        context: page
        onInputCleared: { input.text = ""; input.focus = false }
    }
    onPopped: routing.leave()

    // 1. The rule input card.
    Rectangle {
        width: parent.width
        height: inputColumn.implicitHeight + 32
        radius: 28
        color: Theme.surfaceContainerLow
        Column {
            id: inputColumn
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12
            T.TextArea {
                id: input
                objectName: "ruleInput"
                width: parent.width
                // Tall enough for the hint too where it wraps.
                height: Math.max(56, Math.min(6, lineCount) * 22 + 28, length === 0 ? hint.implicitHeight + 28 : 0)
                padding: 14
                wrapMode: TextEdit.Wrap
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 16
                onTextChanged: routing.clearAddError()
                background: Rectangle {
                    radius: 16
                    color: Theme.surfaceContainerHigh
                    border.width: input.activeFocus || routing.addError.length > 0 ? 2 : 0
                    border.color: routing.addError.length > 0 ? Theme.error : Theme.primary
                }
                Text {
                    id: hint
                    visible: input.length === 0
                    x: input.leftPadding
                    y: input.topPadding
                    width: input.width - 28
                    wrapMode: Text.Wrap
                    text: "youtube.com, geosite:category-ru, regexp:\\.ru$"
                    color: Theme.onSurfaceVariant
                    font: input.font
                }
            }
            // Its line is kept while empty, so that the button under it does
            // not move away from a click when the error comes and goes.
            Text {
                objectName: "addError"
                width: parent.width
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: routing.addError
                color: Theme.error
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            SegmentedChooser {
                // A little wider than the card's text, so four labels fit a phone.
                x: -8
                width: parent.width + 16
                options: [ { value: "vpn", label: "VPN" }, { value: "direct", label: "Напрямую" },
                           { value: "block", label: "Блок" }, { value: "server", label: "Сервер" } ]
                selected: routing.ruleTarget
                onChosen: function(value) { routing.setRuleTarget(value) }
            }
            Rectangle {
                visible: routing.ruleTarget === "server" && routing.ruleServer.length > 0
                width: parent.width
                height: 48
                radius: 16
                color: Theme.surfaceContainerHigh
                Row {
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    Text { text: "\ue875"; font.family: Theme.iconFontFamily; font.pixelSize: 20; color: Theme.primary }
                    Text {
                        width: Math.min(implicitWidth, inputColumn.width - 140)
                        elide: Text.ElideRight
                        text: routing.ruleServer
                        color: Theme.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 15
                    }
                    Text { text: "сменить"; color: Theme.primary; font.family: Theme.fontFamily; font.pixelSize: 15; font.weight: Font.Bold }
                }
                TapHandler { onTapped: routing.setRuleTarget("server") }
            }
            AppButton {
                objectName: "addRulesButton"
                width: parent.width
                height: 52
                symbol: "\ue145"
                label: "Добавить"
                pressAction: function() { routing.addRules(input.text) }
            }
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: "Домен ловит и поддомены. Можно добавить ссылку, IPv4, IPv6, geosite: или regexp:. Список вставляй по одному правилу на строку."
                color: Theme.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }
    }

    // 2. The head of the site list.
    Item {
        width: parent.width
        height: 52
        Item {
            anchors.fill: parent
            opacity: routing.selecting && routing.siteCount > 0 ? 0 : 1
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
            SettingsSectionHeader { width: parent.width; anchors.verticalCenter: parent.verticalCenter; title: "Мои сайты" }
            IconAction {
                visible: routing.siteCount >= 2
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                glyph: "\ue065"
                tooltip: "Выбрать несколько"
                onActivated: routing.startSelection("")
            }
        }
        Rectangle {
            objectName: "selectionBar"
            anchors.fill: parent
            radius: height / 2
            color: Theme.secondaryContainer
            opacity: routing.selecting && routing.siteCount > 0 ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
            Row {
                anchors.fill: parent
                anchors.leftMargin: 4
                anchors.rightMargin: 4
                spacing: 4
                IconAction { glyph: "\ue5cd"; tooltip: "Отмена"; anchors.verticalCenter: parent.verticalCenter; onActivated: routing.exitSelection() }
                Text {
                    width: parent.width - 4 * 44 - 16
                    anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideRight
                    text: routing.selectedCount > 0 ? "Выбрано " + routing.selectedCount : "Выбери сайты"
                    color: Theme.onSecondaryContainer
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                    font.weight: Font.Bold
                }
                IconAction {
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: routing.allSelected ? "\ue14c" : "\ue162"
                    tooltip: routing.allSelected ? "Снять выделение" : "Выбрать все"
                    onActivated: routing.allSelected ? routing.clearSelection() : routing.selectAll()
                }
                IconAction {
                    anchors.verticalCenter: parent.verticalCenter
                    enabled: routing.selectedCount > 0
                    glyph: "\ue41c"
                    tooltip: "Сменить режим"
                    onActivated: routing.changeSelectedTargets()
                }
                IconAction {
                    anchors.verticalCenter: parent.verticalCenter
                    enabled: routing.selectedCount > 0
                    filled: true
                    glyph: "\ue872"
                    tooltip: "Удалить"
                    onActivated: routing.deleteSelected()
                }
            }
        }
    }

    // 3. The site list.
    Text {
        visible: routing.siteCount === 0
        width: parent.width
        wrapMode: Text.Wrap
        text: "Пока пусто. Добавь домен выше — он сразу пойдёт так, как ты выбрал."
        color: Theme.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 14
    }
    Repeater {
        model: routing.siteGroups
        delegate: Column {
            required property var modelData
            width: parent ? parent.width : 0
            spacing: 8
            bottomPadding: 14
            GroupHeader { group: modelData }
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: modelData.items
                    delegate: Chip {
                        required property var modelData
                        text: modelData
                        glyph: "\ue894"
                        glyphColor: parent.parent.modelData.color
                        ticked: routing.selecting ? routing.isSelected(modelData) : false
                        selectable: routing.selecting
                        onActivated: routing.selecting ? routing.toggleSelected(modelData)
                                                       : routing.editSite(modelData, parent.parent.modelData.target)
                        onHeld: routing.startSelection(modelData)
                    }
                }
            }
        }
    }

    // 4. Applications.
    SettingsSectionHeader { width: parent.width; title: "Мои приложения" }
    Text {
        visible: routing.appGroups.length === 0
        width: parent.width
        wrapMode: Text.Wrap
        text: "Выбери приложение — весь его трафик пойдёт так, как ты выбрал выше."
        color: Theme.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 14
    }
    Repeater {
        model: routing.appGroups
        delegate: Column {
            required property var modelData
            width: parent ? parent.width : 0
            spacing: 8
            bottomPadding: 14
            GroupHeader { group: modelData }
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: modelData.items
                    delegate: Chip {
                        required property var modelData
                        text: modelData.label
                        appPackage: modelData.package
                        glyphColor: parent.parent.modelData.color
                        onActivated: routing.editApp(modelData.package, parent.parent.modelData.target)
                    }
                }
            }
        }
    }
    AppButton {
        width: parent.width
        height: 52
        tone: VornButtonTone.Tonal
        symbol: "\ue145"
        label: "Добавить приложение"
        pressAction: function() { routing.addApps() }
    }
    Text {
        visible: routing.showsAndroidNote
        width: parent.width
        wrapMode: Text.Wrap
        text: "Правила по приложениям работают с Android 10."
        color: Theme.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }

    // 5. Ready-made lists and modes.
    SettingsSectionHeader { width: parent.width; title: "Готовые списки" }
    SettingsTileGroup {
        SettingsSwitchTile { title: "Российские сайты"; subtitle: "Банки, госуслуги, маркетплейсы — напрямую, без VPN"; value: routing.russia; onToggled: function(on) { routing.togglePreset("russia", on) } }
        SettingsSwitchTile { title: "Иранские сайты"; subtitle: "Иранские сайты напрямую"; value: routing.iran; onToggled: function(on) { routing.togglePreset("iran", on) } }
        SettingsSwitchTile { title: "Реклама и трекеры"; subtitle: "Блокировать рекламу и трекеры"; value: routing.ads; onToggled: function(on) { routing.togglePreset("ads", on) } }
        SettingsSwitchTile { objectName: "refilterTile"; title: "Заблокировано в РФ (Re-filter)"; subtitle: "Через VPN только заблокированное, остальное напрямую"; value: routing.blockedOnly; onToggled: function(on) { routing.setMode("blockedOnly", on) } }
        SettingsSwitchTile { title: "Белые списки мобильной связи"; subtitle: "Для мобильного интернета с белыми списками: разрешённое напрямую, остальное через VPN"; value: routing.whitelist; onToggled: function(on) { routing.setMode("mobileWhitelist", on) } }
    }

    // 6. Everything else.
    SettingsSectionHeader { width: parent.width; title: "Всё остальное" }
    SegmentedChooser {
        width: parent.width
        options: [ { value: "vpn", label: "Через VPN" }, { value: "direct", label: "Напрямую" }, { value: "block", label: "Блок" } ]
        selected: routing.rest
        onChosen: function(value) { routing.setRest(value) }
    }
    Text {
        width: parent.width
        wrapMode: Text.Wrap
        text: "Куда идёт всё, что не попало ни в один сайт и список выше"
        color: Theme.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
    SettingsCaption { text: "Если VPN включён, он переподключится, когда выйдешь с экрана." }

    component GroupHeader: Row {
        property var group
        spacing: 6
        Text { text: group.target.indexOf("server:") === 0 ? "\ue875" : group.target === "direct" ? "\ue5c8" : group.target === "block" ? "\ue14b" : "\ue897"; font.family: Theme.iconFontFamily; font.pixelSize: 18; color: group.color; anchors.verticalCenter: parent.verticalCenter }
        Text { text: group.label; color: Theme.textTone(group.color); font.family: Theme.fontFamily; font.pixelSize: 15; font.weight: Font.ExtraBold; elide: Text.ElideRight; width: Math.min(implicitWidth, page.width - 120) }
        Text { text: group.count; color: Theme.onSurfaceVariant; font.family: Theme.fontFamily; font.pixelSize: 14 }
    }

    component Chip: Rectangle {
        id: chip
        property string text
        property string glyph
        property string appPackage
        property color glyphColor: Theme.primary
        property bool ticked: false
        property bool selectable: false
        signal activated()
        signal held()
        height: 36
        width: chipRow.implicitWidth + 24
        radius: 10
        color: ticked ? Theme.secondaryContainer : Theme.surfaceContainerHigh
        border.width: selectable && !ticked ? 1 : 0
        border.color: Theme.outlineVariant
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 6
            Text { visible: chip.selectable && chip.ticked; text: "\ue5ca"; font.family: Theme.iconFontFamily; font.pixelSize: 18; color: Theme.onSecondaryContainer; anchors.verticalCenter: parent.verticalCenter }
            Text { visible: !chip.selectable && chip.appPackage.length === 0; text: chip.glyph; font.family: Theme.iconFontFamily; font.pixelSize: 18; color: chip.glyphColor; anchors.verticalCenter: parent.verticalCenter }
            AppIconItem { visible: chip.appPackage.length > 0; width: 20; height: 20; radius: 5; packageId: chip.appPackage; controller: page.controller; placeholder: chip.glyphColor; anchors.verticalCenter: parent.verticalCenter }
            Text { text: chip.text; textFormat: Text.PlainText; color: Theme.onSurface; font.family: Theme.fontFamily; font.pixelSize: 14; anchors.verticalCenter: parent.verticalCenter; LayoutMirroring.enabled: false }
        }
        TapHandler { onTapped: chip.activated(); onLongPressed: chip.held() }
    }

    component IconAction: Item {
        id: action
        property string glyph
        property string tooltip
        property bool filled: false
        signal activated()
        width: 44
        height: 44
        opacity: enabled ? 1 : 0.38
        Rectangle { visible: action.filled; anchors.centerIn: parent; width: 36; height: 36; radius: 18; color: Theme.error }
        Text { anchors.centerIn: parent; text: action.glyph; font.family: Theme.iconFontFamily; font.pixelSize: 22; color: action.filled ? Theme.onError : Theme.onSecondaryContainer }
        TapHandler { enabled: action.enabled; onTapped: action.activated() }
    }
}
