#pragma once

#include "store/settingsstore.h"
#include "peers/servicesigner.h"
#include "peers/servicestandin.h"
#include "platform/clock.h"
#include "platform/keyvaluestore.h"
#include "service/serviceaccess.h"

#include <QTemporaryDir>

#include <memory>

namespace vorn::test {

// A service access wired to the stand-in service: settings in a temporary
// store, a fake clock, and bootstrap mirrors that trust this run's signer.
struct ServiceFixture {
    explicit ServiceFixture(const QStringList& extraHosts = {});

    BootstrapSource bootstrapSource() const;
    // Settings written and read back by a new access, as after a restart.
    void restart();
    // A fresh start: no settings, the clock at its start, the stand-in reset.
    void reset();

    // The three bootstrap mirrors in their order.
    QList<QUrl> mirrors() const { return bootstrapSource().mirrors; }
    // Scripts the GET of one mirror (0, 1, 2).
    void onMirror(int index, StandInReply reply);
    QList<StandInRequest> mirrorRequests(int index) const;
    // A document signed by this run's key, issued now and valid for a day.
    QString signedBootstrap(const QStringList& apiBases, qint64 issuedOffset = 0) const;
    // The payload times relative to the fake clock, in seconds.
    qint64 nowSeconds() const { return clock.nowMs() / 1000; }

    QTemporaryDir dir;
    FakeClock clock;
    ServiceStandIn standIn;
    BootstrapSigner signer;
    std::unique_ptr<KeyValueStore> store;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<ServiceAccess> access;
};

} // namespace vorn::test
