/*
 * Checks how the measurement pages are opened and where a request for the speed test application
 * ends up. The entry points are called from a QML item inside two kinds of navigator and must
 * raise that navigator's depth. openSpeedTestApp() runs against a FakeHost whose answer to
 * launchPackage decides between application and web site, while a local function takes the place
 * of the browser.
 */
#include "measure/screens/measurescreens.h"
#include "peers/eventwait.h"
#include "platform/fakehost.h"
#include "platform/qmlengine.h"

#include "peers/awaittask.h"

#include "peers/connectfixture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

using namespace vorn;

class TestMeasureScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The entry points find the navigator of the item they are called from.
    void entryPointsPushTheirPages_data()
    {
        QTest::addColumn<QString>("navigator");
        // Each snippet must give its navigator the id nav and contain an item named ctx, because
        // the test finds them through the root's alias and by object name.
        QTest::newRow("stack view") << "StackView { id: nav; anchors.fill: parent; initialItem: Item { objectName: \"ctx\" } }";
        // A plain item serves as navigator because it has openPage(). Its depth starts at 1, like
        // that of a StackView with an initial item, so both rows expect the same numbers.
        QTest::newRow("shell openPage")
            << "Item { id: nav; property int depth: 1; property string title: \"\"\n"
               "  function openPage(component, properties, title) { depth = depth + 1; nav.title = title }\n"
               "  Item { objectName: \"ctx\" } }";
    }
    void entryPointsPushTheirPages()
    {
        QFETCH(QString, navigator);
        QQmlEngine engine;
        prepareQmlEngine(engine);
        QQmlComponent component(&engine);
        component.setData(("import QtQuick\nimport QtQuick.Controls\nItem { width: 400; height: 400\n property alias nav: nav\n"
                              + navigator + "\n}")
                              .toUtf8(),
            QUrl());
        // Declared after the engine and the component, so the QML objects are destroyed before the
        // engine they run in.
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto* context = root->findChild<QQuickItem*>(QStringLiteral("ctx"));
        QVERIFY(context);
        test::ControllerFixture fixture;
        AppController& controller = fixture.make();
        QObject* nav = root->property("nav").value<QObject*>();
        MeasureScreens::openSpeedTest(context, &controller);
        // The page may appear after the call has returned, so the depth is awaited. It goes from 1
        // to 2 here and to 3 with the next page.
        VORN_TRY_COMPARE(nav->property("depth").toInt(), 2);
        MeasureScreens::openServicesCheck(context, &controller, QStringLiteral("A"));
        VORN_TRY_COMPARE(nav->property("depth").toInt(), 3);
    }

    // The service's application when the host opens it, else its site.
    void chooserOpensTheAppOrTheSite_data()
    {
        QTest::addColumn<QVariant>("answer"); // invalid: the host fails
        QTest::addColumn<bool>("site");
        QTest::newRow("opened") << QVariant(true) << false;
        QTest::newRow("not installed") << QVariant(false) << true;
        // A QVariant holding nullptr is valid, so the host really answers null here. The invalid
        // QVariant in the next row selects the handler that throws instead.
        QTest::newRow("no answer") << QVariant::fromValue(nullptr) << true;
        QTest::newRow("host error") << QVariant() << true;
    }
    void chooserOpensTheAppOrTheSite()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, site);
        FakeHost host;
        if (answer.isValid())
            host.setAnswer(QStringLiteral("vorn/vpn"), QStringLiteral("launchPackage"), answer);
        else
            host.setAnswer(QStringLiteral("vorn/vpn"), QStringLiteral("launchPackage"),
                [](const QVariant&) -> QVariant { throw PlatformException(QStringLiteral("E"), QStringLiteral("no")); });
        QList<QUrl> opened;
        const std::function<bool(const QUrl&)> opener = [&](const QUrl& url) {
            opened.append(url);
            return true;
        };
        QVERIFY(test::awaitTask(openSpeedTestApp(&host, opener)));
        const auto calls = host.callsTo(QStringLiteral("vorn/vpn"), QStringLiteral("launchPackage"));
        // A refusal, a null or an exception does not lead to a second attempt.
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().arguments.toMap().value(QStringLiteral("package")).toString(),
            QStringLiteral("org.zwanoo.android.speedtest"));
        // When the application was opened, the list must be empty: the site is a fallback and not
        // an addition.
        QCOMPARE(opened, site ? QList<QUrl> { QUrl(QStringLiteral("https://www.speedtest.net")) } : QList<QUrl> {});
    }
    // Neither the application nor a browser: the caller is told, to say so.
    void chooserWithoutAppOrBrowser()
    {
        FakeHost host;
        host.setAnswer(QStringLiteral("vorn/vpn"), QStringLiteral("launchPackage"), QVariant(false));
        // The result is false only because both ways fail; in the test above an opener that
        // returns true is enough for success.
        QVERIFY(!test::awaitTask(openSpeedTestApp(&host, [](const QUrl&) { return false; })));
    }
};

// Qt Quick items need a GUI application, so the variant without one would not do here.
QTEST_MAIN(TestMeasureScreens)
#include "tst_measurescreens.moc"
