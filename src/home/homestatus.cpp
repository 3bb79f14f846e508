/*
 * Reduces the tunnel, its health check, the internet check and the selection to one HomeStatus,
 * from which the words and the flags for the orb and the backdrop are read. The overload taking
 * the controller only gathers the inputs; the one taking HomeStatusInputs holds the order of
 * precedence. Beside that stand the ping and protocol colours, the search for a faster location
 * and the cutting of long messages.
 */
#include "home/homestatus.h"

#include "core/appcontroller.h"

#include <array>
#include <limits>

namespace vorn {

namespace {

constexpr QRgb kGood = 0xFF3FBF7F;
constexpr QRgb kFair = 0xFFE0A33A;
constexpr int kFairFrom = 150;
constexpr int kBadFrom = 350;
constexpr int kWorthSwitchingMs = 10;
constexpr qsizetype kMessageLimit = 140;
constexpr double kDarkLift = 0.45;

struct StatusText {
    const char* name;
    const char* word;
};

// In the order of the enumeration.
constexpr std::array<StatusText, 9> kStatusTexts { {
    { "noServer", "vorn" },
    { "off", "не защищено" },
    { "noInternet", "нет интернета" },
    { "connecting", "подключаемся" },
    { "checking", "проверяем" },
    { "protected", "защищено" },
    { "noTraffic", "нет трафика" },
    { "error", "ошибка" },
    { "disconnecting", "отключаемся" },
} };

// The enumeration value is the index, so a new status needs its texts at the same position in
// kStatusTexts.
const StatusText& textsOf(HomeStatus status)
{
    return kStatusTexts[size_t(status)];
}

QColor liftedInDark(const ColorScheme& scheme, QRgb colour)
{
    if (scheme.brightness != Brightness::dark)
        return QColor::fromRgb(colour);
    // Moves a channel 45 % of the way to 255: 63 becomes 63 + 86.4, rounded to 149.
    const auto lift = [](int c) { return qRound(c + (255 - c) * kDarkLift); };
    return QColor(lift(qRed(colour)), lift(qGreen(colour)), lift(qBlue(colour)));
}

} // namespace

QString homeStatusName(HomeStatus status)
{
    return QString::fromLatin1(textsOf(status).name);
}

QString homeStatusStoredWord(HomeStatus status)
{
    return QString::fromUtf8(textsOf(status).word);
}

QString homeStatusWord(HomeStatus status)
{
    QString word = homeStatusStoredWord(status);
    if (status == HomeStatus::noServer || word.isEmpty())
        return word;
    return word.left(1).toUpper() + word.mid(1);
}

bool isBrokenStatus(HomeStatus status)
{
    return status == HomeStatus::noInternet || status == HomeStatus::noTraffic || status == HomeStatus::error;
}

bool isBackdropBusy(HomeStatus status)
{
    return isOrbBusy(status) || status == HomeStatus::disconnecting;
}

bool isOrbBusy(HomeStatus status)
{
    return status == HomeStatus::connecting || status == HomeStatus::checking;
}

bool isOrbTappable(HomeStatus status)
{
    return status != HomeStatus::disconnecting && status != HomeStatus::noServer;
}

HomeStatus homeStatusOf(const HomeStatusInputs& in)
{
    // A switch outranks the tunnel state, so a tunnel stopping or failing meanwhile still reads as
    // connecting.
    if (in.switchingLocation)
        return HomeStatus::connecting;
    switch (in.vpn) {
    case VpnStatus::error:
        return HomeStatus::error;
    case VpnStatus::stopping:
        return HomeStatus::disconnecting;
    case VpnStatus::running:
        // A passed check wins over a running one, so a repeated check does not turn protected back
        // into checking.
        if (in.tunnelCheckPassed)
            return HomeStatus::protected_;
        return in.tunnelCheckRunning ? HomeStatus::checking : HomeStatus::noTraffic;
    case VpnStatus::starting:
        return HomeStatus::connecting;
    case VpnStatus::stopped:
        break;
    }
    // Only a known failure counts; an unset value falls through to the selection.
    if (in.internetOk == false)
        return HomeStatus::noInternet;
    return in.hasSelection ? HomeStatus::off : HomeStatus::noServer;
}

HomeStatus homeStatusOf(const AppController& controller)
{
    return homeStatusOf(HomeStatusInputs {
        .switchingLocation = controller.switchingLocation(),
        .vpn = controller.vpn()->status(),
        .tunnelCheckRunning = controller.tunnelChecking(),
        .tunnelCheckPassed = controller.tunnelOk(),
        .internetOk = controller.internetOk(),
        .hasSelection = controller.selectedLocation().has_value(),
    });
}

QColor pingColor(const ColorScheme& scheme, int ms)
{
    if (ms < kFairFrom)
        return QColor::fromRgb(kGood);
    if (ms < kBadFrom)
        return QColor::fromRgb(kFair);
    return QColor::fromRgb(scheme[ColorRole::error]);
}

QColor protocolColor(const ColorScheme& scheme, const QString& label)
{
    // Labels are compared in lower case, and an unlisted one keeps the default colour below.
    const QString key = label.toLower();
    QRgb colour = 0xFF7FA7B0;
    if (key == u"auto" || key == u"автовыбор")
        colour = kGood;
    else if (key == u"hysteria")
        colour = 0xFFB98CF5;
    else if (key == u"vless")
        colour = 0xFF4A90D9;
    else if (key == u"trojan")
        colour = 0xFFE0864A;
    return liftedInDark(scheme, colour);
}

std::optional<Location> findFasterLocation(const std::optional<Location>& selected,
    const QHash<QString, std::optional<int>>& pings, const QList<Location>& locations, HomeStatus status)
{
    if (!selected)
        return std::nullopt;
    // A replacement is offered only while the tunnel is off, passes no traffic or has failed.
    if (status != HomeStatus::off && status != HomeStatus::noTraffic && status != HomeStatus::error)
        return std::nullopt;
    const Location* best = nullptr;
    int bestMs = std::numeric_limits<int>::max();
    for (const Location& location : locations) {
        if (location.name() == selected->name())
            continue;
        // An absent name and one stored without a result both give an empty optional. Values below
        // 1 are skipped too, and on a tie the earlier location stays.
        const std::optional<int> ms = pings.value(location.name());
        if (!ms || *ms < 1 || *ms >= bestMs)
            continue;
        best = &location;
        bestMs = *ms;
    }
    if (!best)
        return std::nullopt;
    // While off, the gain must reach 10 ms: with the selected one at 50, a best of 45 is dropped
    // and 40 is offered. Without a positive ping for the selected one, the best is offered. After
    // noTraffic or error it is offered even when slower.
    if (status == HomeStatus::off) {
        const std::optional<int> current = pings.value(selected->name());
        if (current && *current > 0 && *current - bestMs < kWorthSwitchingMs)
            return std::nullopt;
    }
    return *best;
}

bool automaticPingDue(const AppController& controller)
{
    return controller.settings().pingAuto() && controller.pinging().isEmpty() && !controller.allLocations().isEmpty();
}

QString shortenMessage(const QString& text)
{
    qsizetype units = 0;
    // units counts UTF-16 units and points counts code points. The limit is tested before
    // advancing, so a text of exactly 140 points returns whole and one of 141 keeps 140 plus the
    // ellipsis.
    for (qsizetype points = 0; units < text.size(); ++points) {
        if (points == kMessageLimit)
            return text.left(units) + QChar(0x2026);
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    }
    return text;
}

} // namespace vorn
