import QtQuick
import QtQuick.Controls

// The speed test page.
Item {
    id: screen
    required property var controller
    property string locationName: ""

    Label {
        anchors.centerIn: parent
        text: "Тест скорости"
    }
}
