import QtQuick
import QtQuick.Window
import Vorn.Look

// The root window: the desktop frame on the desktop, the phone shell or the
// TV home on Android, with the toasts over all of them.
Window {
    id: root

    required property var controller
    required property var shell

    title: "vorn"
    width: 1040
    height: 700
    minimumWidth: shell.layout === "desktop" ? 820 : 0
    minimumHeight: shell.layout === "desktop" ? 560 : 0
    visible: false
    color: Theme.surface

    onWidthChanged: shell.updateLayout(width, height)
    onHeightChanged: shell.updateLayout(width, height)

    Loader {
        id: layoutLoader
        objectName: "layoutLoader"
        anchors.fill: parent
        sourceComponent: root.shell.layout === "desktop" ? desktopLayout
                       : root.shell.layout === "tv" ? tvLayout : phoneLayout
    }

    Component { id: desktopLayout; DesktopShell { controller: root.controller; shell: root.shell } }
    Component { id: phoneLayout; PhoneShell { controller: root.controller; shell: root.shell } }
    Component { id: tvLayout; TvShell { controller: root.controller; shell: root.shell } }

    // Snow over the whole application for a festive palette; the phone's
    // scrolling lists pause it.
    ParticleOverlay {
        anchors.fill: parent
        visible: FestiveSnow.shownFor(root.controller, root.controller.settingsRevision)
        scrolling: root.shell.layout === "phone" && root.shell.scrollActivity.isScrolling
    }

    ToastOverlay {}
    FrameTimingOverlay { visible: root.controller.showPerformanceOverlay }
}
