/*
 * Splits the locations into a pinned head and a remaining part, orders each in its own way and
 * returns them joined. The pins come from the controller's settings, the speeds and pings from the
 * controller itself, so the result holds for the moment of the call. The chosen sort touches the
 * unpinned part alone.
 */
#include "core/locationsort.h"

#include "core/appcontroller.h"
#include "store/settingsstore.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace vorn {

namespace {

// An unmeasured location sorts after every measured one.
constexpr int kUnmeasuredPing = 1 << 30;

} // namespace

QList<Location> sortDesktopLocations(
    const AppController& controller, const QList<Location>& locations, DesktopSort sort)
{
    const QStringList pinned = controller.settings().pinned();
    const QSet<QString> pinnedSet(pinned.begin(), pinned.end());
    QList<Location> head;
    // The pins drive the outer loop, which gives the head its pin order. A pin without a matching
    // location adds nothing.
    for (const QString& name : pinned)
        for (const Location& location : locations)
            if (location.name() == name)
                head << location;
    QList<Location> rest;
    for (const Location& location : locations)
        if (!pinnedSet.contains(location.name()))
            rest << location;

    // Each key is read once per location, not once per comparison: the
    // list is sorted on every keystroke of the search at thousands of rows.
    const auto sortBy = [&rest](auto keyOf, auto before) {
        using Key = decltype(keyOf(rest.first()));
        std::vector<std::pair<Key, qsizetype>> keys;
        keys.reserve(rest.size());
        for (qsizetype i = 0; i < rest.size(); ++i)
            keys.emplace_back(keyOf(rest.at(i)), i);
        // Stable, so locations with equal keys keep their order from the input.
        std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) { return before(a.first, b.first); });
        QList<Location> sorted;
        sorted.reserve(rest.size());
        for (const auto& key : keys)
            sorted << rest.at(key.second);
        rest = std::move(sorted);
    };
    if (rest.isEmpty())
        return head;
    switch (sort) {
    case DesktopSort::none:
        break;
    case DesktopSort::name:
        sortBy([](const Location& l) { return locationDisplayName(l).toLower(); },
            [](const QString& a, const QString& b) { return a < b; });
        break;
    case DesktopSort::speed:
        // A missing speed counts as -1, which the descending order puts last: 40, 12, 0, -1.
        sortBy([&](const Location& l) { return controller.speeds().value(l.name()).value_or(-1.0); },
            [](double a, double b) { return a > b; });
        break;
    case DesktopSort::ping:
        sortBy(
            [&](const Location& l) {
                // Pings sort ascending, where -1 would come first, so a negative value is swapped
                // for the large constant.
                const int ping = controller.pings().value(l.name()).value_or(-1);
                return ping < 0 ? kUnmeasuredPing : ping;
            },
            [](int a, int b) { return a < b; });
        break;
    }
    return head + rest;
}

} // namespace vorn
