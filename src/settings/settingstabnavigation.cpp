/*
 * Turns short screen names into QML resource addresses and pushes the screens on the StackView
 * around a given item. A fixed table supplies the address, then a lookup in the resources decides
 * whether it can be used; urlOf() and open() both pass that check first. Nothing is remembered
 * between calls except the table.
 */
#include "settings/settingstabnavigation.h"

#include <QFile>
#include <QHash>
#include <QJSValue>
#include <QQmlEngine>
#include <QUrl>

namespace vorn {

QString settingsScreenUrl(const QString& name)
{
    // Built once, on the first call. Addresses are written in full because some screens live
    // outside the Settings folder, so they can't be derived from the name.
    static const QHash<QString, QString> screens {
        { QStringLiteral("appearance"), QStringLiteral("qrc:/qt/qml/Vorn/Settings/AppearanceScreen.qml") },
        { QStringLiteral("appJournal"), QStringLiteral("qrc:/qt/qml/Vorn/Settings/AppJournalScreen.qml") },
        { QStringLiteral("coreJournal"), QStringLiteral("qrc:/qt/qml/Vorn/Settings/CoreJournalScreen.qml") },
        { QStringLiteral("permissions"), QStringLiteral("qrc:/qt/qml/Vorn/Settings/PermissionsScreen.qml") },
        { QStringLiteral("routing"), QStringLiteral("qrc:/qt/qml/Vorn/Settings/RoutingScreen.qml") },
        { QStringLiteral("splitTunnel"), QStringLiteral("qrc:/qt/qml/Vorn/Settings/SplitTunnelScreen.qml") },
        { QStringLiteral("lanProxy"), QStringLiteral("qrc:/qt/qml/Vorn/Settings/LanProxyScreen.qml") },
        { QStringLiteral("chainBuilder"), QStringLiteral("qrc:/qt/qml/Vorn/Home/ChainBuilderScreen.qml") },
        { QStringLiteral("updatesCard"), QStringLiteral("qrc:/qt/qml/Vorn/Updates/UpdatesSection.qml") },
        { QStringLiteral("allSettings"), QStringLiteral("qrc:/qt/qml/Vorn/Settings/AllSettingsScreen.qml") },
        { QStringLiteral("behaviour"), QStringLiteral("qrc:/qt/qml/Vorn/Settings/BehaviourSettingsScreen.qml") },
        { QStringLiteral("advanced"), QStringLiteral("qrc:/qt/qml/Vorn/Settings/AdvancedSettingsScreen.qml") },
        { QStringLiteral("ping"), QStringLiteral("qrc:/qt/qml/Vorn/Settings/PingSettingsScreen.qml") },
        { QStringLiteral("backup"), QStringLiteral("qrc:/qt/qml/Vorn/Settings/BackupScreen.qml") },
        { QStringLiteral("licences"), QStringLiteral("qrc:/qt/qml/Vorn/Settings/LicencesScreen.qml") },
    };
    // A missing key gives an empty string and inserts nothing.
    return screens.value(name);
}

bool settingsScreenExists(const QString& name)
{
    // An unknown name makes an empty URL with no scheme, so the test fails before QFile is asked.
    // For a known one the path "/qt/qml/..." becomes ":/qt/qml/...", the form in which QFile reads
    // resources.
    const QUrl url(settingsScreenUrl(name));
    return url.scheme() == u"qrc" && QFile::exists(u':' + url.path());
}

QString SettingsNavigation::urlOf(const QString& name)
{
    return settingsScreenExists(name) ? settingsScreenUrl(name) : QString();
}

bool SettingsNavigation::open(QQuickItem* context, const QString& name, const QVariantMap& properties)
{
    // qmlEngine() is null for an item that was not created in a QML context.
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (!engine || !settingsScreenExists(name))
        return false;
    // Starts at the context itself, so a StackView may be passed directly. The class is matched by
    // name, which avoids Qt's private StackView header and accepts derived types.
    QQuickItem* stack = context;
    while (stack && !stack->inherits("QQuickStackView"))
        stack = stack->parentItem();
    if (!stack)
        return false;
    // StackView.push takes JavaScript arguments only.
    QJSValue push
        = engine->evaluate(QStringLiteral("(function (stack, url, properties) { stack.push(url, properties) })"));
    const QJSValue result = push.call(
        { engine->toScriptValue(stack), QJSValue(settingsScreenUrl(name)), engine->toScriptValue(properties) });
    // True means that the script threw nothing; the value returned by push() is dropped.
    return !result.isError();
}

} // namespace vorn
