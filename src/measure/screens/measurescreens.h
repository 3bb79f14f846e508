#pragma once

#include "core/appcontroller.h"

#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <functional>



namespace vorn {

class PlatformHost;

// Pushes a page on the navigator that holds the context item: a shell's
// openPage(component, properties, title), else the nearest StackView.
// False when the context has none.
bool pushMeasurePage(QQuickItem* context, const QUrl& page, const QVariantMap& properties, const QString& title);

// The chooser's first row: the service's own application through the host,
// else its home page in the browser. False when neither opened.
inline constexpr auto kSpeedTestPackage = "org.zwanoo.android.speedtest";
inline constexpr auto kSpeedTestHomePage = "https://www.speedtest.net";
QCoro::Task<bool> openSpeedTestApp(PlatformHost* host, std::function<bool(const QUrl&)> openUrl = {});

// The chooser sheet: the service's application, or the test here.
QCoro::Task<> runSpeedTestChooser(QQuickItem* context, AppController* controller);

// The ways into the speed test and the services check, for the screens of
// every layout (QML: MeasureScreens.openSpeedTest(item, controller, name)).
class MeasureScreens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The speed test page, through the named location or, with no name,
    // without one.
    Q_INVOKABLE static void openSpeedTest(
        QQuickItem* context, vorn::AppController* controller, const QString& location = {});
    // The sheet that offers the service's own application or the test here.
    Q_INVOKABLE static void showSpeedTestChooser(QQuickItem* context, vorn::AppController* controller);
    // Where outside services open: for the named location, or all of them.
    Q_INVOKABLE static void openServicesCheck(
        QQuickItem* context, vorn::AppController* controller, const QString& location = {});
};

} // namespace vorn
