import QtQuick
import Vorn.Look

// Asks whether the operator helped; both answers wait while one is sent.
Rectangle {
    id: card

    property bool busy: false
    property var choice: null // function(helpful)

    implicitHeight: column.implicitHeight + 32
    radius: 22
    color: Theme.surfaceContainerHigh

    Column {
        id: column
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 12
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Помог ли тебе оператор?"
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.weight: Font.Bold
            wrapMode: Text.Wrap
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            AppButton {
                objectName: "ratingYes"
                width: 120; height: 44
                tone: VornButtonTone.Tonal
                symbol: "\ue8dc"
                label: "Да"
                pressAction: card.busy ? null : function() { card.choice(true) }
            }
            AppButton {
                objectName: "ratingNo"
                width: 120; height: 44
                tone: VornButtonTone.Tonal
                symbol: "\ue8db"
                label: "Нет"
                pressAction: card.busy ? null : function() { card.choice(false) }
            }
        }
    }
}
