#pragma once

#include "config/installedapps.h"
#include "config/location.h"
#include "settings/routingscreen.h"

#include <QAbstractListModel>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QImage>
#include <QQuickPaintedItem>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <optional>

namespace vorn {

class MethodChannel;

// The icon of an installed application: image bytes from the host's
// "appIcon" on vorn/vpn; none when the host answers nothing. A failing call
// fails the task.
QCoro::Task<std::optional<QByteArray>> fetchAppIcon(MethodChannel* vpnChannel, QString package);

// The locations the server picker offers: subscription then proxy
// locations (no chains), those whose search key holds the query.
QList<Location> routeServerChoices(const AppController& controller, const QString& query);

// The applications the picker offers: no system ones unless shown, none
// already excluded, matching the query by lower-cased label or by package
// id as it is; sorted by lower-cased label.
QList<InstalledApp> offeredApps(
    const QList<InstalledApp>& apps, const QStringList& excluded, const QString& query, bool showSystem);

// The routing screen's sheets shown through the sheet presenter over the
// state's context item.
class PresentedRoutingSheets final : public RoutingSheets {
public:
    explicit PresentedRoutingSheets(RoutingScreenState* state)
        : m_state(state)
    {
    }
    QCoro::Task<std::optional<QString>> ruleTarget(QString title, std::optional<QString> current) override;
    QCoro::Task<std::optional<QString>> server(std::optional<QString> current) override;
    QCoro::Task<std::optional<QStringList>> apps(QList<InstalledApp> apps, QStringList excluded) override;
    void toast(const QString& message) override;

private:
    QPointer<RoutingScreenState> m_state;
};

// RouteServerPicker's state: the query and the rows it leaves.
class RouteServerPickerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool noServers READ noServers NOTIFY changed)
public:
    using QObject::QObject;
    QObject* controllerObject() const { return m_controller; }
    void setControllerObject(QObject* controller);
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    // { name, displayName, countryCode, protocol } per offered location.
    QVariantList rows() const;
    bool noServers() const;

Q_SIGNALS:
    void changed();

private:
    QPointer<AppController> m_controller;
    QString m_query;
};

// AppPickerSheet's state: the chosen ids in the order chosen, the query and
// the system filter.
class AppPickerSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList apps READ appsValue WRITE setAppsValue NOTIFY changed)
    Q_PROPERTY(QStringList excluded READ excluded WRITE setExcluded NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(bool showSystem READ showSystem WRITE setShowSystem NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QStringList chosen READ chosen NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
public:
    using QObject::QObject;
    QVariantList appsValue() const;
    void setAppsValue(const QVariantList& apps);
    void setApps(QList<InstalledApp> apps);
    QStringList excluded() const { return m_excluded; }
    void setExcluded(const QStringList& excluded);
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    bool showSystem() const { return m_showSystem; }
    void setShowSystem(bool show);
    QVariantList rows() const;
    QStringList chosen() const { return m_chosen; }
    QString buttonText() const;
    Q_INVOKABLE void setChosen(const QString& package, bool on);
    Q_INVOKABLE bool isChosen(const QString& package) const { return m_chosen.contains(package); }

Q_SIGNALS:
    void changed();

private:
    QList<InstalledApp> m_apps;
    QStringList m_excluded;
    QString m_query;
    bool m_showSystem = false;
    QStringList m_chosen;
};

// The installed applications' icons, asked once per process (one cache per
// engine) and kept; the rows paint them with AppIconItem.
class AppIconCache : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    static AppIconCache* of(QQmlEngine& engine);
    // The icon, or a null image while it is missing; asks the host the first time.
    QImage icon(const QString& package, AppController* controller);
    bool wasAsked(const QString& package) const { return m_asked.contains(package); }

Q_SIGNALS:
    void iconReady(const QString& package);

private:
    QCoro::Task<> fetch(QString package, QPointer<MethodChannel> channel);
    QHash<QString, QImage> m_icons;
    QSet<QString> m_asked;
};

// An application's icon, or a rounded placeholder square while it is missing.
class AppIconItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString packageId READ package WRITE setPackage NOTIFY changed)
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY changed)
    Q_PROPERTY(QColor placeholder READ placeholder WRITE setPlaceholder NOTIFY changed)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed)
public:
    explicit AppIconItem(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
    QString package() const { return m_package; }
    void setPackage(const QString& package);
    QObject* controllerObject() const { return m_controller; }
    void setControllerObject(QObject* controller);
    QColor placeholder() const { return m_placeholder; }
    void setPlaceholder(const QColor& color);
    double radius() const { return m_radius; }
    void setRadius(double radius);

Q_SIGNALS:
    void changed();

private:
    void refresh();
    QString m_package;
    QPointer<AppController> m_controller;
    QColor m_placeholder = Qt::lightGray;
    double m_radius = 12;
    QImage m_image;
    QMetaObject::Connection m_ready;
};

} // namespace vorn
