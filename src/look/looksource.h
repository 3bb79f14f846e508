#pragma once

#include <QObject>

namespace vorn {

class PlatformHost;
class SettingsStore;

// What the shared look reads of the application it is shown for: the stored
// settings and the platform host. The controller hands itself in as one, so
// the look never needs the controller's own header.
class LookSource {
public:
    virtual const SettingsStore& lookSettings() const = 0;
    virtual PlatformHost* lookHost() const = 0;

protected:
    ~LookSource() = default;
};

// The source behind a controller handed in from QML, if it is one.
inline const LookSource* lookSourceOf(const QObject* object) { return dynamic_cast<const LookSource*>(object); }

} // namespace vorn
