import QtQuick
import Vorn.Settings

// The screens the settings window opens inside its content pane, by name.
// Each entry is a seam: while its screen's file is not in the application
// it does nothing; once the file lands it opens with what the screen takes.
QtObject {
    id: screens

    property var controller: null
    property var shell: null       // the desktop shell's objects
    property var hub: null
    property var navigator: null   // the content pane's stack
    property var openUrl: null     // opens a page of a pane page: (url, properties, onReturn)

    readonly property var table: ({
        "appearance": { url: "qrc:/qt/qml/Vorn/Settings/AppearanceScreen.qml", props: ["controller"] },
        "appJournal": { url: "qrc:/qt/qml/Vorn/Settings/AppJournalScreen.qml", props: ["controller", "openPage"] },
        "routing": { url: "qrc:/qt/qml/Vorn/Settings/RoutingScreen.qml", props: ["controller"] },
        "allSettings": { url: "qrc:/qt/qml/Vorn/Settings/AllSettingsScreen.qml", props: ["controller"] },
        "hotkeys": { url: "qrc:/qt/qml/Vorn/Shell/HotkeysScreen.qml", props: ["shell", "showTitleBar"] },
        "chainBuilder": { url: "qrc:/qt/qml/Vorn/Home/ChainBuilderScreen.qml", props: ["controller"] },
        "servicesCheck": { url: "qrc:/qt/qml/Vorn/Measure/ServicesCheckScreen.qml",
                           props: ["controller", "showTitleBar"] },
        "supportChat": { url: "qrc:/qt/qml/Vorn/Support/SupportChatScreen.qml",
                         props: ["controller", "subscriptionUrl", "navigator"] },
        "updatesCard": { url: "qrc:/qt/qml/Vorn/Updates/UpdatesSection.qml", props: ["controller"] }
    })

    function available(name) {
        const seam = table[name];
        return seam !== undefined && hub !== null && hub.hasScreen(seam.url);
    }
    function urlOf(name) { return available(name) ? table[name].url : ""; }
    // What the screen is given: only the properties it takes.
    function propertiesOf(name, extra) {
        // The pane has no frame: a page that can show its own title bar does.
        const values = { controller: screens.controller, shell: screens.shell, navigator: screens.navigator,
                         openPage: screens.openUrl, showTitleBar: true };
        for (const key in (extra || {}))
            values[key] = extra[key];
        if (values.link !== undefined)
            values.subscriptionUrl = values.link;
        const out = {};
        const wanted = table[name] ? table[name].props : [];
        for (let i = 0; i < wanted.length; ++i)
            if (values[wanted[i]] !== undefined)
                out[wanted[i]] = values[wanted[i]];
        return out;
    }
}
