/*
 * Tests what a user can do with one location: the action rows it offers, the header and speed
 * texts, hiding, the override flag, renaming and the sheet itself. The plain functions are called
 * directly and their values compared. The sheet and dialog tests load a small screen, start a
 * coroutine that opens the sheet or dialog, act on its items by object name and poll until the
 * coroutine has ended. That end matters, because the coroutines refer to locals of the test and to
 * the scene that cleanup() destroys.
 */
#include "base/locations.h"
#include "home/locationactions.h"
#include "home/serverconfig.h"
#include "look/sheetpresenter.h"
#include "measure/screens/speedtesthistory.h"
#include "peers/awaittask.h"
#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "peers/qmlshots.h"
#include "store/settingsstore.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

using namespace vorn;
using namespace vorn::test;
using vorn::test::awaitTask;

namespace {

// Rows are compared by title and in order, so a missing, extra or moved row fails the test.
QStringList titles(const QList<LocationActionRow>& rows)
{
    QStringList out;
    for (const auto& row : rows)
        out << row.title;
    return out;
}

// A bare item is enough to open the sheet or dialog from, and it adds no controls of its own to
// the searches by object name.
const QByteArray kScreen = "import QtQuick\nItem { objectName: \"screen\" }";

} // namespace

// Qt Test runs init() and cleanup() around each test function and each of its data rows, so every
// row gets a newly built fixture, engine and scene.
class TestLocationActions : public QObject {
    Q_OBJECT

    std::unique_ptr<ControllerFixture> m_fixture;
    // Declared before the scene, which is built over it: members are destroyed in reverse order,
    // so the engine outlives the scene even without cleanup().
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<ShotScene> m_scene;

    AppController& controller() { return m_fixture->controller(); }
    // Looked up on each call, because init() replaces the engine and a kept pointer would belong
    // to the earlier one.
    SheetPresenter* presenter() { return SheetPresenter::of(*m_engine); }
    // Polls, since the item shows up only after QML has had time to run; qWait keeps the event
    // loop turning between tries. After 60 misses of 50 ms, about three seconds, the result is
    // null.
    QQuickItem* openItem(const QString& name)
    {
        QQuickItem* found = nullptr;
        for (int i = 0; i < 60 && !found; ++i) {
            found = findItem(m_scene->window()->contentItem(), name);
            if (!found)
                QTest::qWait(50);
        }
        return found;
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ControllerFixture>();
        AppController& c = m_fixture->make();
        m_fixture->useRecordingDriver();
        // Tests reach these two by index: 0 is the one with a flag in its name, 1 is "Рига".
        c.setLocations({ socksLocation(QStringLiteral("🇩🇪 Берлин"), 1081), socksLocation(QStringLiteral("Рига"), 1082) });
        m_engine = std::make_unique<QQmlEngine>();
        prepareQmlEngine(*m_engine);
        m_scene = std::make_unique<ShotScene>(*m_engine, QStringLiteral("home"));
    }
    void cleanup()
    {
        // Reverse order of init(): the scene uses the engine, so it has to go first.
        m_scene.reset();
        m_engine.reset();
        m_fixture.reset();
    }

    // The rows of each kind, their groups and corners.
    void rowsPerKind()
    {
        // The kind follows from what a location carries: a link makes it a proxy, a ChainPair
        // makes it a chain, and with neither it gets the subscription rows.
        const Location subscription = socksLocation(QStringLiteral("S"));
        const Location proxy = socksLocation(QStringLiteral("P"), 1080, QStringLiteral("socks5://127.0.0.1:1080#P"));
        const Location chain(QStringLiteral("C"), {}, ChainPair { "S", "P" });
        QCOMPARE(titles(locationActionRows(subscription, false, false, std::nullopt)),
            (QStringList { "Пропинговать сервер", "Где работают сервисы", "Скорость", "Закрепить сервер",
                "Переименовать", "Конфигурация", "Удалить сервер" }));
        // The first flag, pinned, is true here and still no pin row appears: a proxy can't be
        // pinned from the sheet.
        QCOMPARE(titles(locationActionRows(proxy, true, false, std::nullopt)),
            (QStringList { "Пропинговать сервер", "Где работают сервисы", "Скорость", "Переименовать",
                "Скопировать ссылку", "Удалить прокси" }));
        QCOMPARE(titles(locationActionRows(chain, false, false, std::nullopt)),
            (QStringList { "Пропинговать сервер", "Где работают сервисы", "Скорость", "Изменить цепочку",
                "Удалить цепочку" }));

        const auto rows = locationActionRows(subscription, true, true, QStringLiteral("Последний замер: 12 Мбит/с"));
        QCOMPARE(rows[3].title, QStringLiteral("Открепить сервер"));
        QCOMPARE(rows[3].icon, QString(QChar(0xE6F9)));
        QCOMPARE(rows[5].subtitle, QStringLiteral("Изменена вами"));
        QCOMPARE(rows[2].subtitle, QStringLiteral("Последний замер: 12 Мбит/с"));
        // Still pinned but with the second flag off, so the changed subtitle comes from the
        // override flag alone.
        QCOMPARE(locationActionRows(subscription, true, false, std::nullopt)[5].subtitle,
            QStringLiteral("Изменить или скопировать"));
        // Corners: 24 outside a group, 6 inside; the delete row alone.
        const QList<std::pair<double, double>> corners { { 24, 6 }, { 6, 6 }, { 6, 6 }, { 6, 24 }, { 24, 6 }, { 6, 24 },
            { 24, 24 } };
        // Rows 0 to 3 form one group (24/6, 6/6, 6/6, 6/24), rows 4 and 5 the next (24/6, 6/24),
        // and row 6 is rounded at both ends. A new row shifts these pairs, so the list above must
        // change with it.
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(std::make_pair(rows[i].topRadius, rows[i].bottomRadius), corners[i]);
        QVERIFY(rows.last().danger);
        QCOMPARE(rows.last().subtitle, QStringLiteral("Вернётся при обновлении подписки"));
    }

    void headerAndSpeed()
    {
        // The separator stands only between two present parts; with one missing the other is shown
        // bare, and with both missing the header is empty.
        QCOMPARE(locationActionHeader("VLESS", 42), QStringLiteral("VLESS · 42 мс"));
        QCOMPARE(locationActionHeader("VLESS", std::nullopt), QStringLiteral("VLESS"));
        QCOMPARE(locationActionHeader("", std::nullopt), QString());
        QCOMPARE(locationActionHeader("", 7), QStringLiteral("7 мс"));

        auto record = [](const char* id, std::optional<double> down) {
            SpeedTestRecord r;
            r.serverId = QString::fromUtf8(id);
            r.down = down;
            return r;
        };
        // Newest first: the first record of the location holds.
        QCOMPARE(speedSubtitle({ record("B", 50), record("A", 9.96), record("A", 3) }, "A"),
            std::optional<QString>("Последний замер: 10.0 Мбит/с"));
        // The raw value picks the decimals, before rounding: 9.96 is below 10 and prints as 10.0,
        // while 10.4 prints as 10.
        QCOMPARE(speedSubtitle({ record("A", 10.4) }, "A"), std::optional<QString>("Последний замер: 10 Мбит/с"));
        // The newest record of "A" has no download speed, and the older 20 isn't used in its
        // place: the result is no subtitle.
        QCOMPARE(speedSubtitle({ record("A", std::nullopt), record("A", 20) }, "A"), std::nullopt);
        QCOMPARE(speedSubtitle({}, "A"), std::nullopt);
    }

    // Hiding leaves the selection and the tunnel alone, takes the chains
    // through the location with it, and appends even a name already there.
    void hideLocation()
    {
        AppController& c = controller();
        // Copies, not references, because hiding changes the controller's list while both
        // locations are still needed below.
        const Location berlin = c.locations()[0];
        const Location riga = c.locations()[1];
        awaitTask(c.saveChain(berlin, riga));
        QCOMPARE(c.chainLocations().size(), 1);
        c.settings().setSelectedLocation(berlin.name());
        c.vpn()->applyStatus(QVariantMap { { "status", "running" }, { "server", berlin.name() } });
        // The name is already hidden before the call, which is why the list holds it twice
        // afterwards.
        c.settings().setHidden({ berlin.name() });
        // Qualified, because inside this slot the bare name finds the slot itself, which takes no
        // arguments.
        awaitTask(vorn::hideLocation(c, berlin));
        QCOMPARE(c.settings().hidden(), (QStringList { berlin.name(), berlin.name() }));
        QCOMPARE(c.locations().size(), 1);
        QVERIFY(c.chainLocations().isEmpty());
        QCOMPARE(c.settings().selectedLocationId(), std::optional<QString>(berlin.name()));
        QCOMPARE(c.vpn()->status(), VpnStatus::running);
        // The stored id still names the hidden location, but looking up the selected location now
        // yields the one that remains.
        QCOMPARE(c.selectedLocation()->name(), riga.name());
    }

    void configOverrideFlag()
    {
        AppController& c = controller();
        const Location riga = c.locations()[1];
        QVERIFY(!hasConfigOverride(c, riga));
        // The saved config equals the location's own, so the flag tells that an override was
        // stored, not that it differs.
        awaitTask(c.saveConfigOverride(riga, riga.config()));
        QVERIFY(hasConfigOverride(c, riga));
    }

    // The sheet over a window: a row closes it and the action runs after.
    void sheetActions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("pin") << "pin";
        QTest::newRow("copy link") << "copy";
        QTest::newRow("delete proxy") << "delete";
    }
    void sheetActions()
    {
        QFETCH(QString, action);
        AppController& c = controller();
        const QString link = QStringLiteral("socks5://127.0.0.1:1090#Мой");
        awaitTask(c.addProxies({ link }));
        QVERIFY(m_scene->load(kScreen, QSize(1280, 800)));
        // Pinning needs a subscription location; copying a link and deleting a proxy need the
        // proxy added above.
        const Location target = action == "pin" ? c.locations()[0] : c.proxyLocations()[0];
        // Emptied first, so that finding the link there later proves the click put it there.
        QGuiApplication::clipboard()->clear();
        bool done = false;
        // Captures by reference, and the coroutine reaches its captures through this lambda
        // object. Both the lambda and the locals must therefore live until done is set, so it is
        // named here instead of being called as a temporary.
        auto run = [&]() -> QCoro::Task<> {
            co_await showLocationActions(m_scene->root(), &c, target);
            done = true;
        };
        auto task = run();
        QQuickItem* row = openItem("action_" + action);
        QVERIFY(row);
        QVERIFY(findItem(m_scene->window()->contentItem(), "sheetTitle")->property("text").toString().size() > 0);
        // The click point is computed from the row's position at that moment, so the sheet gets
        // time to settle first.
        QTest::qWait(300);
        QTest::mouseClick(m_scene->window(), Qt::LeftButton, {},
            row->mapToScene(QPointF(row->width() / 2, row->height() - 20)).toPoint());
        VORN_TRY_VERIFY(done);
        // Pin and delete are polled because their effect may show after done is set; the clipboard
        // has to hold the link by then.
        if (action == "pin")
            VORN_TRY_VERIFY(c.isPinned(target));
        else if (action == "copy")
            QCOMPARE(QGuiApplication::clipboard()->text(), link);
        else
            VORN_TRY_VERIFY(c.proxyLocations().isEmpty());
        QCOMPARE(presenter()->openCount(), 0);
    }

    // Rename: the text as typed goes to the alias (trimmed there); empty
    // removes it; "Отмена" changes nothing.
    void rename_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("shown");
        // Two values are checked for this row: the dialog returns the text with its spaces, and
        // the display name has lost them.
        QTest::newRow("untrimmed text") << "  Дом  " << false << "Дом";
        // Without an alias the display name falls back to the location's own name.
        QTest::newRow("empty removes the alias") << "" << false << "Рига";
        QTest::newRow("cancel") << "Другое" << true << "Старое";
    }
    void rename()
    {
        QFETCH(QString, typed);
        QFETCH(bool, cancel);
        QFETCH(QString, shown);
        AppController& c = controller();
        awaitTask(c.setAlias(c.locations()[1], QStringLiteral("Старое")));
        QVERIFY(m_scene->load(kScreen, QSize(1280, 800)));
        bool done = false;
        std::optional<QString> returned;
        auto run = [&]() -> QCoro::Task<> {
            // An empty optional means cancelled, while an empty string is a valid answer that
            // removes the alias. Testing the optional, not the text, keeps the two apart.
            returned = co_await showRenameDialog(m_scene->root(), c.locations()[1]);
            if (returned)
                co_await c.setAlias(c.locations()[1], *returned);
            done = true;
        };
        auto task = run();
        QQuickItem* field = openItem("renameField");
        QCOMPARE(field->property("text").toString(), QStringLiteral("Старое"));
        QCOMPARE(field->property("placeholder").toString(), QStringLiteral("Пусто — как в подписке"));
        field->setProperty("text", typed);
        if (!cancel)
            m_scene->shot("locationactions", "rename", 300);
        // Emits the button's signal by name, so the result doesn't depend on where the button is
        // drawn.
        QVERIFY(QMetaObject::invokeMethod(openItem(cancel ? "renameCancel" : "renameSave"), "clicked"));
        VORN_TRY_VERIFY(done);
        QCOMPARE(returned.has_value(), !cancel);
        if (!cancel)
            QCOMPARE(*returned, typed);
        QCOMPARE(locationDisplayName(c.locations()[1]), shown);
    }

    // Pictures of the sheet for each kind.
    void sheetShots_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("subscription") << "subscription";
        QTest::newRow("proxy") << "proxy";
        QTest::newRow("chain") << "chain";
    }
    void sheetShots()
    {
        QFETCH(QString, kind);
        AppController& c = controller();
        // Created before the screen loads, so that warnings from loading, showing and closing the
        // sheet are all collected for the check at the end.
        QmlMessages messages;
        awaitTask(c.addProxies({ QStringLiteral("socks5://127.0.0.1:1090#Мой") }));
        awaitTask(c.saveChain(c.locations()[0], c.locations()[1]));
        // Pings are keyed by location name, so this value belongs to the first location and not to
        // the proxy.
        c.pingsRef().insert(c.locations()[0].name(), 48);
        const Location target = kind == "subscription" ? c.locations()[0]
            : kind == "proxy"                          ? c.proxyLocations()[0]
                                                       : c.chainLocations()[0];
        QVERIFY(m_scene->load(kScreen, QSize(1280, 800)));
        auto task = showLocationActions(m_scene->root(), &c, target);
        QVERIFY(openItem("locationActionsSheet"));
        m_scene->shot("locationactions", kind, 500);
        // Closing without a choice lets the waiting coroutine end with no row tapped.
        presenter()->dismissAll();
        VORN_TRY_COMPARE(presenter()->openCount(), 0);
        // The sheet's coroutine resumes from the event loop; a frame left
        // asleep at the last test's end would leak.
        VORN_TRY_VERIFY(task.isReady());
        QVERIFY2(messages.take().isEmpty(), "QML printed warnings");
    }
};

// Creates a GUI application, which the windows and the clipboard require.
QTEST_MAIN(TestLocationActions)
#include "tst_locationactions.moc"
