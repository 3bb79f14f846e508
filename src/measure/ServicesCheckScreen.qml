import QtQuick
import QtQuick.Controls

// Where outside services open, per location.
Item {
    id: screen
    required property var controller
    property string locationName: ""
    property bool showTitleBar: false

    Label {
        anchors.centerIn: parent
        text: "Где работают сервисы"
    }
}
