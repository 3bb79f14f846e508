#include "settings/appearancescreen.h"

#include "core/appcontroller.h"
#include "core/vpnconnection.h"
#include "peers/awaittask.h"
#include "peers/qmlshots.h"
#include "platform/clock.h"
#include "platform/fakehost.h"
#include "platform/keyvaluestore.h"
#include "platform/platformflags.h"
#include "platform/qmlengine.h"
#include "store/settingsstore.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vorn;
using namespace vorn::test;

class TestAppearanceScreen : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    FakeClock m_clock;
    FakeHost m_host;
    std::unique_ptr<AppController> m_controller;

    AppController& make()
    {
        m_controller.reset();
        const QString path = m_dir.filePath(QStringLiteral("settings.json"));
        QFile::remove(path);
        auto store = std::make_unique<KeyValueStore>(path);
        auto settings = std::make_unique<SettingsStore>(store.get(), &m_clock);
        m_controller = std::make_unique<AppController>(std::move(store), std::move(settings),
            new VpnConnection(&m_host), ClientInfo { QStringLiteral("2.0.0"), {}, {} }, &m_clock);
        return *m_controller;
    }

private Q_SLOTS:
    void init() { make(); }

    void presetTapIsOneChange()
    {
        AppController& c = make();
        c.settings().setAndroidColors(true);
        AppearanceScreenState state;
        state.setController(&c);
        QCOMPARE(state.selectedPalette(), QString()); // device colours on: no tile selected
        QSignalSpy revisions(&c, &AppController::settingsRevisionChanged);
        awaitTask(state.choosePaletteNow(QStringLiteral("new_year")));
        QCOMPARE(revisions.size(), 1);
        QVERIFY(!c.settings().androidColors());
        QCOMPARE(c.settings().palette(), QStringLiteral("new_year"));
        QCOMPARE(state.selectedPalette(), QStringLiteral("new_year"));
    }

    void customColourStoresSeedThenPalette()
    {
        AppController& c = make();
        c.settings().setAndroidColors(true);
        AppearanceScreenState state;
        state.setController(&c);
        QCOMPARE(state.customSeed(), QColor::fromRgba(0xFF7B2CBF));
        QSignalSpy revisions(&c, &AppController::settingsRevisionChanged);
        awaitTask(state.chooseCustomColorNow(QColor::fromRgba(0xFF123456)));
        QCOMPARE(revisions.size(), 1);
        QCOMPARE(c.settings().customSeed(), std::optional<qint64>(0xFF123456));
        QVERIFY(!c.settings().androidColors());
        QCOMPARE(c.settings().palette(), QStringLiteral("custom"));
        QCOMPARE(state.customSeed(), QColor::fromRgba(0xFF123456));
    }

    void scaleSliderAndLabel_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("slider");
        QTest::addColumn<QString>("label");
        QTest::newRow("default") << 1.0 << 1.0 << "100%";
        QTest::newRow("above the range") << 1.5 << 1.4 << "150%";
        QTest::newRow("below the range") << 0.5 << 0.7 << "50%";
        QTest::newRow("rounded") << 1.125 << 1.125 << "113%";
    }
    void scaleSliderAndLabel()
    {
        QFETCH(double, stored);
        QFETCH(double, slider);
        QFETCH(QString, label);
        m_controller->settings().setUiScale(stored);
        AppearanceScreenState state;
        state.setController(m_controller.get());
        QCOMPARE(state.sliderScale(), slider);
        QCOMPARE(state.scaleLabel(), label);
    }

    void unknownStoredFont()
    {
        m_controller->settings().setFont(QStringLiteral("papyrus"));
        AppearanceScreenState state;
        state.setController(m_controller.get());
        QCOMPARE(state.fontLabel(), QStringLiteral("Системный"));
        QCOMPARE(appearanceFontLabel(QStringLiteral("rubik")), QStringLiteral("Rubik"));
        QCOMPARE(appearanceFonts().size(), 4);
    }

    void columnsHints()
    {
        QCOMPARE(columnsFitHint(false, 3, 400, 1), QString());
        QCOMPARE(columnsFitHint(true, 3, 100, 1), QStringLiteral("При таком размере интерфейса не помещаются"));
        QCOMPARE(columnsFitHint(true, 2, 4000, 1), QString());
        // Somewhere between one column and three there is a width that fits two.
        bool sawOnly = false;
        for (double width = 100; width < 4000 && !sawOnly; width += 10)
            sawOnly = columnsFitHint(true, 3, width, 1)
                == QStringLiteral("При таком размере интерфейса помещаются только 2");
        QVERIFY(sawOnly);
    }

    void darkNeverGoesBackToSystem()
    {
        QCOMPARE(m_controller->settings().themeMode(), QStringLiteral("system"));
        AppearanceScreenState state;
        state.setController(m_controller.get());
        state.chooseDark(true);
        QCOMPARE(m_controller->settings().themeMode(), QStringLiteral("dark"));
        QVERIFY(state.darkChosen());
        state.chooseDark(false);
        QCOMPARE(m_controller->settings().themeMode(), QStringLiteral("light"));
        QVERIFY(!state.darkChosen());
    }

    void androidGroupsOnlyOnAndroid()
    {
        AppearanceScreenState state;
        QVERIFY(!state.androidGroups());
        PlatformFlags::setAndroid(true);
        QVERIFY(state.androidGroups());
        PlatformFlags::setAndroid(false);
    }

    void screens_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("dark");
        QTest::newRow("general light") << 0 << false;
        QTest::newRow("general dark") << 0 << true;
        QTest::newRow("themes light") << 1 << false;
        QTest::newRow("themes dark") << 1 << true;
    }
    void screens()
    {
        QFETCH(int, tab);
        QFETCH(bool, dark);
        m_controller->settings().setPalette(QStringLiteral("new_year"));
        QmlMessages messages;
        QQmlEngine engine;
        prepareQmlEngine(engine);
        ShotScene scene(engine, QStringLiteral("settings"));
        scene.setDark(dark);
        const QByteArray body = "import QtQuick\nimport Vorn.Settings\nItem {\n required property var controller\n"
                                " AppearanceScreen { anchors.fill: parent; controller: parent.controller; tab: "
            + QByteArray::number(tab) + " }\n}\n";
        QVERIFY(scene.load(body, QSize(1280, 800),
            { { QStringLiteral("controller"), QVariant::fromValue<QObject*>(m_controller.get()) } }));
        scene.shot(QStringLiteral("appearance-") + (tab ? QStringLiteral("themes") : QStringLiteral("general")),
            dark ? QStringLiteral("dark") : QStringLiteral("light"), 300);
        scene.clear();
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }

    void customColourSheetStart()
    {
        const QColor grey = customColorStart(QColor(128, 128, 128));
        QCOMPARE(grey.hslHueF() < 0 ? 0.0 : grey.hslHueF(), 0.0);
        QCOMPARE(grey.hslSaturationF(), 0.0);
        QVERIFY(std::abs(grey.lightnessF() - 0.5) < 0.01);
        const QColor red = customColorStart(QColor(200, 20, 20));
        QVERIFY(std::abs(red.lightnessF() - 0.5) < 0.01);
        QVERIFY(red.hslHueF() < 0.01);
    }
};

QTEST_MAIN(TestAppearanceScreen)
#include "tst_appearancescreen.moc"
