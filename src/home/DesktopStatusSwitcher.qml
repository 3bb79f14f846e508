import QtQuick
import Vorn.Look

// The pane's switch between two keyed children: 320 ms, both stacked and
// centred, sliding up from a quarter of their height.
KeyedSwitcher {
    duration: 320
    inCurve: [0.215, 0.61, 0.355, 1.0, 1, 1]
    outCurve: [0.55, 0.055, 0.675, 0.19, 1, 1]
    slideFraction: 0.25
}
