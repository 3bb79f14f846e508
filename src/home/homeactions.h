#pragma once

#include "core/appcontroller.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QQuickItem>

namespace vorn {

// The actions the home screens start from QML; each runs on its own and
// reports only through toasts.
class HomeActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The location lists' action for adding a proxy.
    Q_INVOKABLE static void openAddProxySheet(QQuickItem* context, vorn::AppController* controller);
    // The action sheet of one location (right click or long press on a row).
    Q_INVOKABLE static void showLocationActions(
        QQuickItem* context, vorn::AppController* controller, const QString& name);
    // A latency run of the subscription's locations.
    Q_INVOKABLE static void pingLocations(vorn::AppController* controller);
};

} // namespace vorn
