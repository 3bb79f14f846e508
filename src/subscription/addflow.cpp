/*
 * Runs the dialogue for adding a subscription as a chain of coroutines. The host shows the add
 * sheet, and its answer is either a marker leading to the pairing sheet or the scanner, or a typed
 * link; each successful route ends in the controller's addSubscription(). Controller and host are
 * held as QPointers and checked again after waits, because the screen may close meanwhile.
 * SubscriptionFlowHost supplies the sheets, and PendingAnswer turns the scanner's later reply into
 * something a coroutine can await.
 */
#include "subscription/addflow.h"

#include "core/appcontroller.h"
#include "base/detached.h"
#include "look/sheetpresenter.h"
#include "look/toast.h"
#include "service/domainconfig.h"
#include "service/serviceaccess.h"
#include "service/subscriptionerror.h"
#include "service/subscriptionlinks.h"
#include "subscription/subscriptionlog.h"

#include <QQmlEngine>
#include <QTimer>

#include <qcorosignal.h>

#include <memory>

namespace vorn {

Q_LOGGING_CATEGORY(lcSubscriptionScreens, "vorn.subscription.screens")

namespace {

const QString kAlreadyAdded = QStringLiteral("Подписка уже добавлена");
const QString kOnlyService = QStringLiteral("Принимаются только ссылки подписки vorn");
// Ends in a space because the error text is appended directly.
const QString kAddFailed = QStringLiteral("Не удалось добавить подписку. ");

// The parameters are taken by value so that the coroutine frame owns them across the wait. A
// missing controller or service access counts as not allowed.
QCoro::Task<bool> isAllowed(QPointer<AppController> controller, QString link)
{
    if (!controller || !controller->serviceAccess())
        co_return false;
    co_return co_await controller->serviceAccess()->domainConfig().isAllowedSubscriptionUrl(std::move(link));
}

// Steps 3 to 6 of the flow; failures are the caller's.
QCoro::Task<> takeAnswer(QPointer<AppController> controller, QPointer<AddFlowHost> host, QString answer)
{
    if (answer == kPairingAnswer) {
        const std::optional<QString> link = co_await host->openPairingSheet();
        // The screen or the controller may be gone once the sheet closes, so both are checked
        // before either is used again.
        if (!host || !controller || !link)
            co_return;
        co_await controller->addSubscription(*link);
        co_return;
    }
    if (answer == kScanAnswer) {
        const std::optional<QString> scanned = co_await host->openQrScanner();
        if (!host || !controller || !scanned)
            co_return;
        // A scanned code may carry a link inside other text, so an extracted link is preferred. If
        // none is found, the trimmed raw text goes to the check below.
        const QString link = extractSubscriptionLink(*scanned).value_or(scanned->trimmed());
        const bool allowed = co_await isAllowed(controller, link);
        if (!host || !controller)
            co_return;
        if (!allowed) {
            host->showToast(kOnlyService);
            co_return;
        }
        co_await controller->addSubscription(link);
        co_return;
    }
    // An empty answer ends the flow quietly, without a toast.
    if (answer.isEmpty())
        co_return;
    QString link = extractSubscriptionLink(answer).value_or(answer);
    co_await controller->addSubscription(std::move(link));
}

// Outside the coroutines: g++ 12 cannot keep QStringLiteral's array in a frame.
QVariantMap controllerProperties(AppController* controller)
{
    // The explicit QObject* makes the QVariant hold that type rather than AppController*.
    return { { QStringLiteral("controller"), QVariant::fromValue<QObject*>(controller) } };
}

QString addSheetFile() { return QStringLiteral("AddSubscriptionSheet.qml"); }

QUrl sheetUrl(const QString& file) { return QUrl(QStringLiteral("qrc:/qt/qml/Vorn/Subscription/") + file); }

} // namespace

void PendingAnswer::settle(const QVariant& value)
{
    if (m_done)
        return;
    // Set before the signal, because the waiter may resume inside the emit and its frame can own
    // this object. No member is touched after the emit.
    m_done = true;
    Q_EMIT settled(value);
}

void PendingAnswer::settleLater(const QVariant& value)
{
    QPointer self(this);
    // With this object as context, the timer call is dropped if the object dies first. The value
    // is captured by copy because the caller's reference will have ended.
    QTimer::singleShot(0, this, [self, value] {
        if (self)
            self->settle(value);
    });
}

QCoro::Task<QVariant> PendingAnswer::wait() { co_return co_await qCoro(this, &PendingAnswer::settled); }

QCoro::Task<> runAddSubscriptionFlow(QPointer<AppController> controller, QPointer<AddFlowHost> host)
{
    if (!controller || !host)
        co_return;
    // A stored link stops the flow before any sheet opens, so an existing subscription is not
    // replaced from here.
    if (controller->settings().subscriptionUrl()) {
        host->showToast(kAlreadyAdded);
        co_return;
    }
    const std::optional<QString> answer = co_await host->showAddSheet();
    if (!host || !controller || !answer)
        co_return;
    try {
        co_await takeAnswer(controller, host, *answer);
    } catch (const MessageError& error) {
        if (host)
            host->showToast(kAddFailed + error.message());
    } catch (const std::exception& error) {
        if (host)
            host->showToast(kAddFailed + QString::fromUtf8(error.what()));
    }
}

bool showsAddPrompt(int tabIndex, bool hasSubscriptionUrl) { return tabIndex == 0 && !hasSubscriptionUrl; }

SubscriptionFlowHost::SubscriptionFlowHost(QObject* parent)
    : AddFlowHost(parent)
{
}

SubscriptionFlowHost::~SubscriptionFlowHost()
{
    // The waiting flow resumes from the event loop and finds its screen gone.
    if (m_pending)
        m_pending->settleLater(QVariant());
}

QObject* SubscriptionFlowHost::controllerObject() const { return m_controller; }

void SubscriptionFlowHost::setControllerObject(QObject* controller)
{
    // An object of another type casts to null, so setting one clears the controller.
    auto* typed = qobject_cast<AppController*>(controller);
    if (typed == m_controller)
        return;
    m_controller = typed;
    Q_EMIT controllerChanged();
}

void SubscriptionFlowHost::start()
{
    // One flow at a time: a second tap is ignored until run() clears the flag.
    if (m_running)
        return;
    fireAndForget(run(), QStringLiteral("Subscription"), QStringLiteral("add flow"));
}

QCoro::Task<> SubscriptionFlowHost::run()
{
    QPointer self(this);
    m_running = true;
    Q_EMIT runningChanged();
    co_await runAddSubscriptionFlow(m_controller, QPointer<AddFlowHost>(this));
    // This object may have been destroyed during the wait, and then its members must not be
    // touched.
    if (!self)
        co_return;
    m_running = false;
    Q_EMIT runningChanged();
}

void SubscriptionFlowHost::answer(const QVariant& value)
{
    if (m_pending)
        m_pending->settleLater(value);
}

void SubscriptionFlowHost::setContext(QQuickItem* context)
{
    if (context == m_context)
        return;
    m_context = context;
    Q_EMIT contextChanged();
}

QCoro::Task<std::optional<QString>> SubscriptionFlowHost::presentSheet(QString file, QVariantMap properties)
{
    QQmlEngine* engine = qmlEngine(this);
    // Without an engine or a context item there is nowhere to show a sheet, and the caller sees
    // the same none as for a dismissed one.
    if (!engine || !m_context)
        co_return std::nullopt;
    const QUrl content = sheetUrl(file);
    const std::optional<QVariant> value
        = co_await SheetPresenter::of(*engine)->present(m_context, content, std::move(properties));
    if (!value || value->typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return value->toString();
}

QCoro::Task<std::optional<QString>> SubscriptionFlowHost::showAddSheet()
{
    std::optional<QString> text = co_await presentSheet(addSheetFile(), QVariantMap());
    // Markers pass unchanged. Typed text made only of spaces becomes empty, which takeAnswer()
    // then ignores.
    if (text && *text != kPairingAnswer && *text != kScanAnswer)
        text = text->trimmed();
    co_return text;
}

QCoro::Task<std::optional<QString>> SubscriptionFlowHost::openPairingSheet()
{
    return presentSheet(QStringLiteral("PairingSheet.qml"), controllerProperties(m_controller));
}

QCoro::Task<std::optional<QString>> SubscriptionFlowHost::openQrScanner()
{
    // The frame owns the question, so it outlives this screen if need be.
    auto pending = std::make_unique<PendingAnswer>();
    // An earlier question still open is settled with an invalid value, so its coroutine finishes
    // instead of waiting for good.
    if (m_pending)
        m_pending->settleLater(QVariant());
    m_pending = pending.get();
    // The signal goes out before the wait begins. A reply given through answer() during the emit
    // still arrives, because settleLater() defers it to the event loop, after wait() has
    // connected.
    Q_EMIT scannerRequested();
    const QVariant value = co_await pending->wait();
    if (!value.isValid() || value.isNull() || value.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return value.toString();
}

void SubscriptionFlowHost::showToast(const QString& message)
{
    if (QQmlEngine* engine = qmlEngine(this))
        ToastHost::of(*engine)->show(message);
    else
        qCInfo(lcSubscriptionScreens) << "toast without a view:" << message;
}

} // namespace vorn
