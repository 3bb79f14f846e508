import QtQuick
import Vorn.Look

// The icon of a service's state on a card, in the state's colour; `look` is
// that colour for the text and background beside it.
Text {
    // A row of a card: its state ("works", "blocked", "unreachable",
    // "checking", "unchecked") and the state's colour from the engine.
    property var row: ({})
    property real size: 20
    readonly property color look: row.state === "blocked" ? Theme.error
        : row.state === "works" || row.state === "unreachable" ? row.colour
        : Theme.onSurfaceVariant

    text: row.state === "works" ? "\ue86c" : row.state === "blocked" ? "\ue14b"
        : row.state === "unreachable" ? "\ue000" : row.state === "checking" ? "\ue863" : "\ue836"
    font.family: Theme.iconFontFamily
    font.pixelSize: size
    color: look
}
