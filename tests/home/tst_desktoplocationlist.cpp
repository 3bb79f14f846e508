/*
 * Tests the model behind the desktop location list, and the small functions that style its rows,
 * without opening a window. Most model cases take a controller with four fixed locations, write
 * latencies, speeds and settings into it, and read the rows the model builds on setController() or
 * after notify(). The diff cases skip the controller and hand rows to applyRows(), then count the
 * model signals. The remaining cases check plain functions for latency text and colour, protocol
 * chips, sort orders and the row entrance.
 */
#include "home/desktoplocationlist.h"
#include "look/hct.h"
#include "peers/awaittask.h"
#include "peers/connectfixture.h"
#include "store/settingsstore.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace vorn;
using namespace std::chrono_literals;
using vorn::test::awaitTask;

namespace {

// The nested braces matter: "outbounds" becomes an array with one object in it, and the row's chip
// label is derived from that object's protocol.
Location located(const QString& name, const char* protocol = "vless")
{
    nlohmann::ordered_json config = { { "outbounds", { { { "protocol", protocol }, { "tag", "proxy" } } } } };
    return Location(name, config);
}

QStringList namesOf(const DesktopLocationListModel& model)
{
    QStringList names;
    for (const DesktopListRow& row : model.rows())
        names << row.name;
    return names;
}

// Both names get the same text and the other fields keep their defaults, so rows in the diff cases
// differ by name and position only.
DesktopListRow rowNamed(const QString& name, std::optional<int> ping = std::nullopt)
{
    DesktopListRow row;
    row.name = name;
    row.displayName = name;
    row.ping = ping;
    return row;
}

} // namespace

class TestDesktopLocationList : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ControllerFixture> m_fixture;

    AppController& controller() { return m_fixture->controller(); }

    // Replaces the fixture, so a controller reference from an earlier call dies here. The order of
    // the four locations is what the "none" sort must show, and it also settles ties in the other
    // orders. Two names carry a flag and two do not.
    AppController& makeController()
    {
        m_fixture = std::make_unique<test::ControllerFixture>();
        AppController& c = m_fixture->make();
        c.setLocations({ located(QStringLiteral("🇩🇪 Германия")), located(QStringLiteral("🇳🇱 Amsterdam"), "trojan"),
            located(QStringLiteral("Москва"), "shadowsocks"), located(QStringLiteral("Berlin 2")) });
        return c;
    }

private Q_SLOTS:
    // The query is trimmed and lower-cased, Cyrillic included, and also
    // meets the country name of a flag; the order comes from the stored key.
    void pipeline_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QStringList>("pinned");
        QTest::addColumn<QStringList>("rows");
        const QString de = QStringLiteral("🇩🇪 Германия");
        const QString nl = QStringLiteral("🇳🇱 Amsterdam");
        const QString msk = QStringLiteral("Москва");
        const QString b2 = QStringLiteral("Berlin 2");
        QTest::newRow("empty query keeps every row") << "" << "none" << QStringList() << QStringList { de, nl, msk, b2 };
        QTest::newRow("capitals and blanks") << "  AMSTER " << "none" << QStringList() << QStringList { nl };
        QTest::newRow("cyrillic capitals") << "МОСК" << "none" << QStringList() << QStringList { msk };
        QTest::newRow("nothing matches") << "zzz" << "none" << QStringList() << QStringList();
        // Flags take no part in the order. The letters after them are compared, Latin before
        // Cyrillic: amsterdam, berlin 2, германия, москва.
        QTest::newRow("by name, case-insensitive") << "" << "name" << QStringList() << QStringList { nl, b2, de, msk };
        // Berlin has 40 and Amsterdam 120. Germany holds an empty optional and Moscow -1; neither
        // is a latency, so both go to the end and keep their location order. Sorting on the raw
        // number would put -1 first.
        QTest::newRow("by ping: unmeasured and no answer last")
            << "" << "ping" << QStringList() << QStringList { b2, nl, de, msk };
        // Speed runs downward, unlike ping: Moscow with 80 comes before Germany with 12.5. The two
        // without a speed follow in location order.
        QTest::newRow("by speed: unmeasured last") << "" << "speed" << QStringList() << QStringList { msk, de, nl, b2 };
        // By ping alone Moscow and Germany would be last. The pins lift them to the top in the
        // order they were pinned, Moscow first, and only the rest is sorted by ping.
        QTest::newRow("pins on top in pin order")
            << "" << "ping" << QStringList { msk, de } << QStringList { msk, de, b2, nl };
        QTest::newRow("unknown stored order reads as none")
            << "" << "fastest" << QStringList() << QStringList { de, nl, msk, b2 };
    }
    void pipeline()
    {
        QFETCH(QString, query);
        QFETCH(QString, sort);
        QFETCH(QStringList, pinned);
        QFETCH(QStringList, rows);
        AppController& c = makeController();
        c.pingsRef() = { { QStringLiteral("🇩🇪 Германия"), std::optional<int>() },
            { QStringLiteral("🇳🇱 Amsterdam"), 120 }, { QStringLiteral("Москва"), -1 },
            { QStringLiteral("Berlin 2"), 40 } };
        c.speedsRef() = { { QStringLiteral("Москва"), 80.0 }, { QStringLiteral("🇩🇪 Германия"), 12.5 } };
        // The order and the pins are stored before the model gets its controller, so its first
        // build already has to use them.
        c.settings().setLocationSort(sort);
        c.settings().setPinned(pinned);
        DesktopLocationListModel model;
        // The tester is attached while the model is still empty, so it also checks the signals of
        // the first fill and of the query change.
        QAbstractItemModelTester tester(&model);
        model.setController(&c);
        model.setQuery(query);
        QCOMPARE(namesOf(model), rows);
        // Locations exist in every case, so the text is the same even for an empty query or a full
        // list; it depends on whether there are locations, not on how many rows are left.
        QCOMPARE(model.emptyText(), QStringLiteral("Ничего не нашлось"));
    }

    // Each row carries what its delegate draws.
    void rowFields()
    {
        AppController& c = makeController();
        c.pingsRef() = { { QStringLiteral("🇩🇪 Германия"), std::optional<int>() }, { QStringLiteral("Москва"), 88 } };
        c.settings().setSelectedLocation(QStringLiteral("Москва"));
        c.settings().setPinned({ QStringLiteral("Berlin 2") });
        DesktopLocationListModel model;
        model.setController(&c);
        // The pin moves Berlin to row 0 and the others keep their order: Germany 1, Amsterdam 2,
        // Moscow 3.
        const auto& rows = model.rows();
        QCOMPARE(rows[0].name, QStringLiteral("Berlin 2"));
        QVERIFY(rows[0].pinned);
        QVERIFY(!rows[0].ping); // never measured
        // The flag is taken off the name: the delegate gets the bare text and the two-letter
        // country code apart, while the row's name field keeps the full string as its key.
        QCOMPARE(rows[1].displayName, QStringLiteral("Германия"));
        QCOMPARE(rows[1].countryCode, QStringLiteral("DE"));
        QCOMPARE(rows[1].chip, QStringLiteral("VLESS"));
        QCOMPARE(rows[1].ping, std::optional<int>(-1)); // measured, no answer
        QCOMPARE(rows[3].ping, std::optional<int>(88));
        QVERIFY(rows[3].selected);
        QVERIFY(!rows[1].selected);
        // Index 3 is the fourth row, Moscow, the one with 88 ms.
        const QModelIndex third = model.index(3);
        QCOMPARE(model.data(third, DesktopLocationListModel::PingRole).toInt(), 88);
        // A row without a measurement gives an invalid QVariant and not 0 or -1, which is the
        // value pingText() turns into a dash.
        QVERIFY(!model.data(model.index(0), DesktopLocationListModel::PingRole).isValid());
    }

    // A notification that changes one latency changes that row alone.
    void refreshChangesOneRow()
    {
        AppController& c = makeController();
        DesktopLocationListModel model;
        QAbstractItemModelTester tester(&model);
        model.setController(&c);
        // The spies are made after setController(), so the first fill is not counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Writing into the map sends no signal by itself; notify() makes the model rebuild its
        // rows and compare them with the old ones. Moscow is the third location, hence row 2
        // below.
        c.pingsRef().insert(QStringLiteral("Москва"), 57);
        c.notify();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), 2);
        QCOMPARE(resets.size() + inserted.size() + removed.size() + moved.size(), 0);
        // A second notification with nothing new must stay silent, so the count is still 1.
        // Without that comparison each notification would redraw rows for nothing.
        c.notify();
        QCOMPARE(changed.size(), 1);
    }

    // The difference between two lists: the final rows equal the target and
    // the signals are the fewest runs of each kind.
    void diff_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("inserts");
        QTest::addColumn<int>("removes");
        QTest::addColumn<int>("moves");
        QTest::newRow("same") << QStringList { "a", "b", "c" } << QStringList { "a", "b", "c" } << 0 << 0 << 0;
        // Rows a and d go, but b and c stand between them, so they form two runs and need two
        // signals.
        QTest::newRow("filter keeps a run") << QStringList { "a", "b", "c", "d" } << QStringList { "b", "c" } << 0 << 2
                                            << 0;
        // Row a goes in before b as one run, c and d after it as another: three new rows, two
        // signals.
        QTest::newRow("query cleared") << QStringList { "b" } << QStringList { "a", "b", "c", "d" } << 2 << 0 << 0;
        QTest::newRow("from nothing") << QStringList() << QStringList { "a", "b" } << 1 << 0 << 0;
        QTest::newRow("to nothing") << QStringList { "a", "b" } << QStringList() << 0 << 1 << 0;
        QTest::newRow("one moves up") << QStringList { "a", "b", "c" } << QStringList { "c", "a", "b" } << 0 << 0 << 1;
        // One row can stay where it is while the other three move around it, so 3 is the least for
        // four reversed rows.
        QTest::newRow("reversed") << QStringList { "a", "b", "c", "d" } << QStringList { "d", "c", "b", "a" } << 0 << 0
                                  << 3;
        // Removing b and d takes two signals and leaves a, c. One move gives c, a, and then e in
        // front and f at the end are two separate inserts.
        QTest::newRow("mixed") << QStringList { "a", "b", "c", "d" } << QStringList { "e", "c", "a", "f" } << 2 << 2
                               << 1;
    }
    void diff()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, inserts);
        QFETCH(int, removes);
        QFETCH(int, moves);
        DesktopLocationListModel model;
        QAbstractItemModelTester tester(&model);
        QList<DesktopListRow> start;
        for (const QString& name : before)
            start << rowNamed(name);
        // This fill comes before the spies, so they count only the step from "before" to "after".
        model.applyRows(start);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QList<DesktopListRow> target;
        for (const QString& name : after)
            target << rowNamed(name);
        model.applyRows(target);
        QCOMPARE(namesOf(model), after);
        QCOMPARE(inserted.size(), inserts);
        QCOMPARE(removed.size(), removes);
        QCOMPARE(moved.size(), moves);
        // A reset would reach the right rows too, but a view would then drop its state for all of
        // them, so it is ruled out on its own.
        QCOMPARE(resets.size(), 0);
    }

    void emptyTexts()
    {
        // The first argument says whether there are locations, the second whether a refresh is
        // running. With locations present the refresh does not matter.
        QCOMPARE(desktopListEmptyText(true, true), QStringLiteral("Ничего не нашлось"));
        QCOMPARE(desktopListEmptyText(false, true), QStringLiteral("Загружаем локации…"));
        QCOMPARE(desktopListEmptyText(false, false), QStringLiteral("Локаций пока нет"));
        // The model follows a refresh that starts and ends.
        test::ControllerFixture f;
        AppController& c = f.make();
        DesktopLocationListModel model;
        model.setController(&c);
        QCOMPARE(model.emptyText(), QStringLiteral("Локаций пока нет"));
        QSignalSpy count(&model, &DesktopLocationListModel::countChanged);
        c.setRefreshing(true);
        c.notify();
        QCOMPARE(model.emptyText(), QStringLiteral("Загружаем локации…"));
        // No row came or went, yet countChanged is sent once, so a listener on that signal learns
        // that the text has changed.
        QCOMPARE(count.size(), 1);
    }

    // Pins the limits from both sides: below 150 is green, 150 to 349 amber, 350 and up the error
    // colour. Greyscale keeps the same limits and swaps green and amber for theme roles, but a
    // slow or missing answer stays in the error colour.
    void pingLabel_data()
    {
        QTest::addColumn<QVariant>("ping");
        QTest::addColumn<bool>("greyscale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("dot"); // "none", "error", "amber", "green", "onSurface", "variant"
        QTest::newRow("never measured") << QVariant() << false << "—" << "none";
        QTest::newRow("no answer") << QVariant(-1) << false << "нет ответа" << "error";
        QTest::newRow("0") << QVariant(0) << false << "<1 мс" << "green"; // a local proxy answers within the first millisecond
        QTest::newRow("149") << QVariant(149) << false << "149 мс" << "green";
        QTest::newRow("150") << QVariant(150) << false << "150 мс" << "amber";
        QTest::newRow("349") << QVariant(349) << false << "349 мс" << "amber";
        QTest::newRow("350") << QVariant(350) << false << "350 мс" << "error";
        QTest::newRow("greyscale fast") << QVariant(20) << true << "20 мс" << "onSurface";
        QTest::newRow("greyscale middle") << QVariant(200) << true << "200 мс" << "variant";
        QTest::newRow("greyscale slow") << QVariant(900) << true << "900 мс" << "error";
    }
    void pingLabel()
    {
        QFETCH(QVariant, ping);
        QFETCH(bool, greyscale);
        QFETCH(QString, text);
        QFETCH(QString, dot);
        // These three are handed in by the caller, while amber and green belong to the function
        // itself. "none" stands for a fully transparent dot.
        const QColor error(0xFFBA1A1A), onSurface(0xFF191C1D), variant(0xFF3F484A);
        const QMap<QString, QColor> colours { { "none", Qt::transparent }, { "error", error },
            { "amber", QColor(0xFFE0A33A) }, { "green", QColor(0xFF3FBF7F) }, { "onSurface", onSurface },
            { "variant", variant } };
        QCOMPARE(DesktopListLook::pingText(ping), text);
        QCOMPARE(DesktopListLook::pingDotColor(ping, greyscale, error, onSurface, variant), colours.value(dot));
    }

    // Folds two facts into one value: the flag says whether a measurement was made, the optional
    // what it gave. Not measured is nullopt even when a number is passed, and measured without an
    // answer becomes -1.
    void shownPing()
    {
        QCOMPARE(desktopShownPing(false, 30), std::nullopt);
        QCOMPARE(desktopShownPing(true, std::nullopt), std::optional<int>(-1));
        QCOMPARE(desktopShownPing(true, 30), std::optional<int>(30));
    }

    // The labels mix upper and lower case because the lookup must ignore case. Hysteria and
    // hysteria2 have different colours, so a match on the beginning of the label would not do.
    void chipColours_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<uint>("colour");
        QTest::newRow("vless") << "VLESS" << 0xFF4A90D9u;
        QTest::newRow("vmess") << "vmess" << 0xFF7B68EEu;
        QTest::newRow("trojan") << "Trojan" << 0xFFE53935u;
        QTest::newRow("ss") << "SS" << 0xFF43A047u;
        QTest::newRow("shadowsocks") << "shadowsocks" << 0xFF43A047u;
        QTest::newRow("hysteria") << "Hysteria" << 0xFF00897Bu;
        QTest::newRow("hysteria2") << "hysteria2" << 0xFF00695Cu;
        QTest::newRow("tuic") << "TUIC" << 0xFF00838Fu;
        QTest::newRow("socks5") << "SOCKS5" << 0xFF546E7Au;
        QTest::newRow("socks") << "socks" << 0xFF546E7Au;
        QTest::newRow("auto") << "auto" << 0xFFF9A825u;
        QTest::newRow("chain") << "Цепочка" << 0xFFF9A825u;
        QTest::newRow("http proxy") << "HTTP" << 0xFFF9A825u;
    }
    void chipColours()
    {
        QFETCH(QString, label);
        QFETCH(uint, colour);
        QCOMPARE(uint(desktopProtocolColor(label)), colour);
    }

    // Harmonised toward primary, lifted 45 % toward white in the dark theme,
    // and the fixed roles when selected or greyscale.
    void chipShownColour()
    {
        const QColor primary(0xFF006874), variant(0xFF3F484A), onContainer(0xFF001F24);
        const QColor light = desktopChipColor("vless", false, false, false, primary, variant, onContainer);
        QCOMPARE(light.rgba(), harmonizeColor(0xFF4A90D9, primary.rgba()));
        const QColor dark = desktopChipColor("vless", false, false, true, primary, variant, onContainer);
        // The lift moves each channel 45 % of its way to 255 and rounds: a channel of 100 becomes
        // 100 + 155 * 0.45 = 169.75, so 170. It starts from the harmonised colour, not from the
        // raw protocol colour.
        QCOMPARE(dark.red(), qRound(light.red() + (255 - light.red()) * 0.45));
        QCOMPARE(dark.blue(), qRound(light.blue() + (255 - light.blue()) * 0.45));
        // Selection wins over the dark theme: the role colour comes back as given, without the
        // lift toward white.
        QCOMPARE(desktopChipColor("vless", true, false, true, primary, variant, onContainer), onContainer);
        QCOMPARE(desktopChipColor("vless", false, true, false, primary, variant, onContainer), variant);
    }

    // Offered orders, marks and tooltip; choosing writes the key and redraws.
    void sortMenu()
    {
        // The second argument tells whether any speed is known. The speed order is offered when
        // one is, or when it is the current order, so that the menu can still show the active
        // choice.
        QCOMPARE(desktopSortOptions(DesktopSort::ping, false),
            (QList<DesktopSort> { DesktopSort::none, DesktopSort::ping, DesktopSort::name }));
        QCOMPARE(desktopSortOptions(DesktopSort::speed, false).size(), 4);
        QCOMPARE(desktopSortOptions(DesktopSort::none, true).size(), 4);
        QCOMPARE(desktopSortTooltip(DesktopSort::none), QStringLiteral("Сортировка"));
        QCOMPARE(desktopSortTooltip(DesktopSort::ping), QStringLiteral("Сортировка: по пингу"));
        QCOMPARE(desktopSortText(DesktopSort::speed), QStringLiteral("DesktopSort.speed"));
        // Stored keys are matched with case, so "Name" is unknown and falls back to none.
        QCOMPARE(desktopSortFromName(QStringLiteral("Name")), DesktopSort::none);

        AppController& c = makeController();
        DesktopSortMenuModel menu;
        menu.setController(&c);
        QCOMPARE(menu.options().size(), 3);
        c.settings().setLocationSort(QStringLiteral("bogus"));
        QCOMPARE(menu.current(), QStringLiteral("none"));
        DesktopLocationListModel list;
        list.setController(&c);
        QSignalSpy notified(&c, &AppController::changed);
        // The choice is made by a task, so the test waits for it to finish before it looks at the
        // stored key and the single notification.
        awaitTask(selectDesktopSort(c, QStringLiteral("name")));
        QCOMPARE(c.settings().locationSort(), QStringLiteral("name"));
        QCOMPARE(notified.size(), 1);
        QCOMPARE(menu.current(), QStringLiteral("name"));
        // The list was attached before the choice was made, so this shows that the notification
        // re-sorted it.
        QCOMPARE(namesOf(list).first(), QStringLiteral("🇳🇱 Amsterdam"));
        // There is no notify() here: options() looks at the controller's speeds when it is called.
        // The new entry lands at index 2, between ping and name.
        c.speedsRef().insert(QStringLiteral("Москва"), 3.0);
        QCOMPARE(menu.options().size(), 4);
        QCOMPARE(menu.options().at(2).toMap().value("label").toString(), QStringLiteral("По скорости"));
    }

    // Each row starts 30 ms after the one above: row 14 gets 14 * 30 = 420 ms. Rows from 15 on,
    // and any row once the list is 900 ms old, get no entrance. The age only opens or shuts that
    // window; at 899 ms the delay is still the full 420.
    void entrance()
    {
        QCOMPARE(desktopRowEntrance(0, 0ms), std::optional(0ms));
        QCOMPARE(desktopRowEntrance(14, 899ms), std::optional(420ms));
        QCOMPARE(desktopRowEntrance(15, 0ms), std::nullopt);
        QCOMPARE(desktopRowEntrance(3, 900ms), std::nullopt);
        AppController& c = makeController();
        DesktopLocationListModel model;
        model.setController(&c);
        QCOMPARE(model.entranceDelay(2), 60);
        // The fixture's clock is moved by hand, so the limit is reached without waiting. The model
        // reports "no entrance" as -1, where the function gives nullopt.
        m_fixture->clock().advance(900ms);
        QCOMPARE(model.entranceDelay(2), -1);
    }
};

QTEST_MAIN(TestDesktopLocationList)
#include "tst_desktoplocationlist.moc"
