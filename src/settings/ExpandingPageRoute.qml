import QtQuick
import Qt5Compat.GraphicalEffects
import Vorn.Look
import Vorn.Settings

// The page route that grows out of a rectangle (the control that opened it):
// the page is laid out at the growing rectangle's size, scaled from 0.9,
// faded in, painted over the theme's background and clipped to a rounded
// rectangle whose radius shrinks from half the source's short side to 12.
// At the end the page is shown plainly, filling its stack again.
Item {
    id: route

    property real t: 1
    property rect source
    property Item target: null
    readonly property bool hardware: GraphicsInfo.api !== GraphicsInfo.Software
    readonly property real radius: {
        const start = Math.min(source.width, source.height) / 2;
        return start + (12 - start) * Math.min(1, t);
    }
    readonly property bool running: growth.running
    enabled: false

    function lerp(a, b, k) { return a + (b - a) * k; }
    // A rectangle with an area (a bare point or nothing is not one).
    function isRect(r) { return !!r && r.width > 0 && r.height > 0; }

    // sourceRect: in window coordinates. Forward grows the current page;
    // back shrinks the given (leaving) page into the rectangle again.
    function grow(item, sourceRect) { start(item, sourceRect, false) }
    function playBack(item, sourceRect) { start(item, sourceRect, true) }
    function start(item, sourceRect, back) {
        if (!item || !route.isRect(sourceRect))
            return;
        if (target)
            finish();
        const origin = route.mapFromItem(null, sourceRect.x, sourceRect.y);
        source = Qt.rect(origin.x, origin.y, sourceRect.width, sourceRect.height);
        target = item;
        t = back ? 1 : 0;
        item.x = Qt.binding(function() { return route.lerp(route.source.x, 0, route.t); });
        item.y = Qt.binding(function() { return route.lerp(route.source.y, 0, route.t); });
        item.width = Qt.binding(function() { return route.lerp(route.source.width, route.width, route.t); });
        item.height = Qt.binding(function() { return route.lerp(route.source.height, route.height, route.t); });
        item.scale = Qt.binding(function() { return route.lerp(0.9, 1, route.t); });
        if (!back) { // the stack's pop fades the leaving page itself
            item.opacity = Qt.binding(function() { return fade.valueAt(route.t); });
            // The page fades in over an opaque rectangle of the theme's
            // background, so the page beneath does not show through it.
            backdrop = backdropComponent.createObject(item.parent, { page: item });
        }
        if (hardware) {
            item.layer.effect = maskEffect;
            item.layer.enabled = true;
        } else {
            cover = coverComponent.createObject(item);
        }
        growth.from = back ? 1 : 0;
        growth.to = back ? 0 : 1;
        growth.duration = back ? 220 : 360; // back: within the stack's pop fade
        growth.easing.bezierCurve = back ? [0.55, 0.055, 0.675, 0.19, 1, 1] : [0.2, 0.9, 0.1, 1.0, 1, 1];
        leaving = back;
        growth.restart();
    }
    property bool leaving: false
    property Item cover: null
    property Item backdrop: null
    function dropBackdrop() {
        if (backdrop) {
            backdrop.destroy();
            backdrop = null;
        }
    }

    // A page that has shrunk away is being removed: only let go of it.
    function release() {
        target = null;
        dropBackdrop();
        if (cover) {
            cover.destroy();
            cover = null;
        }
    }
    function finish() {
        const item = target;
        target = null;
        dropBackdrop();
        if (cover) {
            cover.destroy();
            cover = null;
        }
        if (!item)
            return;
        item.layer.enabled = false;
        item.x = 0;
        item.y = 0;
        item.scale = 1;
        item.opacity = 1;
        item.width = Qt.binding(function() { return route.width; });
        item.height = Qt.binding(function() { return route.height; });
    }

    NumberAnimation {
        id: growth
        target: route
        property: "t"
        from: 0
        to: 1
        duration: 360
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.2, 0.9, 0.1, 1.0, 1, 1]
        onFinished: route.leaving ? route.release() : route.finish()
    }
    // The page's opacity follows 0.15..0.7 of the way with its own curve.
    QtObject {
        id: fade
        property var curve: [0.0, 0.0, 0.58, 1.0]
        function valueAt(t) {
            const k = Math.max(0, Math.min(1, (t - 0.15) / (0.7 - 0.15)));
            return route.cubic(k);
        }
    }
    // The y of cubic-bezier(0, 0, 0.58, 1) at x = k, solved by bisection.
    function cubic(k) {
        let lo = 0, hi = 1, u = k;
        for (let i = 0; i < 20; ++i) {
            u = (lo + hi) / 2;
            const x = 3 * (1 - u) * u * u * 0.58 + u * u * u;
            if (x < k) lo = u; else hi = u;
        }
        return 3 * (1 - u) * (1 - u) * u * 0 + 3 * (1 - u) * u * u * 1 + u * u * u;
    }

    Component {
        id: maskEffect
        OpacityMask {
            maskSource: Rectangle {
                width: route.target ? route.target.width : 0
                height: route.target ? route.target.height : 0
                radius: route.radius
            }
        }
    }
    Component {
        id: backdropComponent
        Rectangle {
            property Item page
            x: page ? page.x : 0
            y: page ? page.y : 0
            z: page ? page.z - 0.5 : 0
            width: page ? page.width : 0
            height: page ? page.height : 0
            scale: page ? page.scale : 1
            radius: route.radius
            antialiasing: true
            color: Theme.surface
        }
    }
    // Without effects: the corners outside the rounded rectangle painted in
    // the background colour.
    Component {
        id: coverComponent
        RoundedCornerMask {
            anchors.fill: parent
            z: 1000
            radius: route.radius
            color: Theme.surface
        }
    }
}
