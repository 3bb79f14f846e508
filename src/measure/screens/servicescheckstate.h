#pragma once

#include "measure/engine/servicescheck.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace vorn {

class AppController;

// How a service's state looks: an icon key, a colour and a text.
struct VerdictLook {
    QString icon; // checking, unchecked, works, blocked, unreachable
    QColor colour; // invalid: the secondary text colour; the error colour for blocked
    QString text;
};
VerdictLook verdictLook(const std::optional<ServiceResult>& result, bool checking);

// The state of the page "Где работают сервисы": the chosen services and
// sites, the checks and the cards of the process-wide store.
class ServicesCheckScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorn::AppController* controller READ controller WRITE setController NOTIFY changed)
    Q_PROPERTY(QString locationName READ locationName WRITE setLocationName NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(QString singleButton READ singleButton NOTIFY changed)
public:
    explicit ServicesCheckScreenState(QObject* parent = nullptr);

    AppController* controller() const { return m_controller; }
    void setController(AppController* controller);
    QString locationName() const { return m_locationName; }
    void setLocationName(const QString& name);
    // The store it shows; the process-wide one unless a test gives another.
    void setStore(ServiceCheckStore* store);
    ServiceCheckStore* store() const { return m_store; }
    void setToast(std::function<void(const QString&)> toast) { m_toast = std::move(toast); }
    void setOrigins(QHash<QString, QString> origins) { m_origins = std::move(origins); }

    QStringList selection() const { return m_selection; }
    QStringList sites() const { return m_sites; }
    QList<ServiceDefinition> customSites() const;
    QList<ServiceDefinition> selectedServices() const;
    std::optional<Location> location() const;
    bool running() const { return m_store && m_store->isRunning(); }

    QVariantList chips() const;
    QVariantList cards() const;
    QString singleButton() const;
    int worksCount(const QString& location) const;

    // One location (the screen's) or every location.
    Q_INVOKABLE void runCheck(bool all);
    QCoro::Task<> runCheckOn(QList<Location> locations);
    Q_INVOKABLE void toggleService(const QString& id, bool selected);
    // Shows the "Свой сайт" dialog over the context's window and adds what it closes with.
    Q_INVOKABLE void askCustomSite(QQuickItem* context);
    QCoro::Task<> askCustomSiteOver(QQuickItem* context);
    // The text of the "Свой сайт" dialog.
    Q_INVOKABLE void addCustomSite(const QString& text);
    Q_INVOKABLE void removeCustomSite(const QString& id);
    Q_INVOKABLE void chooseLocation(const QString& name);
    Q_INVOKABLE void stop();
    // The check that opening for an unchecked location starts.
    Q_INVOKABLE void opened();

Q_SIGNALS:
    void changed();

private:
    void load();
    void toast(const QString& text);
    void storeSelection();

    QPointer<AppController> m_controller;
    QString m_locationName;
    QPointer<ServiceCheckStore> m_store;
    std::function<void(const QString&)> m_toast;
    QHash<QString, QString> m_origins = defaultServiceOrigins();
    QStringList m_selection;
    QStringList m_sites;
    bool m_loaded = false;
};

} // namespace vorn
