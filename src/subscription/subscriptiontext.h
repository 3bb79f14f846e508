#pragma once

#include "platform/clock.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vorn {

// The cards' texts for QML, from the values a home screen hands them.
class SubscriptionText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // "now" of the cards; the system clock when none.
    void setClock(Clock* clock) { m_clock = clock; }
    static SubscriptionText* of(QQmlEngine& engine);
    // The beginning of a link on the service's subscription host, then "…".
    Q_INVOKABLE static QString linkHint();
    Q_INVOKABLE static bool showsAddPrompt(int tabIndex, bool hasSubscriptionUrl);
    // { text, low } of the remaining-traffic pill.
    Q_INVOKABLE static QVariantMap trafficLeft(double usedBytes, double totalBytes);
    // { expiryText, showsUsage, fraction, usageText } of the TV card; each
    // value may be null or undefined.
    Q_INVOKABLE QVariantMap trafficCard(const QVariant& usedBytes, const QVariant& totalBytes,
        const QVariant& expiresAt) const;

private:
    QPointer<Clock> m_clock;
};

} // namespace vorn
