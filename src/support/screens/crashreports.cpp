/*
 * Presents the crash report consent held by AppController to QML: reads ask the controller each
 * time, and its changed signal is passed on as consentChanged.
 */
#include "support/screens/crashreports.h"

#include "core/appcontroller.h"

namespace vorn {

std::optional<bool> loadCrashReportsConsent(AppController& controller)
{
    controller.loadCrashReportsConsent();
    return controller.crashReportsConsent();
}

void setCrashReportsConsent(AppController& controller, bool consent)
{
    controller.setCrashReportsConsent(consent);
}

void CrashReports::setController(AppController* controller)
{
    if (m_controller == controller)
        return;
    // Without this the previous controller would go on triggering consentChanged after the switch.
    disconnect(m_watch);
    m_controller = controller;
    if (controller)
        m_watch = connect(controller, &AppController::changed, this, &CrashReports::consentChanged);
    Q_EMIT consentChanged();
}

QVariant CrashReports::consent() const
{
    const auto value = m_controller ? m_controller->crashReportsConsent() : std::nullopt;
    return value ? QVariant(*value) : QVariant();
}

bool CrashReports::granted() const
{
    return m_controller && m_controller->crashReportsConsent().value_or(false);
}

void CrashReports::setConsent(bool consent)
{
    // Nothing is emitted here; consentChanged comes only through the controller's changed signal.
    if (m_controller)
        setCrashReportsConsent(*m_controller, consent);
}

} // namespace vorn
