#pragma once

#include "settings/settingssearch.h"

#include <QVariantList>

namespace vorn {

class SettingsStore;

// What the cards of the desktop settings window show, read at one moment.
struct DesktopSettingsValues {
    bool tun = true;
    bool advanced = false;
    bool launchAtStartup = false;
    bool autostartInTray = false;
    bool autoconnectOnLaunch = false;
    bool minimizeToTray = true;
    bool hasSubscriptionLink = false;
    QString websiteText;

    static DesktopSettingsValues read(const SettingsStore& settings, const SettingsLinks& links);
};

// The keys of the rows, which the window runs (links) or writes (switches).
namespace DesktopSettingsKeys {
inline const QString tunMode = QStringLiteral("mode:tun");
inline const QString proxyMode = QStringLiteral("mode:proxy");
inline const QString launchAtStartup = QStringLiteral("launchAtStartup");
inline const QString autostartInTray = QStringLiteral("autostartInTray");
inline const QString autoconnectOnLaunch = QStringLiteral("autoconnectOnLaunch");
inline const QString minimizeToTray = QStringLiteral("minimizeToTray");
inline const QString advancedMode = QStringLiteral("advancedMode");
inline const QString serviceBot = QStringLiteral("serviceBot");
inline const QString support = QStringLiteral("support");
inline const QString website = QStringLiteral("website");
} // namespace DesktopSettingsKeys

// The body of a section card as a list of blocks, each a map with "kind":
// "groupTitle" {text}; "card" {rows: [{kind "link" | "switch", key, icon,
// title, subtitle, value}]}; "modeCards" {cards: [{key, icon, title,
// description, badge, note, selected}]}; "note" {text}; "gap" {height};
// "updates". Link rows that open a page carry the page's name as their key.
QVariantList desktopSectionBody(DesktopSection section, const DesktopSettingsValues& values);

} // namespace vorn
