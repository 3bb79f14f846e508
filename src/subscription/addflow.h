#pragma once

#include "core/appcontroller.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <optional>

namespace vorn {


// The answers of the add sheet besides the typed link.
inline const QString kPairingAnswer = QStringLiteral("__telegram__");
inline const QString kScanAnswer = QStringLiteral("__scan_qr__");

// A question put to the screen whose answer a coroutine waits for; settled
// once, with an invalid value when nothing came back.
class PendingAnswer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void settle(const QVariant& value);
    // Settled later from the event loop, so the waiter never runs inside
    // whatever is tearing the screen down.
    void settleLater(const QVariant& value);
    QCoro::Task<QVariant> wait();

Q_SIGNALS:
    void settled(const QVariant& value);

private:
    bool m_done = false;
};

// What the add flow needs of the screen it was started from. A QObject so the
// flow sees when the screen is gone.
class AddFlowHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The sheet's answer: a marker, the trimmed link text, or none when dismissed.
    virtual QCoro::Task<std::optional<QString>> showAddSheet() = 0;
    virtual QCoro::Task<std::optional<QString>> openQrScanner() = 0;
    virtual QCoro::Task<std::optional<QString>> openPairingSheet() = 0;
    // A toast whose tone is guessed from the text.
    virtual void showToast(const QString& message) = 0;
};

// The road of every answer of the add sheet to AppController.addSubscription.
QCoro::Task<> runAddSubscriptionFlow(QPointer<AppController> controller, QPointer<AddFlowHost> host);

// The prompt card shows only on the home tab while no link is stored.
bool showsAddPrompt(int tabIndex, bool hasSubscriptionUrl);

// The QML side of the flow: the add and pairing sheets through the sheet
// presenter over the context item, the scanner as a page the screen pushes.
class SubscriptionFlowHost : public AddFlowHost {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY controllerChanged)
    Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
public:
    explicit SubscriptionFlowHost(QObject* parent = nullptr);
    ~SubscriptionFlowHost() override;

    QObject* controllerObject() const;
    void setControllerObject(QObject* controller);
    bool running() const { return m_running; }
    QQuickItem* context() const { return m_context; }
    void setContext(QQuickItem* context);

    // showAddSubscriptionFlow with this screen as its context.
    Q_INVOKABLE void start();
    // The scanner page's answer; null or undefined for none.
    Q_INVOKABLE void answer(const QVariant& value);

    QCoro::Task<std::optional<QString>> showAddSheet() override;
    QCoro::Task<std::optional<QString>> openQrScanner() override;
    QCoro::Task<std::optional<QString>> openPairingSheet() override;
    void showToast(const QString& message) override;

Q_SIGNALS:
    void controllerChanged();
    void runningChanged();
    void contextChanged();
    // Push the scanner page; it answers through answer().
    void scannerRequested();

private:
    QCoro::Task<std::optional<QString>> presentSheet(QString file, QVariantMap properties);
    QCoro::Task<> run();

    QPointer<AppController> m_controller;
    QPointer<QQuickItem> m_context;
    QPointer<PendingAnswer> m_pending;
    bool m_running = false;
};

} // namespace vorn
