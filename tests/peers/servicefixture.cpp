#include "peers/servicefixture.h"

#include <QFile>

namespace vorn::test {

ServiceFixture::ServiceFixture(const QStringList& extraHosts)
    : standIn(extraHosts)
{
    restart();
}

BootstrapSource ServiceFixture::bootstrapSource() const
{
    BootstrapSource source = BootstrapSource::builtIn();
    source.publicKey = signer.publicKey();
    return source;
}

void ServiceFixture::restart()
{
    // The access refers to the settings and the settings to the store, so they are destroyed in
    // that order.
    access.reset();
    settings.reset();
    // Flushed so that the new store reads back what the old one held.
    if (store)
        store->flush();
    store.reset();
    store = std::make_unique<KeyValueStore>(dir.filePath(QStringLiteral("settings.json")));
    settings = std::make_unique<SettingsStore>(store.get(), &clock);
    access = std::make_unique<ServiceAccess>(*settings, clock, standIn.transport(), bootstrapSource());
}

void ServiceFixture::reset()
{
    access.reset();
    settings.reset();
    store.reset();
    // Removed only once no store is open on it.
    QFile::remove(dir.filePath(QStringLiteral("settings.json")));
    clock.setNow(FakeClock().nowMs());
    standIn.reset();
    restart();
}

void ServiceFixture::onMirror(int index, StandInReply reply)
{
    const QUrl mirror = mirrors().at(index);
    standIn.on(mirror.host(), "GET", mirror.path(), std::move(reply));
}

QList<StandInRequest> ServiceFixture::mirrorRequests(int index) const
{
    const QUrl mirror = mirrors().at(index);
    return standIn.requestsTo(mirror.host(), mirror.path());
}

QString ServiceFixture::signedBootstrap(const QStringList& apiBases, qint64 issuedOffset) const
{
    // An offset of -90000 gives a document that expired 3600 seconds ago.
    const qint64 issued = nowSeconds() + issuedOffset;
    return signer.document(BootstrapSigner::payload(apiBases, issued, issued + 24 * 3600));
}

} // namespace vorn::test
