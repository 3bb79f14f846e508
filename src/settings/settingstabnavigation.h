#pragma once

#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vorn {

// The qrc address of a screen the phone settings open, by name; empty for
// an unknown name.
QString settingsScreenUrl(const QString& name);
// Whether a screen's QML file is in the application.
bool settingsScreenExists(const QString& name);

// The phone settings' way to other screens: pages pushed on the nearest
// StackView. A screen whose file is not in the application is a seam that
// does nothing until it lands.
class SettingsNavigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static bool available(const QString& name) { return settingsScreenExists(name); }
    Q_INVOKABLE static QString urlOf(const QString& name);
    // False when the context has no stack or the screen is not there.
    Q_INVOKABLE static bool open(QQuickItem* context, const QString& name, const QVariantMap& properties = {});
};

} // namespace vorn
