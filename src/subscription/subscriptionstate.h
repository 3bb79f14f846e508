#pragma once

#include "core/appcontroller.h"
#include "service/subscriptionsummary.h"
#include "subscription/servicelinks.h"
#include "subscription/subscriptionview.h"

#include <QDateTime>
#include <QObject>
#include <QQuickItem>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <optional>
#include <utility>

namespace vorn {

enum class SnackTone;

// The toast after a refresh the user asked for, or none when the controller is gone.
QCoro::Task<std::optional<std::pair<QString, SnackTone>>> refreshForUser(QPointer<AppController> controller);

// Shows a toast through the view's message host, when it has a view.
void showToastFor(QObject* viewObject, const QString& message, std::optional<SnackTone> tone);

// The subscription as the page and the home cards show it: rebuilt on every
// notification of the controller, times taken from its clock at each build.
class SubscriptionState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY controllerChanged)
    Q_PROPERTY(bool hasSummary READ hasSummary NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(QString url READ url NOTIFY changed)
    // The expiry card.
    Q_PROPERTY(QString expiryState READ expiryState NOTIFY changed)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY changed)
    Q_PROPERTY(bool expiryKnown READ expiryKnown NOTIFY changed)
    Q_PROPERTY(QString expiryDateText READ expiryDateText NOTIFY changed)
    Q_PROPERTY(int expiryCount READ expiryCount NOTIFY changed)
    Q_PROPERTY(QString expiryUnitVerb READ expiryUnitVerb NOTIFY changed)
    Q_PROPERTY(bool expired READ expired NOTIFY changed)
    // The usage card.
    Q_PROPERTY(bool unlimited READ unlimited NOTIFY changed)
    Q_PROPERTY(double usageFraction READ usageFraction NOTIFY changed)
    Q_PROPERTY(QString usagePercentText READ usagePercentText NOTIFY changed)
    Q_PROPERTY(QString usedText READ usedText NOTIFY changed)
    Q_PROPERTY(QString usageRestText READ usageRestText NOTIFY changed)
    Q_PROPERTY(bool usageBarError READ usageBarError NOTIFY changed)
    // The meta row and the announcement.
    Q_PROPERTY(QString locationsText READ locationsText NOTIFY changed)
    Q_PROPERTY(QString updatedText READ updatedText NOTIFY changed)
    Q_PROPERTY(QString announcement READ announcement NOTIFY changed)
    // The desktop home's status card.
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY changed)
    Q_PROPERTY(QString statusDateLine READ statusDateLine NOTIFY changed)
    Q_PROPERTY(bool showsChip READ showsChip NOTIFY changed)
    // The raw values the TV card takes.
    Q_PROPERTY(QVariant usedBytes READ usedBytes NOTIFY changed)
    Q_PROPERTY(QVariant totalBytes READ totalBytes NOTIFY changed)
    Q_PROPERTY(QVariant expiresAt READ expiresAt NOTIFY changed)
public:
    explicit SubscriptionState(QObject* parent = nullptr);

    QObject* controllerObject() const;
    void setControllerObject(QObject* controller);
    void setController(AppController* controller);
    const std::optional<SubscriptionSummary>& summary() const { return m_summary; }

    bool hasSummary() const { return m_summary.has_value(); }
    bool loading() const;
    bool refreshing() const;
    QString url() const { return m_summary ? m_summary->url : QString(); }
    QString expiryState() const;
    QString badgeText() const;
    bool expiryKnown() const;
    QString expiryDateText() const;
    int expiryCount() const; // -1: no number
    QString expiryUnitVerb() const;
    bool expired() const;
    bool unlimited() const;
    double usageFraction() const; // -1: none
    QString usagePercentText() const;
    QString usedText() const;
    QString usageRestText() const;
    bool usageBarError() const;
    QString locationsText() const;
    QString updatedText() const;
    QString announcement() const;
    QString statusTitle() const;
    QString statusDateLine() const;
    bool showsChip() const;
    QVariant usedBytes() const;
    QVariant totalBytes() const;
    QVariant expiresAt() const;

    // The status card's refresh and its toast.
    Q_INVOKABLE void refresh();
    // Only after the user confirmed.
    Q_INVOKABLE void remove();
    // The controller's state again (also on each of its notifications).
    Q_INVOKABLE void rebuild();

Q_SIGNALS:
    void controllerChanged();
    void changed();

private:
    QDateTime now() const;
    QCoro::Task<> runRefresh();

    QPointer<AppController> m_controller;
    QMetaObject::Connection m_listener;
    std::optional<SubscriptionSummary> m_summary;
    ExpiryView m_expiry;
    UsageView m_usage;
    StatusCardView m_status;
    QString m_updated;
};

// The actions block of the page: renew, refresh, share, support.
class SubscriptionActionsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY controllerChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    explicit SubscriptionActionsState(QObject* parent = nullptr);

    QObject* controllerObject() const;
    void setControllerObject(QObject* controller);
    void setOpener(LinkOpener opener) { m_opener = std::move(opener); }
    bool busy() const { return m_busy; }

    Q_INVOKABLE static QString renewLabel(bool expired);
    Q_INVOKABLE static QString renewIcon(bool expired);
    Q_INVOKABLE void renew();
    Q_INVOKABLE void refresh();
    QCoro::Task<> runRefresh();
    Q_INVOKABLE void support();
    // A tap haptic and the share sheet of the link over the context item.
    Q_INVOKABLE void openShareSheet(QQuickItem* context, const QString& link);
    // A tap haptic, the link outside, and a toast when it could not open.
    Q_INVOKABLE void openTelegramLink(const QString& link);

Q_SIGNALS:
    void controllerChanged();
    void busyChanged();
    // The in-app support chat for this subscription link.
    void supportChatRequested(const QString& url);

private:
    QPointer<AppController> m_controller;
    LinkOpener m_opener;
    bool m_busy = false;
};

// The change-link dialog: the new link is tried by the controller before it
// replaces the stored one.
class ChangeLinkState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY controllerChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
public:
    explicit ChangeLinkState(QObject* parent = nullptr);

    QObject* controllerObject() const;
    void setControllerObject(QObject* controller);
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }

    Q_INVOKABLE void save(const QString& text);
    QCoro::Task<> runSave(QString text);
    // The clipboard's text trimmed; empty when there is nothing to paste.
    Q_INVOKABLE QString pasteText();
    Q_INVOKABLE void clearError();

Q_SIGNALS:
    void controllerChanged();
    void changed();
    // The link was taken: the dialog closes with true.
    void saved();

private:
    QPointer<AppController> m_controller;
    bool m_busy = false;
    QString m_error;
};

} // namespace vorn
