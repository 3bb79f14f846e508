#pragma once

#include "config/location.h"
#include "core/appcontroller.h"
#include "core/vpnconnection.h"
#include "home/controllerlisteners.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <functional>

namespace vorn {

// The value's text, cut to 160 characters and "…" beyond.
QString shortenDesktopMessage(const QString& text);
// The left column: 0.42 of the page, kept between 300 and 520.
double desktopLeftColumnWidth(double pageWidth);

// The decisions of the desktop home page: what the power button and a row
// choice do, which layout shows, and the one automatic ping after the first
// frame. It lives as long as the page; its toasts stop with it.
class DesktopHomePageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorn::AppController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool emptyState READ emptyState NOTIFY layoutChanged)
    Q_PROPERTY(bool hasSubscription READ hasSubscription NOTIFY layoutChanged)
public:
    static constexpr int kMessageLimit = 160;

    explicit DesktopHomePageState(QObject* parent = nullptr);

    AppController* controller() const { return m_controller; }
    void setController(AppController* controller);
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    // No subscription summary and no location at all.
    bool emptyState() const { return m_emptyState; }
    bool hasSubscription() const { return m_hasSubscription; }
    // Where toasts go; by default the engine's toast host.
    void setToast(std::function<void(const QString&)> toast) { m_toast = std::move(toast); }

    QCoro::Task<> togglePower(VpnStatus seen);
    QCoro::Task<> selectLocation(Location location);
    // Once per page state; true when it started a ping run.
    bool autoPing();

    Q_INVOKABLE static double leftColumnWidth(double pageWidth) { return desktopLeftColumnWidth(pageWidth); }
    // For QML: the status name the pane showed, the name of the chosen row.
    Q_INVOKABLE void power(const QString& seenStatus);
    Q_INVOKABLE void select(const QString& name);
    Q_INVOKABLE void afterFirstFrame() { autoPing(); }
    // The pairing panel's link, added to the controller; a refusal is toasted.
    Q_INVOKABLE void addSubscription(const QString& link);

Q_SIGNALS:
    void controllerChanged();
    void queryChanged();
    void layoutChanged();

private:
    void relayout();
    void toast(const QString& text);

    QPointer<AppController> m_controller;
    ControllerListeners m_listeners;
    QString m_query;
    bool m_emptyState = false;
    bool m_hasSubscription = false;
    bool m_autoPingTried = false;
    std::function<void(const QString&)> m_toast;
};

} // namespace vorn
