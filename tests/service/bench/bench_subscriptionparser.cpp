// Times parsing a subscription of 5,000 locations into locations and prints
// the median of several runs, the heap the parsed list holds, and what a pin
// costs the controller beside that many cached locations.
#include "core/appcontroller.h"
#include "core/vpnconnection.h"
#include "platform/clock.h"
#include "platform/fakehost.h"
#include "platform/keyvaluestore.h"
#include "service/subscriptionparser.h"
#include "store/settingsstore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <qcorotask.h>

#include <nlohmann/json.hpp>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using json = nlohmann::ordered_json;

namespace {

// The count of entries generated and also the count main() expects back from the parser.
constexpr int kLocations = 5000;
constexpr int kRuns = 15;

// Builds the subscription as JSON text. Address and remark carry the index, so the locations
// differ from each other, while the remaining fields are the same. Lists are written with
// json::array() because nested braces holding key and value pairs become objects.
QString bigSubscription()
{
    json list = json::array();
    for (int i = 0; i < kLocations; ++i) {
        const std::string tag = "proxy";
        json outbound = { { "protocol", "vless" }, { "tag", tag },
            { "settings",
                { { "vnext",
                    json::array({ { { "address", "node" + std::to_string(i) + ".example.net" }, { "port", 443 },
                        { "users", json::array({ { { "id", "0f0e0d0c-0b0a-4908-8706-050403020100" },
                                       { "encryption", "none" }, { "flow", "xtls-rprx-vision" } } }) } } }) } } },
            { "streamSettings",
                { { "network", "tcp" }, { "security", "reality" },
                    { "realitySettings", { { "serverName", "www.example.com" }, { "publicKey", "k" } } } } } };
        list.push_back({ { "remarks", "🇩🇪 Location " + std::to_string(i) },
            { "outbounds", json::array({ outbound, { { "protocol", "freedom" }, { "tag", "direct" } } }) },
            { "routing", { { "rules", json::array() } } } });
    }
    return QString::fromStdString(list.dump());
}

// Takes its own copy, so sorting leaves the caller's order alone. The vector must not be empty.
// With 21 times it returns index 10, the middle one.
double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A pin rebuilds the shown list from the cached body.
double pinMs(const QString& body)
{
    QTemporaryDir dir;
    vorn::SystemClock clock;
    vorn::FakeHost host;
    auto store = std::make_unique<vorn::KeyValueStore>(dir.filePath(QStringLiteral("settings.json")));
    // The settings keep using the raw pointer after the store is moved into the controller: moving
    // a unique_ptr changes the owner, not the object's address.
    auto settings = std::make_unique<vorn::SettingsStore>(store.get(), &clock);
    settings->setSubscriptionBody(body);
    vorn::AppController controller(
        std::move(store), std::move(settings), new vorn::VpnConnection(&host), vorn::ClientInfo {}, &clock);
    // The cached list has to be loaded before a location can be picked from its middle.
    QCoro::waitFor(controller.loadCachedSubscription());
    // A copy, so it stays valid while the toggles below rebuild the controller's list.
    const vorn::Location location = controller.locations().at(kLocations / 2);
    std::vector<double> times;
    // The same location is toggled each time, so the runs alternate between pinning and unpinning
    // and the median covers both.
    for (int run = 0; run < 21; ++run) {
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(controller.togglePinned(location));
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString body = bigSubscription();
    std::vector<double> times;
    qsizetype parsed = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        // The parsed list is a temporary that is destroyed at the end of this statement, so the
        // measured time includes freeing it.
        parsed = vorn::parseSubscriptionLocations(body).size();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // Read after the timed runs, so that what they leave allocated is not counted. The list parsed
    // next is kept alive in held until the second reading.
    const std::size_t heapBefore = mallinfo2().uordblks;
    const QList<vorn::Location> held = vorn::parseSubscriptionLocations(body);
    const double heldMiB = double(mallinfo2().uordblks - heapBefore) / (1024.0 * 1024.0);
    std::printf("subscription of %lld locations, %lld bytes: median %.1f ms over %d runs (min %.1f, max %.1f)\n",
        static_cast<long long>(parsed), static_cast<long long>(body.toUtf8().size()), times[times.size() / 2], kRuns,
        times.front(), times.back());
    std::printf("the parsed list holds %.1f MiB of heap (%.0f bytes a location)\n", heldMiB,
        heldMiB * 1024 * 1024 / double(held.size()));
    std::printf("a pin beside %d cached locations: %.2f ms (median of 21)\n", kLocations, pinMs(body));
    // A wrong number of locations makes the program fail, so a fast but incomplete parse does not
    // pass as a good result.
    return parsed == kLocations ? 0 : 1;
}
