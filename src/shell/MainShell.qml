import QtQuick
import QtQuick.Window
import Vorn.Look
import Vorn.Shell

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

    // Re-reads the look settings on start and on every settings revision
    // and hands them to the whole window.
    RootAppState {
        id: rootState
        objectName: "rootAppState"
        controller: root.controller
    }

    // The whole application laid out on a logical screen of the window's
    // size divided by the interface scale.
    UiScaleBox {
        id: scaleBox
        objectName: "uiScaleBox"
        anchors.fill: parent
        uiScale: Theme.scale

        // The layout is loaded by its address, so that the start loads only the
        // chosen layout's screens, not the other two's.
        Loader {
            id: layoutLoader
            objectName: "layoutLoader"
            anchors.fill: parent
            function load() {
                const layout = root.shell.layout
                const url = Qt.resolvedUrl(layout === "desktop" ? "DesktopShell.qml"
                                           : layout === "tv" ? "TvShell.qml" : "PhoneShell.qml")
                if (source.toString() !== url.toString())
                    setSource(url, { controller: root.controller, shell: root.shell })
            }
            Component.onCompleted: load()
            Connections {
                target: root.shell
                function onLayoutChanged() { layoutLoader.load() }
            }
        }

        // Snow over the whole application for a festive palette; the phone's
        // scrolling lists pause it. Made only while shown: hidden, its layer
        // still painted a window-sized picture.
        Loader {
            anchors.fill: parent
            active: rootState.festive
            sourceComponent: ParticleOverlay {
                scrolling: root.shell.layout === "phone" && root.shell.scrollActivity.isScrolling
            }
        }

        ToastOverlay {}
    }

    Loader {
        anchors.fill: parent
        z: 1000
        active: root.controller.showPerformanceOverlay
        sourceComponent: FrameTimingOverlay {}
    }
}
