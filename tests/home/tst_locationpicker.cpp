/*
 * Checks the location picker at two levels. The first tests call free functions that turn plain
 * inputs into sections, corner radii, badge colours and focus steps. The later ones drive
 * LocationPickerState, mostly attached to a controller made by ControllerFixture, and look at what
 * a tap, a query, a sort or a new ping changes in the settings and the row models. Where a
 * controller is used, the fixture is declared before the picker, so the picker is destroyed first
 * and does not outlive the controller it points to.
 */
#include "home/locationpicker.h"

#include "peers/connectfixture.h"
#include "peers/eventwait.h"

#include <QTest>

using namespace vorn;
using namespace vorn::test;

namespace {

Location named(const QString& name)
{
    return Location(name, nlohmann::ordered_json::object());
}

// What sets a proxy apart from named() is the link in the fourth argument, with the name repeated
// after the '#'.
Location proxy(const QString& name)
{
    return Location(name, nlohmann::ordered_json::object(), std::nullopt, QStringLiteral("socks5://h:1#") + name);
}

// "key:title:name,name" per section.
QStringList describe(const PickerLayout& layout)
{
    // A section flattened to one string lets a whole layout be compared at once, order included.
    // An empty title leaves two colons together, as in "main::b", and the refresh button and
    // footer show up as suffixes.
    QStringList out;
    for (const PickerSection& s : layout.sections) {
        QStringList names;
        for (const Location& l : s.locations)
            names << l.name();
        out << s.key + u':' + s.title + u':' + names.join(u',') + (s.refreshButton ? "+refresh" : "")
                + (s.addProxyFooter ? "+footer" : "");
    }
    return out;
}

} // namespace

class TestLocationPicker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sections_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<bool>("withProxy");
        QTest::addColumn<bool>("url");
        QTest::addColumn<QStringList>("expected");
        // Each location appears once: a is selected and moves to the hero, c is pinned, and b is
        // what remains for the main section. The proxy p is pinned too but stays among the
        // proxies.
        QTest::newRow("hero without query or tab")
            << "" << "" << true << true
            << QStringList { "hero::a", "pinned:Закреплённые:c", "main:Основные:b+refresh",
                   "whitelist:Белые списки:RU Whitelist", "proxies:Ручные серверы:p+footer" };
        // With a query the selected location returns to the main section, since there is no hero
        // to hold it. The proxies section goes away with its footer because p does not match.
        QTest::newRow("query drops hero and footer")
            << "a" << "" << true << true << QStringList { "main:Основные:a+refresh" };
        // The refresh button sits on the main section when there is one and moves to the white
        // lists when they stand alone.
        QTest::newRow("white-list tab")
            << "" << "Белые списки" << true << true << QStringList { "whitelist:Белые списки:RU Whitelist+refresh" };
        QTest::newRow("main tab keeps proxies")
            << "" << "Основные" << true << true
            << QStringList { "pinned:Закреплённые:c", "main:Основные:a,b+refresh", "proxies:Ручные серверы:p+footer" };
        QTest::newRow("nothing found") << "zzz" << "" << true << true << QStringList {};
    }
    void sections()
    {
        QFETCH(QString, query);
        QFETCH(QString, tab);
        QFETCH(bool, withProxy);
        QFETCH(bool, url);
        QFETCH(QStringList, expected);
        PickerInputs in;
        in.subscription = { named("a"), named("b"), named("c"), named("RU Whitelist") };
        if (withProxy)
            in.proxies = { proxy("p") };
        in.selected = named("a");
        in.pinned = { "c", "p" };
        in.query = query;
        // An empty string in the table means that no tab was chosen, so in.tab keeps its default.
        if (!tab.isEmpty())
            in.tab = tab;
        in.hasSubscriptionUrl = url;
        const PickerLayout layout = buildPickerLayout(in);
        // The tabs depend on the subscription holding both kinds of location, not on what the
        // query leaves, so they stay even in the "zzz" row.
        QVERIFY(layout.tabs);
        QCOMPARE(describe(layout), expected);
        QCOMPARE(layout.nothingFound(), expected.isEmpty());
    }

    void titlesWithoutWhiteLists()
    {
        PickerInputs in;
        in.subscription = { named("a"), named("b") };
        // The title is cut at the '|' and trimmed, which gives "Мой vorn". An empty title falls
        // back to "Подписка" as long as a link is stored.
        in.subscriptionTitle = "  Мой vorn | до 1 мая";
        in.hasSubscriptionUrl = true;
        // The query leaves one section to compare: it keeps the hero and the proxy footer out.
        in.query = "b";
        PickerLayout layout = buildPickerLayout(in);
        QVERIFY(!layout.tabs);
        QCOMPARE(describe(layout), QStringList { "main:Мой vorn:b+refresh" });
        in.subscriptionTitle.clear();
        QCOMPARE(describe(buildPickerLayout(in)), QStringList { "main:Подписка:b+refresh" });
        // No link stored and nothing else shown: the main section has no title.
        in.hasSubscriptionUrl = false;
        QCOMPARE(describe(buildPickerLayout(in)), QStringList { "main::b" });

        // Only white lists: no tabs, and their header carries the refresh.
        PickerInputs white;
        white.subscription = { named("Белый список 1") };
        white.hasSubscriptionUrl = true;
        // The lower-case query also has to match "Белый", so the search ignores case for Cyrillic.
        white.query = "бел";
        const PickerLayout whiteLayout = buildPickerLayout(white);
        QVERIFY(!whiteLayout.tabs);
        QCOMPARE(describe(whiteLayout), QStringList { "whitelist:Белые списки:Белый список 1+refresh" });
    }

    void gridCorners()
    {
        // Five cells in two rounded columns.
        QCOMPARE(gridCellCorners(0, 5, 2, true), (CellCorners { 24, 6, 6, 6 }));
        // The cells lie as 0 1 / 2 3 / 4, and the radii run clockwise from the top left. Outer
        // corners get 24 and inner ones 6.
        QCOMPARE(gridCellCorners(1, 5, 2, true), (CellCorners { 6, 24, 6, 6 }));
        // Nothing lies below cell 3, so its lower right corner is an outer one although the grid
        // has another row.
        QCOMPARE(gridCellCorners(3, 5, 2, true), (CellCorners { 6, 6, 24, 6 }));
        // Cell 4 is alone in the last row and closes the card on both sides.
        QCOMPARE(gridCellCorners(4, 5, 2, true), (CellCorners { 6, 6, 24, 24 }));
        // A footer follows: no rounded bottom.
        QCOMPARE(gridCellCorners(4, 5, 2, false), (CellCorners { 6, 6, 6, 6 }));
    }

    void badges()
    {
        QCOMPARE(pingBadgeLevel(90, std::nullopt), 90);
        // A speed is mapped to a latency-like level so that one colour scale serves both: 25 gives
        // 1 (green), 5 gives 200 (amber) and 4.9 gives 500 (the error colour).
        QCOMPARE(pingBadgeLevel(0, 25.0), 1);
        QCOMPARE(pingBadgeLevel(0, 5.0), 200);
        QCOMPARE(pingBadgeLevel(0, 4.9), 500);
        QCOMPARE(pingBadgeLevel(std::nullopt, std::nullopt), std::nullopt);
        const QColor error(0xBA, 0x1A, 0x1A);
        // The lower bounds belong to the worse tone: 149 is still green, 150 is amber and 350
        // already takes the caller's error colour, as does a missing level.
        QCOMPARE(pingBadgeTone(149, error, false), QColor(0x3F, 0xBF, 0x7F));
        QCOMPARE(pingBadgeTone(150, error, false), QColor(0xE0, 0xA3, 0x3A));
        QCOMPARE(pingBadgeTone(350, error, false), error);
        QCOMPARE(pingBadgeTone(std::nullopt, error, false), error);
        QCOMPARE(pingBadgeIcon(std::nullopt), "\uf0ac");
        QVERIFY(pingBadgeTone(100, error, true).red() > 0x3F);
    }

    // The badge cross-fades whenever what it shows changes, and only then.
    void badgeKeys_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("measuring");
        QTest::addColumn<QVariant>("ms");
        QTest::addColumn<QVariant>("mbps");
        QTest::addColumn<QString>("key");
        // The states are ranked: hidden beats measuring, and measuring beats an old result, so a
        // stale number does not show during a new measurement.
        QTest::newRow("hidden") << false << true << QVariant(40) << QVariant() << "";
        QTest::newRow("measuring over an old result") << true << true << QVariant(40) << QVariant() << "measuring";
        QTest::newRow("latency") << true << false << QVariant(40) << QVariant() << "ms:40";
        QTest::newRow("no answer") << true << false << QVariant() << QVariant() << "none";
        // The key holds the rounded text, 12 for 12.34, so a change too small to see does not
        // start a fade.
        QTest::newRow("speed wins over the latency")
            << true << false << QVariant(0) << QVariant(12.34) << "speed:12 Мбит/с";
    }
    void badgeKeys()
    {
        QFETCH(bool, shown);
        QFETCH(bool, measuring);
        QFETCH(QVariant, ms);
        QFETCH(QVariant, mbps);
        QFETCH(QString, key);
        LocationPickerState picker;
        QCOMPARE(picker.badgeKey(shown, measuring, ms, mbps), key);
        QVERIFY(picker.badgeKey(true, false, 40, {}) != picker.badgeKey(true, false, 41, {}));
    }

    void focusSteps()
    {
        // Up and Down move by a whole row, which is the column count; Left and Right move by one
        // cell.
        QCOMPARE(pickerFocusStep(Qt::Key_Down, 1), 1);
        QCOMPARE(pickerFocusStep(Qt::Key_Up, 1), -1);
        QCOMPARE(pickerFocusStep(Qt::Key_Down, 3), 3);
        QCOMPARE(pickerFocusStep(Qt::Key_Up, 2), -2);
        QCOMPARE(pickerFocusStep(Qt::Key_Left, 3), -1);
        QCOMPARE(pickerFocusStep(Qt::Key_Right, 3), 1);
        // A column count of 0 is treated as 1, otherwise Down would not move the focus at all.
        QCOMPARE(pickerFocusStep(Qt::Key_Down, 0), 1);
        // Keys that do not navigate give 0.
        QCOMPARE(pickerFocusStep(Qt::Key_Return, 2), 0);
    }

    void revealOffsets_data()
    {
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("expected");
        // A 68 px tile in a 600 px view of 2,000 px, 8 px kept above and 96 below.
        QTest::newRow("already in view") << 200.0 << 100.0 << 100.0;
        // 50 - 8 = 42 puts the tile just under the top margin.
        QTest::newRow("above the view") << 50.0 << 100.0 << 42.0;
        // The tile's bottom plus its margin is 600 + 68 + 96 = 764, and 764 - 600 gives 164.
        QTest::newRow("under the floating button") << 600.0 << 100.0 << 164.0;
        // 2 - 8 would be -6, so the offset is clamped to 0.
        QTest::newRow("first tile: not above the start") << 2.0 << 100.0 << 0.0;
        // 1990 + 68 + 96 - 600 is 1554, clamped to the largest offset, 2000 - 600 = 1400.
        QTest::newRow("last tile: not past the end") << 1990.0 << 100.0 << 1400.0;
    }
    void revealOffsets()
    {
        QFETCH(double, top);
        QFETCH(double, offset);
        QFETCH(double, expected);
        LocationPickerState picker;
        QCOMPARE(picker.revealOffset(top, 68, offset, 600, 2000), expected);
    }

    void tapGuardFollowsTheTunnel()
    {
        ControllerFixture fixture;
        AppController& c = fixture.make();
        c.setLocations({ named("a"), named("b") });
        LocationPickerState picker;
        picker.setController(&c);
        // Stopped: the first location counts as selected; tapping it stores nothing.
        QVERIFY(!picker.tap("a"));
        // With nothing stored at this point, the value found at the end must come from the second
        // tap.
        QVERIFY(!c.settings().selectedLocationId());
        // The tunnel carries a location that is no longer listed; the list shows
        // "a" as selected, and a tap on it must still move the tunnel.
        fixture.vpn().applyStatus(QVariantMap { { "status", "running" }, { "server", "hidden" } });
        // The same tap now succeeds, so the guard has to compare with what the tunnel carries and
        // not with the highlighted row.
        QVERIFY(picker.tap("a"));
        VORN_TRY_COMPARE(c.settings().selectedLocationId(), std::optional<QString>("a"));
    }

    void modelsFollowByDifference()
    {
        ControllerFixture fixture;
        AppController& c = fixture.make();
        c.setLocations({ named("a"), named("b"), named("c") });
        // Selecting a puts it in the hero, which leaves b and c as the two main rows.
        c.settings().setSelectedLocation(QStringLiteral("a"));
        LocationPickerState picker;
        picker.setController(&c);
        PickerSectionModel* main = picker.model("main");
        QCOMPARE(main->rowCount(), 2);
        int resets = 0;
        // A reset would make a view rebuild its delegates, so updates must arrive as row changes,
        // inserts and removals.
        connect(main, &QAbstractItemModel::modelReset, this, [&resets] { ++resets; });
        c.pingsRef().insert("b", 50);
        c.notify();
        // Row 0 is b. There is no wait after notify(), so the picker has to update its rows within
        // that call.
        QCOMPARE(main->rows().at(0).ms, QVariant(50));
        // The pointer taken earlier is still used after the filter changes, so the picker must
        // keep the same model object for a section.
        picker.setQuery("c");
        QCOMPARE(main->rowCount(), 1);
        QCOMPARE(resets, 0);
        picker.chooseSort("ping");
        QCOMPARE(c.settings().locationSort(), "ping");
    }

    // The add-proxy card is a card of its own without proxies, and joins the last one with them.
    void addProxyFooterCorners()
    {
        ControllerFixture fixture;
        AppController& c = fixture.make();
        c.setLocations({ named("a") });
        LocationPickerState picker;
        picker.setController(&c);
        // Reads the sections afresh on each call. If none has a footer the result is an invalid
        // QVariant, which matches neither expected radius and fails the test.
        const auto footerTop = [&picker]() -> QVariant {
            for (const QVariant& section : picker.sections())
                if (section.toMap().value("footer").toBool())
                    return section.toMap().value("footerTop");
            return {};
        };
        // 24 is the outer radius of a separate card; 6 is the inner one, used once a proxy tile
        // sits above the footer.
        QCOMPARE(footerTop(), QVariant(24.0));
        c.setProxyLocations({ proxy("p") });
        c.notify();
        QCOMPARE(footerTop(), QVariant(6.0));
    }
};

QTEST_GUILESS_MAIN(TestLocationPicker)
#include "tst_locationpicker.moc"
