/*
 * Renders the settings pages and routing sheets offscreen, saves a picture of each and fails when
 * QML printed anything meanwhile. A test makes a controller, fills it or leaves it empty, wraps a
 * QML type in a small document, loads that and takes the shot. The engine and the scene are built
 * once and shared by all rows, so a setting such as dark mode carries over until it is set again.
 * The message catcher is new for each row, and every test has to call make() before it touches the
 * controller.
 */
#include "config/lansharing.h"
#include "config/routingstore.h"
#include "look/toast.h"
#include "peers/connectfixture.h"
#include "peers/qmlshots.h"
#include "settings/routingscreen.h"

#include <QTest>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

namespace {

// Puts the named type into a StackView as its first page. Of the closing braces, the first ends
// the page, the second the StackView and the last the root item.
QByteArray page(const QByteArray& type)
{
    return "import QtQuick\nimport QtQuick.Controls\nimport Vorn.Look\nimport Vorn.Settings\nItem {\n"
           "    id: root\n    property var controller\n    StackView { anchors.fill: parent; initialItem: "
        + type + " { controller: root.controller } }\n}\n";
}

// Takes a whole object declaration, unlike page(), which takes a type name. The body becomes a
// child of the root item, so its parent.width is the width of the document, and it may read
// root.controller. The rectangle is declared first and is therefore painted beneath it.
QByteArray sheet(const QByteArray& body)
{
    return "import QtQuick\nimport Vorn.Look\nimport Vorn.Settings\nItem {\n    id: root\n"
           "    property var controller\n    Rectangle { anchors.fill: parent; color: Theme.surfaceContainerLow }\n    "
        + body + "\n}\n";
}

} // namespace

// The routing, split-tunnelling, permissions and LAN pages and the routing
// sheets rendered offscreen, with content and empty, light and dark.
class TestRoutingScreenShots : public QObject {
    Q_OBJECT

    std::unique_ptr<ControllerFixture> m_fx;
    // Members are destroyed from the last to the first, so the scene goes before the engine it was
    // built on. Keep this order when adding fields.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<ShotScene> m_scene;
    std::unique_ptr<QmlMessages> m_messages;

    // The key has to match the "property var controller" that page() and sheet() declare.
    QVariantMap withController() { return { { QStringLiteral("controller"), QVariant::fromValue(&m_fx->controller()) } }; }
    // Compiles the document once by itself so that a QML error reaches the log as text, then lets
    // the scene load it. A document that does not compile gives null, which the callers check with
    // QVERIFY.
    QQuickItem* load(const QByteArray& body, QSize size = QSize(412, 915))
    {
        QQmlComponent check(m_engine.get());
        check.setData(body, QUrl(QStringLiteral("qrc:/shot.qml")));
        if (!check.isReady()) {
            qWarning().noquote() << check.errorString();
            return nullptr;
        }
        return m_scene->load(body, size, withController());
    }
    // A failed QVERIFY2 leaves only this helper, not the calling test, so the tests call it as
    // their last step.
    void noWarnings()
    {
        const QStringList lines = m_messages->take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }
    void filled()
    {
        // Writes into the current controller, so make() must have run. The rule for old.site
        // points to a server that is not among the two locations set here, which gives the routing
        // page a target missing from the list.
        AppController& c = m_fx->controller();
        c.setLocations({ socksLocation(QStringLiteral("🇱🇻 Рига")), socksLocation(QStringLiteral("🇵🇱 Варшава")) });
        storeRouting(c.settings(),
            RoutingConfig()
                .withProxy({ QStringLiteral("youtube.com"), QStringLiteral("geosite:openai") })
                .withDirect({ QStringLiteral("sberbank.ru"), QStringLiteral("gosuslugi.ru") })
                .withBlock({ QStringLiteral("ads.example.com") })
                .moveEntries({ QStringLiteral("bbc.co.uk") }, serverTarget(QStringLiteral("🇱🇻 Рига")))
                .moveEntries({ QStringLiteral("old.site") }, serverTarget(QStringLiteral("Удалённый")))
                .withPresets({ RoutingPreset::russia })
                .setAppTargets({ QStringLiteral("org.telegram.messenger") }, kTargetVpn)
                .setAppTargets({ QStringLiteral("ru.sberbankmobile") }, kTargetDirect));
        c.settings().setSplitMode(SplitMode::exclude);
        c.settings().setSplitApps({ QStringLiteral("ru.sberbankmobile") });
        c.settings().setLanProxyEnabled(true);
        lanProxySettings(c.settings());
        m_fx->host().answerDeviceQueries();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fx = std::make_unique<ControllerFixture>();
        m_engine = std::make_unique<QQmlEngine>();
        prepareQmlEngine(*m_engine);
        m_scene = std::make_unique<ShotScene>(*m_engine, QStringLiteral("settings"));
    }
    void init() { m_messages = std::make_unique<QmlMessages>(); }
    void cleanup()
    {
        // The items go first, while the catcher of this row is still there, so lines printed
        // during their removal do not reach the next row.
        m_scene->clear();
        m_messages.reset();
    }

    void screens_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("content");
        QTest::addColumn<bool>("dark");
        // The first element names std::pair because the bare braces after it cannot fix the type
        // of the list. Four screens with two contents and two themes give 16 rows, such as
        // "routing-content-light".
        for (const auto& [type, screen] : { std::pair { "RoutingScreen", "routing" }, { "SplitTunnelScreen", "split-tunnel" },
                 { "PermissionsScreen", "permissions" }, { "LanProxyScreen", "lan-proxy" } }) {
            for (const bool content : { true, false })
                for (const bool dark : { false, true })
                    QTest::addRow("%s-%s-%s", screen, content ? "content" : "empty", dark ? "dark" : "light")
                        << QByteArray(type) << QString::fromLatin1(screen) << content << dark;
        }
    }
    void screens()
    {
        QFETCH(QByteArray, type);
        QFETCH(QString, screen);
        QFETCH(bool, content);
        QFETCH(bool, dark);
        m_fx->make();
        if (content)
            filled();
        else
            m_fx->host().answerDeviceQueries({}, {});
        m_scene->setDark(dark);
        QVERIFY(load(page(type)));
        // The condition never holds, so this runs the full 300 ms in steps of 50 ms and lets the
        // page finish its delayed work before the shot.
        m_fx->advanceUntil([] { return false; }, 300ms, 50ms);
        m_scene->shot(screen, QString::fromLatin1(content ? "content" : "empty") + (dark ? "-dark" : "-light"), 600);
        noWarnings();
    }

    // The split-tunnelling title bar: tooltips, the preset's plain snack
    // bar, and the mode selector's round outer and square inner corners.
    void splitTunnelTitleBar()
    {
        m_fx->make();
        filled();
        QQuickItem* root = load(page("SplitTunnelScreen"));
        QVERIFY(root);
        m_fx->advanceUntil([] { return false; }, 300ms, 50ms);
        QQuickItem* system = findItem(root, QStringLiteral("showSystemButton"));
        QQuickItem* russian = findItem(root, QStringLiteral("russianAppsButton"));
        QVERIFY(system && russian);
        QCOMPARE(system->property("tooltip").toString(), QStringLiteral("Показать системные"));
        QCOMPARE(russian->property("tooltip").toString(), QStringLiteral("Добавить российские приложения в обход"));
        // Clicks the centre of the button through the window, so the press takes the same path as
        // a user's and fails if something covers the button.
        const auto click = [&](QQuickItem* button) {
            QTest::mouseClick(m_scene->window(), Qt::LeftButton, {},
                button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        };
        click(system);
        // The tooltip names what the next press will do, so it flips once the system applications
        // are shown.
        QCOMPARE(system->property("tooltip").toString(), QStringLiteral("Скрыть системные"));
        QVERIFY(system->property("selected").toBool());
        QTest::mouseMove(m_scene->window(), system->mapToScene(QPointF(10, 10)).toPoint());
        // The tooltip may appear only some time after the pointer arrives, hence the retrying
        // check.
        QTRY_VERIFY(system->property("tooltipShown").toBool());

        ToastHost* host = ToastHost::of(*m_engine);
        click(russian);
        // Nothing waits here: the toast has to be up by the time the click returns.
        QVERIFY(host->isShown());
        QVERIFY(host->isPlain());
        QVERIFY(host->message().startsWith(QStringLiteral("Добавлено российских приложений в обход: ")));

        // The radii run top left, top right, bottom left, bottom right. "off" is the left end with
        // 20 on both left corners, "exclude" mirrors it on the right, and "include" in the middle
        // has 6 everywhere.
        const QList<std::pair<QString, QList<double>>> corners { { "off", { 20, 6, 20, 6 } },
            { "include", { 6, 6, 6, 6 } }, { "exclude", { 6, 20, 6, 20 } } };
        for (const auto& [mode, radii] : corners) {
            QQuickItem* segment = findItem(root, QStringLiteral("modeSegment_") + mode);
            QVERIFY2(segment, qPrintable(mode));
            // The extra parentheses keep the macro from splitting the braced list at its commas.
            QCOMPARE(
                (QList<double> { segment->property("topLeftRadius").toDouble(),
                    segment->property("topRightRadius").toDouble(), segment->property("bottomLeftRadius").toDouble(),
                    segment->property("bottomRightRadius").toDouble() }),
                radii);
        }
        m_scene->shot(QStringLiteral("split-tunnel"), QStringLiteral("system-shown"), 600);
        noWarnings();
    }

    void sheets_data()
    {
        // A plain literal streamed into a row is stored as a QString, so the bodies are wrapped in
        // QByteArray to match their column.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("name");
        QTest::newRow("target") << QByteArray("RuleTargetSheet { width: parent.width; title: \"youtube.com\"; current: \"direct\" }")
                                << "rule-target-sheet";
        QTest::newRow("servers") << QByteArray("RouteServerPicker { width: parent.width; height: parent.height; controller: root.controller; current: \"🇱🇻 Рига\" }")
                                 << "route-server-picker";
        QTest::newRow("apps") << QByteArray("AppPickerSheet { width: parent.width; height: parent.height; controller: root.controller; "
                                            "apps: [ { package: \"org.telegram.messenger\", label: \"Telegram\", system: false }, "
                                            "{ package: \"ru.yandex.taxi\", label: \"Яндекс Go\", system: false } ]; excluded: [] }")
                              << "app-picker-sheet";
    }
    void sheets()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, name);
        m_fx->make();
        filled();
        // The scene is shared with screens(), whose last row leaves it dark.
        m_scene->setDark(false);
        QVERIFY(load(sheet(body)));
        m_scene->shot(name, QStringLiteral("content"), 400);
        noWarnings();
    }
};

QTEST_MAIN(TestRoutingScreenShots)
#include "tst_routingscreenshots.moc"
