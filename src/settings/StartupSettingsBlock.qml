import QtQuick
import Vorn.Settings

// The start-up section: the open-at-login switch, the two switches it
// brings along while on, and the window's switch and hot keys. The window's
// state writes the switches and rebuilds the block after each write.
DesktopSettingsBlocks {}
