import QtQuick
import QtQuick.Templates as T
import Vorn.Look
import Vorn.Settings

// "Пинг серверов": method, when, how the time is counted and where it goes.
SettingsPage {
    id: page
    objectName: "pingSettingsScreen"
    title: "Пинг серверов"

    property var controller

    PingSettingsState { id: screenState; controller: page.controller }

    SettingsSectionHeader { title: "Метод пинга" }
    SettingsTileGroup {
        SettingsRadioTile { value: screenState.methods[0].value; groupValue: screenState.method; title: screenState.methods[0].title; subtitle: screenState.methods[0].subtitle; changeAction: function(v) { screenState.setMethod(v) } }
        SettingsRadioTile { value: screenState.methods[1].value; groupValue: screenState.method; title: screenState.methods[1].title; subtitle: screenState.methods[1].subtitle; changeAction: function(v) { screenState.setMethod(v) } }
        SettingsRadioTile { value: screenState.methods[2].value; groupValue: screenState.method; title: screenState.methods[2].title; subtitle: screenState.methods[2].subtitle; changeAction: function(v) { screenState.setMethod(v) } }
        SettingsRadioTile { value: screenState.methods[3].value; groupValue: screenState.method; title: screenState.methods[3].title; subtitle: screenState.methods[3].subtitle; changeAction: function(v) { screenState.setMethod(v) } }
    }
    SettingsSectionHeader { title: "Когда пинговать" }
    SettingsTileGroup {
        SettingsSwitchTile {
            objectName: "pingAutoTile"
            icon: "\ue627"; title: "Пинговать автоматически"
            subtitle: "При открытии приложения и сразу после обновления подписки"
            value: screenState.pingAuto
            onToggled: function(on) { Haptics.hapticTap(); screenState.setPingAuto(on) }
        }
    }
    SettingsSectionHeader { title: "Как считать время" }
    SettingsTileGroup {
        SettingsSwitchTile {
            objectName: "pingWarmTile"
            icon: "\ue8b5"; title: "Мерить по прогретому соединению"
            subtitleLines: 8
            subtitle: "Запрос уходит дважды, в счёт идёт второй, уже без рукопожатия. Выключено: один запрос со всем прогревом, как при первом открытии сайта."
            value: screenState.pingWarm
            onToggled: function(on) { Haptics.hapticTap(); screenState.setPingWarm(on) }
        }
    }
    SettingsSectionHeader { title: "Куда ходит пинг" }
    SettingsTileGroup {
        SettingsRadioTile { value: screenState.targets[0].value; groupValue: screenState.target; title: screenState.targets[0].title; subtitle: screenState.targets[0].subtitle; changeAction: function(v) { screenState.setTarget(v) } }
        SettingsRadioTile { value: screenState.targets[1].value; groupValue: screenState.target; title: screenState.targets[1].title; subtitle: screenState.targets[1].subtitle; changeAction: function(v) { screenState.setTarget(v) } }
        SettingsRadioTile { value: screenState.targets[2].value; groupValue: screenState.target; title: screenState.targets[2].title; subtitle: screenState.targets[2].subtitle; changeAction: function(v) { screenState.setTarget(v) } }
        SettingsRadioTile {
            objectName: "customTargetTile"
            value: "custom"; groupValue: screenState.target; title: "Свой URL"; subtitle: screenState.customSubtitle
            changeAction: function(v) { urlField.text = screenState.customUrl; urlField.error = ""; urlDialog.open() }
        }
    }

    VornDialog {
        id: urlDialog
        objectName: "customUrlDialog"
        parent: T.Overlay.overlay
        title: "Свой URL"
        onOpened: urlField.field.forceActiveFocus()
        contentItem: SettingsTextField {
            id: urlField
            width: 320
            hint: "https://…"
            inputHints: Qt.ImhUrlCharactersOnly
        }
        footer: Row {
            padding: 16
            spacing: 8
            layoutDirection: Qt.RightToLeft
            AppButton {
                height: 40; label: "Сохранить"
                pressAction: function() {
                    urlField.error = screenState.saveCustomUrl(urlField.text)
                    if (urlField.error.length === 0)
                        urlDialog.close()
                }
            }
            AppButton {
                height: 40; tone: VornButtonTone.Outlined; label: "Отмена"
                pressAction: function() { urlDialog.close() }
            }
        }
    }
}
