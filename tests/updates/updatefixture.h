/*
 * Builds a fresh application controller around fakes for the clock, the host and the service, so
 * update tests run without a real service. The constructor calls make(), which tests may call
 * again to start over with another version. Each call replaces the controller, so references and
 * services taken from the earlier one must not be used afterwards.
 */
#pragma once

#include "core/appcontroller.h"
#include "core/vpnconnection.h"
#include "peers/awaittask.h"
#include "peers/releasepeer.h"
#include "peers/servicestandin.h"
#include "platform/clock.h"
#include "platform/fakehost.h"
#include "platform/keyvaluestore.h"
#include "service/serviceaccess.h"
#include "store/applog.h"
#include "store/settingsstore.h"
#include "core/updateservices.h"
#include "updates/engine/updatesetup.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace vorn::test {

// A controller whose service access reaches the stand-in service, on a
// fake clock, with the journal in memory.
struct UpdateFixture {
    UpdateFixture()
        : log(&clock, QString())
    {
        make();
    }

    AppController& make(const QString& version = QStringLiteral("1.0.0"))
    {
        // The old controller goes first, so that it is gone before its settings file is deleted
        // and the path reused.
        controller.reset();
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        QFile::remove(path);
        auto store = std::make_unique<KeyValueStore>(path);
        // The raw pointer stays valid after the store is moved below, since the move transfers
        // ownership and not the object.
        auto settings = std::make_unique<SettingsStore>(store.get(), &clock);
        auto* vpn = new VpnConnection(&host);
        controller = std::make_unique<AppController>(
            std::move(store), std::move(settings), vpn, ClientInfo { version, {}, {} }, &clock);
        controller->setVersion(version);
        QObject::connect(vpn, &VpnConnection::changed, controller.get(), &AppController::onVpnStatusChanged);
        controller->setServiceAccess(
            std::make_unique<ServiceAccess>(controller->settings(), clock, standIn.transport()));
        // Clearing comes last, so requests and journal lines from the setup don't show up in a
        // test's expectations.
        standIn.reset();
        log.clear();
        return *controller;
    }

    ReleasePeer& releases() { return standIn.releases(); }
    UpdateServices services() { return updateServicesOf(*controller); }

    // Returns only the text after the tag: a line ending in "/Update: ready" gives "ready". Lines
    // without the marker are skipped.
    QStringList journal(const QString& tag = QStringLiteral("Update")) const
    {
        QStringList out;
        const QString marker = u'/' + tag + QStringLiteral(": ");
        for (const QString& line : log.lines())
            if (const auto at = line.indexOf(marker); at >= 0)
                out << line.mid(at + marker.size());
        return out;
    }

    QTemporaryDir dir;
    FakeClock clock;
    FakeHost host;
    ServiceStandIn standIn;
    AppLog log;
    std::unique_ptr<AppController> controller;
};

inline QByteArray bytesOf(int size, char seed = 'a')
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Repeatable content: with seed 'a', bytes 0, 1 and 4 are 'a', 'h' and 'f' (28 % 23 = 5). The
    // i / 251 term shifts the 23-byte cycle every 251 bytes, so distant blocks differ.
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + (i * 7 + i / 251) % 23);
    return bytes;
}

} // namespace vorn::test
