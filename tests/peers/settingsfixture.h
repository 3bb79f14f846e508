#pragma once

#include "store/settingsstore.h"
#include "platform/clock.h"
#include "platform/keyvaluestore.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace vorn::test {

// A settings store over a real file in a temporary folder, on a fake clock.
class SettingsFixture {
public:
    // An empty store.
    SettingsStore& fresh()
    {
        m_settings.reset();
        m_kv.reset();
        QFile::remove(path());
        return open();
    }
    // The same file read again, as after a restart.
    SettingsStore& reopen()
    {
        m_kv->flush();
        m_settings.reset();
        m_kv.reset();
        return open();
    }
    KeyValueStore& kv() { return *m_kv; }
    FakeClock& clock() { return m_clock; }
    QString path() const { return m_dir.filePath(QStringLiteral("settings.json")); }

private:
    SettingsStore& open()
    {
        m_kv = std::make_unique<KeyValueStore>(path());
        m_settings = std::make_unique<SettingsStore>(m_kv.get(), &m_clock);
        return *m_settings;
    }

    QTemporaryDir m_dir;
    FakeClock m_clock;
    std::unique_ptr<KeyValueStore> m_kv;
    std::unique_ptr<SettingsStore> m_settings;
};

} // namespace vorn::test
