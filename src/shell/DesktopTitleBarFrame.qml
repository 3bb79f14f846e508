import QtQuick
import QtQuick.Window
import Vorn.Look

// The 28 px band over the desktop window: dragging it moves the window, a
// double click maximises or restores it.
Rectangle {
    id: band
    height: 28
    color: Theme.surface

    MouseArea {
        anchors.fill: parent
        onPressed: if (band.Window.window) band.Window.window.startSystemMove()
        onDoubleClicked: {
            const w = band.Window.window
            if (!w)
                return
            if (w.visibility === Window.Maximized)
                w.showNormal()
            else
                w.showMaximized()
        }
    }
}
