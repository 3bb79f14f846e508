#pragma once

#include "settings/settingstab.h"

namespace vorn {

QString pingMethodLabel(const QString& method);
QString pingTargetLabel(const QString& target);
// The method's label, and for HTTP also " · " and the target's.
QString pingSummary(const QString& method, const QString& target);

// The advanced page: ping summary, routing, debug mode and the device id.
class AdvancedSettingsState : public SettingsControllerView {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString pingSummary READ pingSummaryText NOTIFY changed)
    Q_PROPERTY(QString routingSummary READ routingSummary NOTIFY changed)
    Q_PROPERTY(bool debugMode READ debugMode NOTIFY changed)
public:
    using SettingsControllerView::SettingsControllerView;

    QString pingSummaryText() const;
    QString routingSummary() const;
    bool debugMode() const { return settings() && settings()->debugMode(); }

    Q_INVOKABLE void setDebugMode(bool on);
    // Puts the device id (made and stored when missing) on the clipboard.
    Q_INVOKABLE QString copyDeviceId();
};

} // namespace vorn
