// A benchmark target, not a test: 5,000 locations in the desktop list model;
// the median time of one keystroke of a five-letter query (filter, order and
// difference) and of one ping result arriving for one row.
#include "home/desktoplocationlist.h"
#include "peers/connectfixture.h"
#include "store/settingsstore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vorn;

namespace {

// Takes the samples by value, so sorting leaves the caller's order alone. The list must not be
// empty. With an even count it gives the upper of the two middle values: for 30 samples that is
// index 15, the sixteenth smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QGuiApplication is constructed, so the variable has to be
    // set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    test::ControllerFixture fixture;
    AppController& c = fixture.make();
    const QStringList cities { "Франкфурт", "Амстердам", "Хельсинки", "Стокгольм", "Варшава", "Рига", "Таллин",
        "Париж", "Лондон", "Нью-Йорк" };
    QList<Location> locations;
    // The number in the name keeps all 5,000 names distinct, which matters because pings are
    // stored by name. Every tenth location is an "Амстердам" one, 500 in all, and pings run from
    // 20 to 319.
    for (int i = 0; i < 5000; ++i) {
        nlohmann::ordered_json outbound = { { "protocol", i % 2 ? "vless" : "trojan" }, { "tag", "proxy" } };
        locations << Location(cities[i % cities.size()] + QStringLiteral(" %1").arg(i), { { "outbounds", { outbound } } });
        c.pingsRef().insert(locations.last().name(), 20 + i % 300);
    }
    c.setLocations(locations);
    c.settings().setLocationSort(QStringLiteral("ping"));
    c.settings().setPinned({ locations[10].name(), locations[20].name() });

    DesktopLocationListModel model;
    model.setController(&c);
    const QString query = QStringLiteral("амсте");
    std::vector<double> keystrokes;
    for (int round = 0; round < 5; ++round) {
        for (int n = 1; n <= query.size(); ++n) {
            QElapsedTimer timer;
            timer.start();
            model.setQuery(query.left(n));
            keystrokes.push_back(timer.nsecsElapsed() / 1e6);
        }
        // Clearing the query is timed as a sixth sample and lets the next round start unfiltered:
        // 5 rounds of 6 give 30 samples.
        QElapsedTimer timer;
        timer.start();
        model.setQuery(QString());
        keystrokes.push_back(timer.nsecsElapsed() / 1e6);
    }

    std::vector<double> pings;
    for (int i = 0; i < 30; ++i) {
        // The insert stays outside the timer. Location 100 falls from 120 to 5, so under the ping
        // order its row has to move.
        c.pingsRef().insert(locations[100 + i].name(), 5 + i);
        QElapsedTimer timer;
        timer.start();
        c.notify();
        pings.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("5000 rows: median keystroke %.2f ms (max %.2f), median ping result %.2f ms (max %.2f)\n",
        median(keystrokes), *std::max_element(keystrokes.begin(), keystrokes.end()), median(pings),
        *std::max_element(pings.begin(), pings.end()));
    return 0;
}
