import QtQuick
import Vorn.Look
import Vorn.Settings

// A choice row: the radio mark, then the title over the subtitle. A tap
// anywhere hands the row's value to onChanged.
SettingsTile {
    id: tile

    property var value
    property var groupValue
    property var changeAction: null // function(value)
    readonly property bool selected: value === groupValue

    badge: Text {
        objectName: "radioMark"
        width: 24; height: 24
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: tile.selected ? "\ue837" : "\ue836"
        font.family: Theme.iconFontFamily
        font.pixelSize: 24
        color: tile.selected ? Theme.primary : Theme.onSurfaceVariant
    }
    trailing: Item { implicitWidth: 0; implicitHeight: 0 }
    onTapped: {
        Haptics.hapticTap()
        if (typeof changeAction === "function")
            changeAction(value)
    }
}
