/*
 * Loads the phone settings tab and its sub-screens as real QML, takes pictures of them and clicks
 * the tiles that lead further. init() builds a new fixture, engine, scene and message collector
 * for each test row. A test then changes the settings, loads a scene around one screen type and
 * takes its shots. cleanup() tears the scene down and fails the row if QML warnings were
 * collected, so a test can fail after its own checks have passed.
 */
#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "peers/qmlshots.h"
#include "settings/settingstabnavigation.h"

#include <QTest>

using namespace vorn;
using namespace vorn::test;

namespace {

// Builds the QML source around one screen type, for example BackupScreen as the first item of the
// StackView. The root's controller is a required property, so load() must be given it or the scene
// is not created. The tests find the stack by its objectName.
QByteArray scene(const QByteArray& type)
{
    return "import QtQuick\nimport QtQuick.Controls\nimport Vorn.Settings\nItem {\n    id: root\n"
           "    required property var controller\n    StackView {\n        objectName: \"stack\"\n"
           "        anchors.fill: parent\n        initialItem: "
        + type + " { controller: root.controller }\n    }\n}\n";
}

} // namespace

// The phone settings tab and its sub-screens offscreen; any QML warning fails.
class TestSettingsTabShots : public QObject {
    Q_OBJECT

    std::unique_ptr<ControllerFixture> m_fx;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<ShotScene> m_scene;
    std::unique_ptr<QmlMessages> m_messages;

    void shoot(const QByteArray& type, const QString& name, const QString& state, QSize size = { 412, 915 })
    {
        // A failed QVERIFY leaves only this helper, not the test that called it, so the callers
        // have nothing after shoot() that relies on the loaded scene.
        QQuickItem* root = m_scene->load(
            scene(type), size, { { QStringLiteral("controller"), QVariant::fromValue(&m_fx->controller()) } });
        QVERIFY(root);
        m_scene->shot(name, state);
    }

private Q_SLOTS:
    void init()
    {
        m_fx = std::make_unique<ControllerFixture>();
        AppController& c = m_fx->make();
        c.setVersion(QStringLiteral("2.4.1"));
        c.setAndroidSdk(36);
        c.settings().setSubscriptionUrl(QStringLiteral("https://s.vorn-link.net/sub/abc"));
        m_engine = std::make_unique<QQmlEngine>();
        prepareQmlEngine(*m_engine);
        m_scene = std::make_unique<ShotScene>(*m_engine, QStringLiteral("settings"));
        m_messages = std::make_unique<QmlMessages>();
    }
    void cleanup()
    {
        // The scene goes before the engine it was built on, and the messages are taken after both,
        // so warnings raised during teardown count too. The controller in m_fx is still alive at
        // this point.
        m_scene.reset();
        m_engine.reset();
        // The updates card is another screen's: its own checks cover its warnings.
        QStringList warnings = m_messages->take();
        m_messages.reset();
        warnings.removeIf([](const QString& line) { return line.contains(QStringLiteral("/Vorn/Updates/")); });
        // Comes last because a failed QVERIFY2 returns at once and would skip the resets above.
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
    }

    void tabAdvancedOff() { shoot("SettingsTab", QStringLiteral("settingstab"), QStringLiteral("basic")); }

    void tabAdvancedOn()
    {
        m_fx->controller().settings().setAdvancedMode(true);
        // The system lock tile looked up below needs the kill switch as well as advanced mode.
        m_fx->controller().settings().setKillSwitch(true);
        m_fx->controller().settings().setSplitMode(SplitMode::exclude);
        m_fx->controller().settings().setSplitApps({ QStringLiteral("a"), QStringLiteral("b") });
        QQuickItem* root = m_scene->load(scene("SettingsTab"), { 412, 915 },
            { { QStringLiteral("controller"), QVariant::fromValue(&m_fx->controller()) } });
        QVERIFY(root);
        QVERIFY(findItem(root, QStringLiteral("systemLockTile"))->isVisible());
        m_scene->shot(QStringLiteral("settingstab"), QStringLiteral("advanced"));
        auto* scroll = findItem(root, QStringLiteral("settingsTabScroll"));
        // 915 is the scene height given to load(), so this scrolls to the very end: content 2000
        // high would put contentY at 1085. A different scene height has to be changed here too.
        scroll->setProperty("contentY", scroll->property("contentHeight").toDouble() - 915);
        m_scene->shot(QStringLiteral("settingstab"), QStringLiteral("advanced-end"));
    }

    void subScreens_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("name");
        QTest::newRow("all") << QByteArray("AllSettingsScreen") << QStringLiteral("allsettings");
        QTest::newRow("behaviour") << QByteArray("BehaviourSettingsScreen") << QStringLiteral("behavioursettings");
        QTest::newRow("advanced") << QByteArray("AdvancedSettingsScreen") << QStringLiteral("advancedsettings");
        QTest::newRow("ping") << QByteArray("PingSettingsScreen") << QStringLiteral("pingsettings");
        QTest::newRow("backup") << QByteArray("BackupScreen") << QStringLiteral("backup");
        QTest::newRow("licences") << QByteArray("LicencesScreen") << QStringLiteral("licences");
    }
    void subScreens()
    {
        QFETCH(QByteArray, type);
        QFETCH(QString, name);
        // Set before the scene is loaded, so the screens are built with debug mode already on.
        m_fx->controller().settings().setDebugMode(true);
        shoot(type, name, QStringLiteral("default"));
    }

    // Each tile whose screen is in the application opens it on the stack.
    void tilesOpenTheirScreens_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("screen");
        QTest::newRow("permissions") << "permissionsTile"
                                     << "permissions";
        QTest::newRow("routing") << "routingTile"
                                 << "routing";
        QTest::newRow("split tunnelling") << "splitTile"
                                          << "splitTunnel";
        QTest::newRow("all settings") << "allSettingsTile"
                                      << "allSettings";
        QTest::newRow("appearance") << "appearanceTile"
                                    << "appearance";
        QTest::newRow("journal") << "journalTile"
                                 << "appJournal";
        QTest::newRow("chains") << "chainTile"
                                << "chainBuilder";
    }
    void tilesOpenTheirScreens()
    {
        QFETCH(QString, tile);
        QFETCH(QString, screen);
        m_fx->controller().settings().setAdvancedMode(true);
        // Much taller than the 915 of the shots: the click below goes to a window position, and a
        // tile beyond the lower edge would not receive it.
        QQuickItem* root = m_scene->load(scene("SettingsTab"), { 412, 2400 },
            { { QStringLiteral("controller"), QVariant::fromValue(&m_fx->controller()) } });
        QVERIFY(root);
        QQuickItem* item = findItem(root, tile);
        QVERIFY(item && item->isVisible());
        // The tile's centre is mapped from its own coordinates to the scene's, since the tile is
        // nested in other items.
        QTest::mouseClick(m_scene->window(), Qt::LeftButton, {},
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        QQuickItem* stack = findItem(root, QStringLiteral("stack"));
        const bool there = settingsScreenExists(screen);
        // Depth 1 is the settings tab alone and 2 is the tab with the opened screen on top. A tile
        // whose screen does not exist must leave the stack as it was, and the row then only
        // reports it.
        VORN_TRY_COMPARE(stack->property("depth").toInt(), there ? 2 : 1);
        if (!there)
            qInfo("seam still open: %s", qPrintable(screen));
    }

    void darkBackup()
    {
        // Must come before shoot(), which loads the scene and takes the picture in one go.
        m_scene->setDark(true);
        shoot("BackupScreen", QStringLiteral("backup"), QStringLiteral("dark"));
    }
};

QTEST_MAIN(TestSettingsTabShots)
#include "tst_settingstabshots.moc"
