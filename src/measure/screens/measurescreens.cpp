/*
 * Pushes the measuring pages and runs the sheet that chooses between an outside application and
 * the speed test here. The chooser is a coroutine: it waits for the sheet, then either tries the
 * application with its home page as the fallback, or goes through openSpeedTest to pushMeasurePage
 * like a direct call. Since objects can go away during each wait, it holds them by QPointer and
 * tests them again afterwards.
 */
#include "measure/screens/measurescreens.h"

#include "base/detached.h"
#include "look/sheetpresenter.h"
#include "look/toast.h"
#include "measure/engine/latencyprobe.h"
#include "platform/channels.h"

#include <QDesktopServices>
#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace vorn {

namespace {

const QString kSpeedTestPage = QStringLiteral("qrc:/qt/qml/Vorn/Measure/SpeedTestScreen.qml");
const QString kSpeedTestChooser = QStringLiteral("qrc:/qt/qml/Vorn/Measure/SpeedTestChooserSheet.qml");
const QString kServicesCheckPage = QStringLiteral("qrc:/qt/qml/Vorn/Measure/ServicesCheckScreen.qml");

bool hasMethod(QObject* object, const char* signature)
{
    return object->metaObject()->indexOfMethod(signature) >= 0;
}

} // namespace

bool pushMeasurePage(QQuickItem* context, const QUrl& page, const QVariantMap& properties, const QString& title)
{
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (!engine)
        return false;
    // The nearest ancestor with openPage takes the page and ends the walk. The page stack is
    // looked up only when the walk has passed the root without a hit.
    for (QQuickItem* item = context; item; item = item->parentItem()) {
        if (hasMethod(item, "openPage(QVariant,QVariant,QVariant)")) {
            auto* component = new QQmlComponent(engine, page, item);
            QMetaObject::invokeMethod(item, "openPage", Q_ARG(QVariant, QVariant::fromValue(component)),
                Q_ARG(QVariant, properties), Q_ARG(QVariant, title));
            return true;
        }
    }
    // From a sheet over the phone's tabs (the picker's action sheet, say)
    // the sheets go and the window's stack takes the page.
    QQuickItem* stack = pageStackOf(*engine, context);
    if (!stack)
        return false;
    // StackView.push takes JavaScript arguments only. A page on a plain
    // stack has no frame around it, so it shows its own title bar.
    auto* component = new QQmlComponent(engine, page, stack);
    // The caller's map is const, so the flag goes into a copy. The openPage branch above passes
    // the map unchanged together with the title.
    QVariantMap withTitle = properties;
    withTitle.insert(QStringLiteral("showTitleBar"), true);
    QJSValue push = engine->evaluate(QStringLiteral("(function (stack, page, properties) { stack.push(page, properties) })"));
    const QJSValue result = push.call(
        { engine->toScriptValue(stack), engine->toScriptValue(component), engine->toScriptValue(withTitle) });
    return !result.isError();
}

void MeasureScreens::openSpeedTest(QQuickItem* context, AppController* controller, const QString& location)
{
    if (!controller)
        return;
    pushMeasurePage(context, QUrl(kSpeedTestPage),
        { { QStringLiteral("controller"), QVariant::fromValue(controller) },
            { QStringLiteral("locationName"), location } },
        QStringLiteral("Тест скорости"));
}

QCoro::Task<bool> openSpeedTestApp(PlatformHost* host, std::function<bool(const QUrl&)> openUrl)
{
    // Stays false without a host, which leads straight to the home page.
    bool opened = false;
    if (host) {
        try {
            QVariantMap arguments;
            arguments.insert(QStringLiteral("package"), QString::fromLatin1(kSpeedTestPackage));
            const QVariant answer
                = co_await host->methodChannel(QStringLiteral("vorn/vpn"))->invokeMethod(QStringLiteral("launchPackage"), arguments);
            // The type is tested too, because toBool alone would also accept values such as the
            // number 1 as a success.
            opened = answer.typeId() == QMetaType::Bool && answer.toBool();
        } catch (const std::exception&) {
            opened = false; // an error counts as no application
        }
    }
    if (opened)
        co_return true;
    const QUrl home(QString::fromLatin1(kSpeedTestHomePage));
    // A given openUrl replaces the desktop call entirely, and its result becomes the answer.
    co_return openUrl ? openUrl(home) : QDesktopServices::openUrl(home);
}

QCoro::Task<> runSpeedTestChooser(QQuickItem* context, AppController* controller)
{
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (!engine || !controller)
        co_return;
    // The screen or the controller may be destroyed while the sheet is open. Raw pointers would
    // dangle after the co_await.
    QPointer<QQuickItem> guard(context);
    QPointer<AppController> owner(controller);
    const QUrl sheet(kSpeedTestChooser);
    const auto choice = co_await SheetPresenter::of(*engine)->present(context, sheet, {});
    if (!guard || !owner || !choice)
        co_return;
    if (choice->toString() == u"app") {
        const bool opened = co_await openSpeedTestApp(owner->probes().probeCore().host());
        // Opening the application suspends again, so the earlier test of guard no longer holds
        // here.
        if (!opened && guard)
            sayLinkNotOpened(guard, QString::fromLatin1(kSpeedTestHomePage));
    }
    // Any answer other than the two strings compared here ends the chooser without an action.
    if (choice->toString() == u"here")
        MeasureScreens::openSpeedTest(guard, owner);
}

void MeasureScreens::showSpeedTestChooser(QQuickItem* context, AppController* controller)
{
    // The caller does not wait for the choice and gets no result.
    fireAndForget(runSpeedTestChooser(context, controller), QStringLiteral("App"), QStringLiteral("speed test chooser"));
}

void MeasureScreens::openServicesCheck(QQuickItem* context, AppController* controller, const QString& location)
{
    if (!controller)
        return;
    pushMeasurePage(context, QUrl(kServicesCheckPage),
        { { QStringLiteral("controller"), QVariant::fromValue(controller) },
            { QStringLiteral("locationName"), location } },
        QStringLiteral("Где работают сервисы"));
}

} // namespace vorn
