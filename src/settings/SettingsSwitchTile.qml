import QtQuick
import Vorn.Look
import Vorn.Settings

// A tile with a switch; a tap anywhere in the row toggles, and the badge
// takes the active colours while the value is on.
SettingsTile {
    id: tile

    property bool value: false
    signal toggled(bool value)

    badgeShowsIcon: true
    badge: SettingsIconBadge {
        icon: tile.icon
        active: tile.value
    }
    trailing: VornSwitch {
        objectName: "tileSwitch"
        checkable: false
        checked: tile.value
        onClicked: tile.toggled(!tile.value)
    }
    onTapped: toggled(!value)
}
