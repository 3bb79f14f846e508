// The desktop home page offscreen: the empty state, the main layout with a
// long list, a search, connecting and connected, light and dark; the
// add-proxy sheet in both modes. Any QML warning fails.
#include "home/desktophomepage.h"
#include "home/desktoplocationlist.h"
#include "look/sheetpresenter.h"
#include "peers/eventwait.h"

#include "peers/connectfixture.h"
#include "peers/qmlshots.h"
#include "store/settingsstore.h"

#include <QTest>

using namespace vorn;
using namespace vorn::test;

namespace {

const QByteArray kPage = R"(
import QtQuick
import Vorn.Home
DesktopHomePage { animated: false }
)";

// The braces build a config whose "outbounds" is an array holding one outbound object, tagged
// "proxy" and pointing at port 1 on loopback. The protocol is the part that varies between rows.
Location located(const QString& name, const char* protocol)
{
    nlohmann::ordered_json outbound = { { "protocol", protocol }, { "tag", "proxy" },
        { "settings", { { "address", "127.0.0.1" }, { "port", 1 } } } };
    return Location(name, { { "outbounds", { outbound } } });
}

QList<Location> thirtyLocations()
{
    const char* codes[] = { "DE", "NL", "FI", "SE", "PL", "LV", "EE", "FR", "GB", "US" };
    const QString cities[] = { "Франкфурт", "Амстердам", "Хельсинки", "Стокгольм", "Варшава", "Рига", "Таллин", "Париж",
        "Лондон", "Нью-Йорк" };
    const char* protocols[] = { "vless", "trojan", "shadowsocks", "vmess", "hysteria2" };
    QList<Location> list;
    // The index picks everything: i = 14 takes code PL, city "Варшава" with round number 14 / 10 +
    // 1 = 2, and protocol 14 % 5 = 4, hysteria2. The round number keeps the thirty names distinct,
    // and each city occurs exactly three times, which the search in states() counts on.
    for (int i = 0; i < 30; ++i)
        list << located(
            flaggedName(codes[i % 10], cities[i % 10] + QStringLiteral(" %1").arg(i / 10 + 1)), protocols[i % 5]);
    return list;
}

} // namespace

class TestDesktopHomeShots : public QObject {
    Q_OBJECT

    std::unique_ptr<ControllerFixture> m_fixture;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<ShotScene> m_scene;

    AppController& controller() { return m_fixture->controller(); }
    // Compiles the page once in a throwaway component just to print its error text, since a failed
    // load would otherwise show up only as a null item. The theme is set before the real load, so
    // the page is created in the colours the shot needs.
    QQuickItem* loadPage(bool dark)
    {
        {
            QQmlComponent probe(m_engine.get());
            probe.setData(kPage, QUrl(QStringLiteral("qrc:/probe.qml")));
            if (!probe.isReady())
                qWarning().noquote() << probe.errorString();
        }
        m_scene->setDark(dark);
        return m_scene->load(kPage, QSize(1280, 800), { { "controller", QVariant::fromValue(&controller()) } });
    }
    // A missing item gives an empty string instead of a crash, so a retrying comparison can simply
    // wait until the item turns up.
    QString textOf(const QString& name)
    {
        QQuickItem* item = findItem(m_scene->root(), name);
        return item ? item->property("text").toString() : QString();
    }
    // Covers the kinds of latency a row can have: entry 3 holds an empty optional (measured, no
    // answer), entry 5 is left out (never measured) and the others have numbers. Entry 1 is
    // selected and entry 4 pinned. The latencies are written straight into the controller's map,
    // so notify() comes last to tell the page.
    void fillList()
    {
        AppController& c = controller();
        const QList<Location> list = thirtyLocations();
        c.setLocations(list);
        c.settings().setSelectedLocation(list[1].name());
        c.settings().setPinned({ list[4].name() });
        c.pingsRef() = { { list[0].name(), 48 }, { list[1].name(), 95 }, { list[2].name(), 180 },
            { list[3].name(), std::optional<int>() }, { list[4].name(), 420 }, { list[6].name(), 33 } };
        c.notify();
    }
    static QString suffix(bool dark) { return dark ? QStringLiteral("dark") : QStringLiteral("light"); }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so the light and dark cases
    // share no controller, engine or scene.
    void init()
    {
        m_fixture = std::make_unique<ControllerFixture>();
        m_fixture->make();
        m_fixture->useRecordingDriver();
        m_engine = std::make_unique<QQmlEngine>();
        prepareQmlEngine(*m_engine);
        m_scene = std::make_unique<ShotScene>(*m_engine, QStringLiteral("home"));
    }
    // The page holds a pointer to the controller and the scene works on the engine, so they go in
    // that order: scene, engine, then fixture.
    void cleanup()
    {
        m_scene.reset();
        m_engine.reset();
        m_fixture.reset();
    }

    void states_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // One page walks through all the states in turn, and each step starts from what the one before
    // left. Moving a step changes what the later shots show.
    void states()
    {
        QFETCH(bool, dark);
        // The collector exists before the page loads and is read after the last shot, so a warning
        // from any stage fails the case.
        QmlMessages messages;
        QVERIFY(loadPage(dark));
        QVERIFY(findItem(m_scene->root(), "homeEmpty")->isVisible());
        QVERIFY(!findItem(m_scene->root(), "homeMain")->isVisible());
        QCOMPARE(findItem(m_scene->root(), "emptyAddProxy")->property("label").toString(), "Добавить прокси");
        // The resting pointer of an earlier case would hover a button here.
        QTest::mouseMove(m_scene->window(), QPoint(1, 1));
        // The pairing request fails here (no service); its panel then fades
        // its body in over 500 ms, so the shot waits for that to end.
        VORN_TRY_VERIFY(findItem(m_scene->root(), "newCodeButton"));
        m_scene->shot("desktophome", "empty-" + suffix(dark), 700);

        // The page is already loaded here, so it has to leave the empty state on the controller's
        // notification alone, without a reload.
        fillList();
        VORN_TRY_VERIFY(findItem(m_scene->root(), "homeMain")->isVisible());
        auto* list = findItem(m_scene->root(), "desktopLocationList");
        auto* model = list->property("model").value<DesktopLocationListModel*>();
        QCOMPARE(model->rowCount(), 30);
        QCOMPARE(model->rows().first().name, thirtyLocations()[4].name()); // pinned first
        m_scene->shot("desktophome", "list-" + suffix(dark), 900);

        auto* field = findItem(m_scene->root(), "searchField");
        // The blanks and capitals are deliberate: the query must still find "Рига" in its three
        // rounds, hence three rows.
        field->setProperty("text", QStringLiteral("  РИГА "));
        VORN_TRY_COMPARE(model->rowCount(), 3);
        m_scene->shot("desktophome", "search-" + suffix(dark));
        field->setProperty("text", QStringLiteral("нет такого"));
        VORN_TRY_COMPARE(textOf("emptyText"), "Ничего не нашлось");
        // Clearing the field has to bring back all 30 rows, and the connection shots below rely on
        // the full list.
        field->setProperty("text", QString());
        VORN_TRY_COMPARE(model->rowCount(), 30);

        const QString selected = thirtyLocations()[1].name();
        // The status map is fed in directly, so the page shows a connection without any core being
        // started.
        controller().vpn()->applyStatus(QVariantMap { { "status", "starting" }, { "server", selected } });
        m_scene->shot("desktophome", "connecting-" + suffix(dark), 900);
        // "since" lies 83000 ms behind the fixture's clock, so the connection is 1 min 23 s old by
        // that clock, whatever the real time is.
        controller().vpn()->applyStatus(QVariantMap {
            { "status", "running" }, { "server", selected }, { "since", double(m_fixture->clock().nowMs() - 83000) } });
        m_scene->shot("desktophome", "connected-" + suffix(dark));
        QVERIFY2(messages.take().isEmpty(), "QML printed warnings");
    }

    // The add-proxy sheet over the page, both modes, with an error shown.
    void addProxySheet()
    {
        QmlMessages messages;
        fillList();
        QVERIFY(loadPage(false));
        QMetaObject::invokeMethod(m_scene->root(), "addProxy");
        SheetPresenter* presenter = SheetPresenter::of(*m_engine);
        VORN_TRY_COMPARE(presenter->openCount(), 1);
        QQuickItem* sheet = nullptr;
        // The search starts at the window's content item and not at the page root, because the
        // sheet is laid over the page.
        VORN_TRY_VERIFY((sheet = findItem(m_scene->window()->contentItem(), "addProxySheet")));
        m_scene->shot("desktophome", "addproxy-link");
        QObject* form = sheet->property("form").value<QObject*>();
        form->setProperty("mode", "manual");
        form->setProperty("host", "proxy.example");
        form->setProperty("port", "1080");
        form->setProperty("password", "secret");
        // A password is set here but no user name, and the form must refuse that. The check on
        // invokeMethod proves only that start() exists and was called; the refusal itself is read
        // from the error property.
        QVERIFY(QMetaObject::invokeMethod(form, "start"));
        VORN_TRY_COMPARE(form->property("error").toString(), "Проверьте адрес, порт и данные авторизации");
        m_scene->shot("desktophome", "addproxy-manual-error");
        // The sheet is closed before the messages are read, so warnings printed while it goes away
        // count too.
        presenter->dismissAll();
        VORN_TRY_COMPARE(presenter->openCount(), 0);
        QVERIFY2(messages.take().isEmpty(), "QML printed warnings");
    }
};

QTEST_MAIN(TestDesktopHomeShots)
#include "tst_desktophomeshots.moc"
