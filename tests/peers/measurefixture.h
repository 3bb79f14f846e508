#pragma once

#include "core/appcontroller.h"
#include "core/vpnconnection.h"
#include "measure/engine/latencyprobe.h"
#include "platform/clock.h"
#include "platform/fakehost.h"
#include "platform/keyvaluestore.h"
#include "store/settingsstore.h"

#include "peers/standincore.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace vorn::test {

// A controller on the real clock over a fresh store, whose probe cores are
// the stand-in core: for measurements through real processes and sockets.
struct MeasureController {
    QTemporaryDir dir;
    SystemClock clock;
    FakeHost host;
    std::unique_ptr<AppController> controller;

    MeasureController()
    {
        auto store = std::make_unique<KeyValueStore>(dir.filePath(QStringLiteral("settings.json")));
        auto settings = std::make_unique<SettingsStore>(store.get(), &clock);
        controller = std::make_unique<AppController>(std::move(store), std::move(settings), new VpnConnection(&host),
            ClientInfo { QStringLiteral("2.0.0"), {}, {} }, &clock);
        controller->probes().probeCore().options().resourcesDir = QFileInfo(coreExecutablePath()).absolutePath();
    }
    KeyValueStore& store() { return *controller->settings().store(); }
};

} // namespace vorn::test
