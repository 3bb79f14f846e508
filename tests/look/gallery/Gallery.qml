import QtQuick
import QtQuick.Controls
import Vorn.Look

ApplicationWindow {
    id: window

    property var flagCodes: []

    width: 1100
    height: 1500
    visible: true
    title: "vorn — look gallery"
    color: Theme.surface

    component Heading: Text {
        color: Theme.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 18
        font.weight: Font.Bold
    }

    Flickable {
        anchors.fill: parent
        contentHeight: page.implicitHeight + 48
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: page
            x: 24
            y: 24
            width: window.width - 48
            spacing: 16

            Heading { text: "Кнопки" }
            Row {
                spacing: 12
                AppButton { width: 180; height: 48; label: "Подключить"; pressAction: function() { ToastHost.showToast("Подключено") } }
                AppButton { width: 180; height: 48; tone: VornButtonTone.Tonal; symbol: "\ue5d5"; label: "Обновить"; pressAction: function() { ToastHost.showToast("Подписка обновлена") } }
                AppButton { width: 180; height: 48; tone: VornButtonTone.Outlined; label: "Отмена"; pressAction: function() { ToastHost.showToast("Не удалось обновить подписку") } }
                AppButton { width: 180; height: 48; label: "Недоступно" }
                AppButton { width: 150; height: 48; tone: VornButtonTone.Tonal; label: "Очень длинная подпись кнопки"; pressAction: function() { ToastHost.showToast("Ссылка скопирована") } }
            }

            Heading { text: "Выбор" }
            SegmentedChooser {
                id: chooser
                width: 520
                options: [{ value: "tun", label: "TUN" }, { value: "proxy", label: "Системный прокси" }, { value: "off", label: "Выкл" }]
                icons: ["\ue8e8", "\ue80d", "\ue8f5"]
                selected: "proxy"
                onChosen: (value) => selected = value
            }
            Row {
                spacing: 24
                VornSwitch { checked: true }
                VornSwitch {}
                VornSlider { width: 240; value: 0.4 }
                AppButton { width: 200; height: 40; tone: VornButtonTone.Outlined; label: "Открыть диалог"; pressAction: function() { dialog.open() } }
            }

            Heading { text: "Фокус и карточки" }
            Row {
                spacing: 24
                FocusRing {
                    width: 180; height: 48; radius: 24
                    AppButton { anchors.fill: parent; label: "Tab сюда"; pressAction: function() {} }
                }
                PressableCard {
                    width: 220; height: 64; radius: 20
                    onTapped: ToastHost.showToast("Карточка нажата", "info")
                    Rectangle { anchors.fill: parent; radius: 20; color: "transparent"; border.color: Theme.outlineVariant }
                    Text { anchors.centerIn: parent; text: "PressableCard"; color: Theme.onSurface; font.family: Theme.fontFamily }
                }
                PressableCard {
                    width: 220; height: 64; radius: 20; tvMode: true
                    Text {
                        anchors.centerIn: parent
                        text: TvFocus.focused ? "TV: в фокусе" : "TV: Tab сюда"
                        color: TvFocus.focused ? Theme.onInverseSurface : Theme.onSurface
                        font.family: Theme.fontFamily
                    }
                }
            }

            Heading { text: "Прогресс и загрузка" }
            WavyProgressBar { width: 520; value: 0.65 }
            WavyProgressBar { width: 520; value: 0 }
            WavyProgressBar { width: 520 }
            Row {
                spacing: 24
                LoadingIndicator { size: 96 }
                LoadingIndicator { size: 48 }
                LoadingIndicator { size: 18 }
                LoadingIndicator { size: 96; morphing: false }
                LoadingIndicator { size: 48; morphing: false; color: Theme.tertiary }
                PulseScale {
                    id: pulse
                    width: 120; height: 48
                    Rectangle { anchors.fill: parent; radius: 12; color: Theme.tertiaryContainer
                        Text { anchors.centerIn: parent; text: "Пульс"; color: Theme.onTertiaryContainer; font.family: Theme.fontFamily } }
                    Timer { interval: 1500; running: true; repeat: true; onTriggered: pulse.trigger = !pulse.trigger }
                }
            }
            Row {
                spacing: 8
                Repeater {
                    model: 8
                    StaggeredEntrance {
                        required property int index
                        index: index
                        width: 48; height: 48
                        Rectangle { anchors.fill: parent; radius: 12; color: Theme.secondaryContainer }
                    }
                }
            }

            Heading { text: "Середина каждого перехода загрузчика" }
            Row {
                spacing: 12
                Repeater {
                    model: 7
                    MorphShapeItem {
                        id: morph
                        required property int index
                        width: 64; height: 64
                        color: Theme.primary
                        animation: ShapeMorphAnimation { running: false; elapsed: 325 + 650 * morph.index }
                    }
                }
            }

            Heading { text: "Формы" }
            Flow {
                width: parent.width
                spacing: 12
                Repeater {
                    model: ["circle", "square", "slanted", "arch", "pill", "gem", "sunny", "cookie9Sided", "clover4Leaf", "flower", "puffy", "cookie6Sided", "softBurst", "pentagon", "cookie4Sided", "oval"]
                    Column {
                        required property string modelData
                        spacing: 4
                        ShapeItem { width: 56; height: 56; shape: modelData; color: Theme.primary }
                        Text { text: modelData; font.pixelSize: 10; color: Theme.onSurfaceVariant; width: 56; elide: Text.ElideRight }
                    }
                }
            }

            Heading { text: "Форма значков: " + IconShapes.labelOf(IconShapes.activeIconShapeId) }
            Flow {
                width: parent.width
                spacing: 12
                Repeater {
                    model: IconShapes.options
                    Column {
                        required property var modelData
                        spacing: 4
                        ShapeItem {
                            width: 48; height: 48; iconShapeId: modelData.id
                            color: IconShapes.activeIconShapeId === modelData.id ? Theme.primary : Theme.secondaryContainer
                            TapHandler { onTapped: IconShapes.activeIconShapeId = parent.modelData.id }
                        }
                        Text { text: modelData.label; font.pixelSize: 10; color: Theme.onSurfaceVariant; width: 48; elide: Text.ElideRight }
                    }
                }
            }

            Heading { text: "Флаги" }
            Row {
                spacing: 8
                FlagBadge { countryCode: ""; label: "Берлин"; size: 40 }
                FlagBadge { countryCode: "xyz"; label: "ёлка"; size: 40 }
                FlagBadge { countryCode: ""; label: ""; size: 40 }
            }
            Flow {
                width: parent.width
                spacing: 6
                Repeater {
                    model: window.flagCodes
                    FlagBadge { required property string modelData; countryCode: modelData; label: modelData; size: 32 }
                }
            }
        }
    }

    VornDialog {
        id: dialog
        title: "Удалить подписку?"
        Text { text: "Локации пропадут из списка."; color: Theme.onSurfaceVariant; font.family: Theme.fontFamily }
    }

    ToastOverlay {}
}
