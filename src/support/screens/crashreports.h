#pragma once

#include "core/appcontroller.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vorn {

class AppController;

// The stored decision, read once per process; none while undecided.
std::optional<bool> loadCrashReportsConsent(AppController& controller);
// Stores the decision; granting it from "not granted" stamps the time.
void setCrashReportsConsent(AppController& controller, bool consent);

// The consent as the settings switch sees it. Nothing here sends reports.
class CrashReports : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorn::AppController* controller READ controller WRITE setController NOTIFY consentChanged)
    Q_PROPERTY(QVariant consent READ consent NOTIFY consentChanged) // null while undecided
    Q_PROPERTY(bool granted READ granted NOTIFY consentChanged) // off until loaded
public:
    using QObject::QObject;

    AppController* controller() const { return m_controller; }
    void setController(AppController* controller);
    QVariant consent() const;
    bool granted() const;

    Q_INVOKABLE void setConsent(bool consent);

Q_SIGNALS:
    void consentChanged();

private:
    QPointer<AppController> m_controller;
    QMetaObject::Connection m_watch;
};

} // namespace vorn
