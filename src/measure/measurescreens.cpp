/*
 * Opens the speed test and the services check by pushing QML pages onto the navigation that
 * surrounds a given item. The open functions put the controller and a location name into a
 * property map and hand it with a title to pushMeasurePage, which climbs the item's parents to
 * find a taker. Nothing is kept between calls, and the open functions drop the success flag.
 */
#include "measure/measurescreens.h"

#include "core/detached.h"

#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace vorn {

namespace {

const QString kSpeedTestPage = QStringLiteral("qrc:/qt/qml/Vorn/Measure/SpeedTestScreen.qml");
const QString kSpeedTestChooser = QStringLiteral("qrc:/qt/qml/Vorn/Measure/SpeedTestChooserSheet.qml");
const QString kServicesCheckPage = QStringLiteral("qrc:/qt/qml/Vorn/Measure/ServicesCheckScreen.qml");

// The lookup needs the normalised signature, without spaces. Untyped parameters of a QML function
// count as QVariant.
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
    QObject* stack = nullptr;
    // An openPage at any height wins over a StackView met earlier, so the stack is only remembered
    // until the walk has passed the root.
    for (QQuickItem* item = context; item; item = item->parentItem()) {
        if (hasMethod(item, "openPage(QVariant,QVariant,QVariant)")) {
            // Parented to the item that takes the page, so the component outlives this call and
            // goes with that item.
            auto* component = new QQmlComponent(engine, page, item);
            QMetaObject::invokeMethod(item, "openPage", Q_ARG(QVariant, QVariant::fromValue(component)),
                Q_ARG(QVariant, properties), Q_ARG(QVariant, title));
            return true;
        }
        if (!stack && item->inherits("QQuickStackView"))
            stack = item;
    }
    if (!stack)
        return false;
    // StackView.push takes JavaScript arguments only.
    auto* component = new QQmlComponent(engine, page, stack);
    QJSValue push = engine->evaluate(QStringLiteral("(function (stack, page, properties) { stack.push(page, properties) })"));
    const QJSValue result = push.call(
        { engine->toScriptValue(stack), engine->toScriptValue(component), engine->toScriptValue(properties) });
    // A JavaScript exception thrown by push comes back as an error value and turns into false
    // here.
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

void MeasureScreens::showSpeedTestChooser(QQuickItem* context, AppController* controller)
{
    // Until the chooser sheet exists the test here is the one choice.
    openSpeedTest(context, controller);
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
