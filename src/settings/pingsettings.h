#pragma once

#include "settings/settingstab.h"

#include <QVariantList>

namespace vorn {

inline const QString kCustomUrlError
    = QStringLiteral("Некорректный или небезопасный URL (без localhost и локальных сетей)");

// The ping page: method and target radios, the two switches and the custom
// address, which must lead to the public internet.
class PingSettingsState : public SettingsControllerView {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString method READ method NOTIFY changed)
    Q_PROPERTY(QString target READ target NOTIFY changed)
    Q_PROPERTY(QString customUrl READ customUrl NOTIFY changed)
    Q_PROPERTY(QString customSubtitle READ customSubtitle NOTIFY changed)
    Q_PROPERTY(bool pingAuto READ pingAuto NOTIFY changed)
    Q_PROPERTY(bool pingWarm READ pingWarm NOTIFY changed)
    Q_PROPERTY(QVariantList methods READ methods CONSTANT)
    Q_PROPERTY(QVariantList targets READ targets CONSTANT)
public:
    using SettingsControllerView::SettingsControllerView;

    QString method() const;
    QString target() const;
    QString customUrl() const { return settings() ? settings()->pingCustomUrl() : QString(); }
    QString customSubtitle() const;
    bool pingAuto() const { return settings() && settings()->pingAuto(); }
    bool pingWarm() const { return settings() && settings()->pingWarm(); }
    static QVariantList methods();
    // The three public endpoints with their full addresses.
    static QVariantList targets();

    Q_INVOKABLE void setMethod(const QString& method);
    Q_INVOKABLE void setTarget(const QString& target);
    Q_INVOKABLE void setPingAuto(bool on);
    Q_INVOKABLE void setPingWarm(bool on);
    // The dialog's "Сохранить": the error line for a refused address (nothing
    // stored), else empty once the address and the target "custom" are stored.
    Q_INVOKABLE QString saveCustomUrl(const QString& text);
};

} // namespace vorn
