import QtQuick
import Vorn.Look
import Vorn.Measure

// A service's icon: its logo in the service's colour (the text colour when
// it has none), or for a site of the user's a generic icon.
ServiceMark {
    // A chip or row of ServicesCheckScreenState: logo and colour.
    property var service: ({})
    readonly property color serviceColour: service.serviceColour !== undefined && service.serviceColour.a > 0
        ? service.serviceColour : Theme.onSurface
    logo: service.logo || ""
    tint: serviceColour
}
