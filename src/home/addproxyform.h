#pragma once

#include "core/appcontroller.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <optional>

#include <QQuickItem>

namespace vorn {

// What the add-proxy sheet does with its fields: links pasted one a line, or
// one link made from the manual form, handed to the controller.
class AddProxyForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorn::AppController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QString scheme READ scheme WRITE setScheme NOTIFY schemeChanged)
    Q_PROPERTY(QString link MEMBER m_link NOTIFY fieldsChanged)
    Q_PROPERTY(QString host MEMBER m_host NOTIFY fieldsChanged)
    Q_PROPERTY(QString port MEMBER m_port NOTIFY fieldsChanged)
    Q_PROPERTY(QString user MEMBER m_user NOTIFY fieldsChanged)
    Q_PROPERTY(QString password MEMBER m_password NOTIFY fieldsChanged)
    Q_PROPERTY(QString name MEMBER m_name NOTIFY fieldsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
public:
    explicit AddProxyForm(QObject* parent = nullptr);

    AppController* controller() const { return m_controller; }
    void setController(AppController* controller);

    // "link" or "manual"; ignored while busy. Clears the error.
    QString mode() const { return m_manual ? QStringLiteral("manual") : QStringLiteral("link"); }
    void setMode(const QString& mode);
    // "socks5", "http" or "https"; ignored while busy. The error stays.
    QString scheme() const { return m_scheme; }
    void setScheme(const QString& scheme);
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }

    // The links the fields make, or none with the error to show.
    std::optional<QStringList> links();
    // Adds the links; true when they were added (the sheet then closes and
    // stays busy until it is gone).
    QCoro::Task<bool> submit();
    Q_INVOKABLE void start();

Q_SIGNALS:
    void controllerChanged();
    void modeChanged();
    void schemeChanged();
    void fieldsChanged();
    void busyChanged();
    void errorChanged();
    void added();

private:
    void setBusy(bool busy);
    void setError(const QString& error);

    QPointer<AppController> m_controller;
    QString m_link;
    QString m_host;
    QString m_port;
    QString m_user;
    QString m_password;
    QString m_name;
    bool m_manual = false;
    QString m_scheme = QStringLiteral("socks5");
    bool m_busy = false;
    QString m_error;
};

// Opens the add-proxy sheet over the screen of context and toasts
// "Прокси добавлен" when it closed after adding and the screen is still there.
QCoro::Task<> showAddProxySheet(QQuickItem* context, AppController* controller);

} // namespace vorn
