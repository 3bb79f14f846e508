#pragma once

#include "platform/channels.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <QPair>

#include <memory>

namespace vorn {

// A scriptable host: tests (and the Linux stand-in) register answers per
// channel and method, read the calls the application made, send events and
// call the application's handlers.
class FakeHost : public PlatformHost {
    Q_OBJECT
public:
    using Answer = std::function<QVariant(const QVariant& arguments)>;
    struct Call {
        QString channel;
        QString method;
        QVariant arguments;
    };

    using PlatformHost::PlatformHost;

    MethodChannel* methodChannel(const QString& name) override;
    EventChannel* eventChannel(const QString& name) override;

    // An answer may throw PlatformException to fail the call.
    void setAnswer(const QString& channel, const QString& method, Answer answer);
    void setAnswer(const QString& channel, const QString& method, const QVariant& value);
    void clearAnswer(const QString& channel, const QString& method);
    // The call is recorded and never answered (until the host goes).
    void setSilent(const QString& channel, const QString& method);
    // What the phone's host answers about the device's applications and
    // permissions on vorn/vpn: "apps", "appIcon", "permissions", "openPermission".
    void answerDeviceQueries(const QVariantList& apps, const QVariantMap& permissions);
    // The phone stand-in's few applications and permissions.
    void answerDeviceQueries();

    QList<Call> calls() const { return m_calls; }
    QList<Call> callsTo(const QString& channel, const QString& method) const;
    void clearCalls() { m_calls.clear(); }

    // The desktop host's getClipboardImage on vorn_vpn_channel: the
    // clipboard's image as PNG bytes under "bytes", the text "too_large" when
    // the PNG would pass maxBytes, null when the clipboard holds no image.
    void answerClipboardImage(qint64 maxBytes);

    void sendEvent(const QString& channel, const QVariant& value);
    // Calls the handler the application set on a channel.
    QCoro::Task<QVariant> callApplication(const QString& channel, const QString& method, const QVariant& arguments = {});

private:
    friend class FakeMethodChannel;
    bool isSilent(const QString& channel, const QString& method) const;
    QVariant answer(const QString& channel, const QString& method, const QVariant& arguments);

    QHash<QString, MethodChannel*> m_methods;
    QHash<QString, EventChannel*> m_events;
    QHash<QString, Answer> m_answers;
    QSet<QString> m_silent;
    QList<Call> m_calls;
};

} // namespace vorn
