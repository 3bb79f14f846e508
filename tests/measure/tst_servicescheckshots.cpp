#include "config/chain.h"
#include "measure/engine/servicescheck.h"
#include "measure/screens/servicescheckstate.h"
#include "peers/eventwait.h"
#include "platform/clock.h"

#include "peers/connectfixture.h"
#include "peers/qmlshots.h"

#include <QTest>

using namespace vorn;
using namespace vorn::test;

namespace {

// The object name is how the screen is found under the root item, to read its state property. The
// controller arrives as a root property when the scene is loaded.
const QByteArray kScreen = R"(
import QtQuick
import Vorn.Measure
Item {
    id: root
    property var controller
    ServicesCheckScreen {
        objectName: "screen"
        anchors.fill: parent
        controller: root.controller
        showTitleBar: true
    }
}
)";

} // namespace

// The eleven marks large and at the sizes the page uses, light and dark.
const QByteArray kMarks = R"(
import QtQuick
import Vorn.Look
import Vorn.Measure
Rectangle {
    property var logos: []
    property var colours: []
    color: Theme.surface
    Column {
        x: 16; y: 16
        spacing: 16
        Repeater {
            model: [72, 36, 18, 16]
            delegate: Row {
                required property int modelData
                readonly property int markSize: modelData
                spacing: markSize / 2
                Repeater {
                    model: logos.length
                    delegate: ServiceMark {
                        required property int index
                        size: markSize
                        logo: logos[index]
                        tint: colours[index]
                    }
                }
            }
        }
    }
}
)";

class TestServicesCheckShots : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void marks_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void marks()
    {
        QFETCH(bool, dark);
        QmlMessages messages;
        QQmlEngine engine;
        prepareQmlEngine(engine);
        ShotScene scene(engine, QStringLiteral("measure"));
        scene.setDark(dark);
        QStringList logos;
        QVariantList colours;
        for (const ServiceDefinition& service : serviceCatalogue()) {
            // Both lists grow by one entry per service, because the QML picks logos[index] and
            // colours[index] with the same index.
            logos << serviceLogoPath(service.id);
            QVERIFY2(!logos.last().isEmpty(), qPrintable(service.id));
            // A colour of 0 means the service has no tint of its own, so its mark takes white on
            // dark and black on light to stand out from the surface.
            colours << (service.colour ? QColor::fromRgba(service.colour) : QColor(dark ? Qt::white : Qt::black));
        }
        QVERIFY(scene.load(
            kMarks, QSize(1280, 200), { { QStringLiteral("logos"), logos }, { QStringLiteral("colours"), colours } }));
        scene.shot(QStringLiteral("services"), QStringLiteral("marks-") + QString::fromLatin1(QTest::currentDataTag()));
        QCOMPARE(messages.take(), QStringList());
    }

    void states_data()
    {
        QTest::addColumn<QSize>("size");
        // The layout text goes into the picture names; the screen itself is given nothing but the
        // size.
        QTest::addColumn<QString>("layout");
        QTest::newRow("phone") << QSize(412, 915) << "phone";
        QTest::newRow("desktop") << QSize(1280, 800) << "desktop";
    }
    // Idle, a check running and results for several locations.
    void states()
    {
        QFETCH(QSize, size);
        QFETCH(QString, layout);
        ControllerFixture fixture;
        AppController& controller = fixture.make();
        // The position in this list shifts the verdict pattern below. The fourth entry is a chain,
        // needed for the card title checked after the run.
        controller.setLocations({ Location(flaggedName("NL", "Нидерланды"), nlohmann::ordered_json::object()),
            Location(flaggedName("DE", "Германия · Франкфурт"), nlohmann::ordered_json::object()),
            Location(flaggedName("FI", "Финляндия"), nlohmann::ordered_json::object()),
            Location(chainName(flaggedName("DE", "Франкфурт"), flaggedName("FI", "Хельсинки")),
                nlohmann::ordered_json::object(),
                ChainPair { flaggedName("DE", "Франкфурт"), flaggedName("FI", "Хельсинки") }) });
        ServiceCheckStore store;
        // With the fixture's clock the store's time moves when advance() is called, so the run
        // stays where the code leaves it.
        store.setClock(&fixture.clock());
        bool release = false;
        // The location and the list are taken by value: they live in the coroutine's frame and
        // stay valid across the sleeps. The release flag is captured by reference, so a waiting
        // check sees it change.
        store.setCheckLocation([&](Location location, QList<ServiceDefinition> services,
                                   ServicesChecker::Report report) -> QCoro::Task<> {
            const int index = int(controller.allLocations().indexOf(location));
            for (qsizetype i = 0; i < services.size(); ++i) {
                // The order of the cases matters. For the location at index 0, service 0 is
                // blocked although 0 also divides by 5, service 5 is unreachable and service 1
                // works; at index 1 the blocked one is service 3.
                const ServiceVerdict verdict = (i + index) % 4 == 0 ? ServiceVerdict::blocked
                    : (i + index) % 5 == 0                           ? ServiceVerdict::unreachable
                                                                     : ServiceVerdict::works;
                // Before the release just the first three services report, which leaves the screen
                // with a partly filled run to picture.
                if (i < 3 || release)
                    report(services.at(i), ServiceResult { verdict, int(80 + 10 * i), {} });
            }
            // Setting the flag wakes nobody. The loop looks at it again when the clock has passed
            // the current 100 ms sleep.
            while (!release)
                co_await fixture.clock().sleep(100ms);
            for (qsizetype i = 3; i < services.size(); ++i)
                report(services.at(i), ServiceResult { (i + index) % 4 == 0 ? ServiceVerdict::blocked : ServiceVerdict::works,
                                           int(80 + 10 * i), {} });
        });

        QmlMessages messages;
        QQmlEngine engine;
        prepareQmlEngine(engine);
        ShotScene scene(engine, QStringLiteral("measure"));
        QQuickItem* root = scene.load(kScreen, size, { { QStringLiteral("controller"), QVariant::fromValue(&controller) } });
        QVERIFY(root);
        auto* screen = findItem(root, QStringLiteral("screen"));
        auto* state = screen->property("state").value<ServicesCheckScreenState*>();
        QVERIFY(state);
        // The store is declared before the engine and the scene, so it is destroyed after them and
        // this pointer stays valid as long as the screen exists.
        state->setStore(&store);
        state->setToast([](const QString&) {});
        scene.shot(QStringLiteral("services-") + layout, QStringLiteral("idle"));

        // The task is kept and not awaited, since awaiting it here would block before the release.
        // It runs up to its first suspension and goes on with the clock.
        auto running = state->runCheckOn(controller.allLocations());
        fixture.clock().advance(200ms);
        QVERIFY(store.isRunning());
        QVERIFY(findItem(root, QStringLiteral("checkAll"))->property("busy").toBool());
        scene.shot(QStringLiteral("services-") + layout, QStringLiteral("running"));
        // The title stays whole beside "Остановить", also on the phone.
        QQuickItem* title = findItem(root, QStringLiteral("pageTitle"));
        QQuickItem* stop = findItem(root, QStringLiteral("stopButton"));
        QVERIFY(title && stop && stop->isVisible());
        QVERIFY(!title->property("truncated").toBool());
        // Compares edges in scene coordinates: the title's right edge may touch the button's left
        // edge but not pass it, and the button must end inside the window, 412 wide on the phone.
        QVERIFY(title->mapToScene(QPointF(title->width(), 0)).x() <= stop->mapToScene(QPointF()).x());
        QVERIFY(stop->mapToScene(QPointF(stop->width(), 0)).x() <= size.width());

        release = true;
        fixture.clock().advance(300ms);
        fixture.clock().advance(300ms);
        QVERIFY(!store.isRunning());
        QVERIFY(!findItem(root, QStringLiteral("checkAll"))->property("busy").toBool());
        scene.shot(QStringLiteral("services-") + layout, QStringLiteral("results"));
        // A chain's card names it without the exit's flag in the middle, which
        // the fonts draw as a box; the badge beside it draws the flag.
        QVERIFY(findShownText(root, QStringLiteral("Франкфурт → Хельсинки")));

        // "Свой сайт" is a dialog: "Отмена" adds nothing, "Добавить" adds the typed site.
        const auto openDialog = [&]() -> QQuickItem* {
            // The field is looked up from the window's content item, up to 40 times at 25 ms,
            // about one second. Null comes back if it did not appear.
            state->askCustomSite(screen);
            QQuickItem* field = nullptr;
            for (int i = 0; i < 40 && !field; ++i) {
                QTest::qWait(25);
                field = findItem(scene.window()->contentItem(), QStringLiteral("customSiteField"));
            }
            return field;
        };
        QQuickItem* field = openDialog();
        QVERIFY(field);
        field->setProperty("text", QStringLiteral("Example.org"));
        QVERIFY(QMetaObject::invokeMethod(
            findItem(scene.window()->contentItem(), QStringLiteral("customSiteCancel")), "clicked"));
        // The old field must be gone before the dialog is opened again, or the next lookup could
        // find the closing one. The short wait after it gives a late addition time to show up.
        VORN_TRY_VERIFY(!findItem(scene.window()->contentItem(), QStringLiteral("customSiteField")));
        QTest::qWait(50);
        QVERIFY(state->customSites().isEmpty());
        field = openDialog();
        QVERIFY(field);
        field->setProperty("text", QStringLiteral("Example.org"));
        scene.shot(QStringLiteral("services-") + layout, QStringLiteral("site"));
        QVERIFY(QMetaObject::invokeMethod(
            findItem(scene.window()->contentItem(), QStringLiteral("customSiteAdd")), "clicked"));
        VORN_TRY_COMPARE(state->customSites().size(), 1);
        // The typed "Example.org" is stored under its lower-case name.
        QCOMPARE(state->customSites().first().name, QStringLiteral("example.org"));
        QCOMPARE(messages.take(), QStringList());
    }
};

// A GUI application object is needed here, because the scenes open windows and load fonts.
QTEST_MAIN(TestServicesCheckShots)
#include "tst_servicescheckshots.moc"
