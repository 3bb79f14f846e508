#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace vorn {

class PlatformHost;
class ServiceAccess;

using namespace std::chrono_literals;

// The system tools of the macOS installation, by their fixed paths; tests
// point them at stand-in scripts.
struct MacUpdateTools {
    QString hdiutil = QStringLiteral("/usr/bin/hdiutil");
    QString ditto = QStringLiteral("/usr/bin/ditto");
    QString xattr = QStringLiteral("/usr/bin/xattr");
    QString open = QStringLiteral("/usr/bin/open");
    QString shell = QStringLiteral("/bin/sh");
};

// The fixed places and process operations of the installation.
struct UpdateOptions {
    MacUpdateTools tools;
    // The bundle to replace; none finds it from the running executable.
    std::optional<QString> appBundlePath;
    // The process the swap script waits for; none is this process.
    std::function<qint64()> processId;
    // Ends the application once the swap script runs; none flushes the
    // journal and the settings and quits with code 0.
    std::function<void()> exitProcess;
    std::chrono::milliseconds exitDelay = 200ms;
};

// What the update code reaches of the application.
struct UpdateServices {
    ServiceAccess* access = nullptr;
    PlatformHost* host = nullptr; // vorn/update on Android
    std::function<QString()> installId;
    UpdateOptions options;
};

// The update options of one controller, kept as its child.
class UpdateSetup : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    static UpdateSetup& of(QObject& controller);
    UpdateOptions options;
};

} // namespace vorn
