#include "peers/servicefixture.h"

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
    access.reset();
    settings.reset();
    if (store)
        store->flush();
    store.reset();
    store = std::make_unique<KeyValueStore>(dir.filePath(QStringLiteral("settings.json")));
    settings = std::make_unique<SettingsStore>(store.get(), &clock);
    access = std::make_unique<ServiceAccess>(*settings, clock, standIn.transport(), bootstrapSource());
}

} // namespace vorn::test
