#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <qcorotask.h>

#include <functional>
#include <stdexcept>

namespace vorn {

// A failure answered by the native host for a method call.
class PlatformException : public std::runtime_error {
public:
    PlatformException(QString code, QString message)
        : std::runtime_error((code + QStringLiteral(": ") + message).toStdString())
        , m_code(std::move(code))
        , m_message(std::move(message))
    {
    }
    QString code() const { return m_code; }
    QString message() const { return m_message; }

private:
    QString m_code;
    QString m_message;
};

// The host did not implement the method at all.
class MissingPluginException : public std::runtime_error {
public:
    explicit MissingPluginException(const QString& method)
        : std::runtime_error(("no handler for " + method).toStdString())
    {
    }
};

// A named two-way method channel to the native host application.
class MethodChannel : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QCoro::Task<QVariant>(const QString& method, const QVariant& arguments)>;

    explicit MethodChannel(QString name, QObject* parent = nullptr)
        : QObject(parent)
        , m_name(std::move(name))
    {
    }
    QString name() const { return m_name; }

    // Application to host. Throws PlatformException or MissingPluginException.
    virtual QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {}) = 0;

    // Host to application: the handler answers calls the host makes.
    void setMethodCallHandler(Handler handler) { m_handler = std::move(handler); }
    bool hasMethodCallHandler() const { return bool(m_handler); }

protected:
    Handler m_handler;

private:
    QString m_name;
};

// A stream of events from the host (for example the tunnel status).
class EventChannel : public QObject {
    Q_OBJECT
public:
    explicit EventChannel(QString name, QObject* parent = nullptr)
        : QObject(parent)
        , m_name(std::move(name))
    {
    }
    QString name() const { return m_name; }

Q_SIGNALS:
    void event(const QVariant& value);
    void error(const QString& code, const QString& message);

private:
    QString m_name;
};

// The native host as the application sees it: channels by name.
class PlatformHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual MethodChannel* methodChannel(const QString& name) = 0;
    virtual EventChannel* eventChannel(const QString& name) = 0;
};

} // namespace vorn
