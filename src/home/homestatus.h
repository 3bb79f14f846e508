#pragma once

#include "config/location.h"
#include "core/vpnconnection.h"
#include "look/colorscheme.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace vorn {

class AppController;

// The one value the phone and TV home screens show instead of the raw
// tunnel state.
// `protected` is a keyword here: its member carries a trailing underscore.
enum class HomeStatus { noServer, off, noInternet, connecting, checking, protected_, noTraffic, error, disconnecting };

// The member name ("protected" without the trailing mark).
QString homeStatusName(HomeStatus status);
// The stored lower-case word; the orb's accessible label.
QString homeStatusStoredWord(HomeStatus status);
// The word shown: capitalised, except "vorn" which is the application's name.
QString homeStatusWord(HomeStatus status);

bool isBrokenStatus(HomeStatus status);
bool isBackdropBusy(HomeStatus status);
bool isOrbBusy(HomeStatus status);
bool isOrbTappable(HomeStatus status);

// The switch, the tunnel, its health check, the internet check and the
// selection folded into one value.
struct HomeStatusInputs {
    bool switchingLocation = false;
    VpnStatus vpn = VpnStatus::stopped;
    bool tunnelCheckRunning = false;
    bool tunnelCheckPassed = false;
    std::optional<bool> internetOk;
    bool hasSelection = false;
};
HomeStatus homeStatusOf(const HomeStatusInputs& inputs);
HomeStatus homeStatusOf(const AppController& controller);

// Green below 150 ms, amber below 350, the scheme's error colour beyond.
QColor pingColor(const ColorScheme& scheme, int ms);
// The chip colour of a protocol label, lightened toward white in the dark scheme.
QColor protocolColor(const ColorScheme& scheme, const QString& label);

// A responding subscription location to offer instead of the selected one.
std::optional<Location> findFasterLocation(const std::optional<Location>& selected,
    const QHash<QString, std::optional<int>>& pings, const QList<Location>& locations, HomeStatus status);

// At most 140 code points, then "…"; never cuts a surrogate pair.
QString shortenMessage(const QString& text);

// The home screens' one automatic ping after their first frame: asked for by
// the setting, nothing measuring yet, something to measure.
bool automaticPingDue(const AppController& controller);

} // namespace vorn
