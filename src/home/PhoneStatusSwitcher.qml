import QtQuick
import Vorn.Look

// The phone home's switch of a keyed child: in over 480 ms, out over 260 ms,
// rising from 22 % of its height and growing from 0.96.
KeyedSwitcher {
    duration: 480
    inCurve: [0.05, 0.7, 0.1, 1.0, 1, 1]
    outCurve: [0.55, 0.055, 0.675, 0.19, 1, 1]
    slideFraction: 0.22
    scaleFrom: 0.96
    fillWidth: true
    clip: true
}
