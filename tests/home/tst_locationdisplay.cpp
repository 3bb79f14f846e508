/*
 * Checks the functions that turn locations and measurements into what a list shows: titles, search
 * keys, sizes, rates, latency texts, column counts and sort order. Each one is called with plain
 * values and its result compared, mostly from data tables whose rows sit on the edges where the
 * output changes. No state is shared between tests, so they can run in any order. Flags are built
 * from letter codes by a helper, which keeps the tables readable.
 */
#include "look/locationdisplay.h"

#include <QTest>

using namespace vorn;

namespace {

// Maps capital letters to regional indicators: 'A' is 0x41, and 0x1F1A5 + 0x41 is 0x1F1E6, the
// first of them. The code must hold two capital ASCII letters. Each indicator takes two UTF-16
// units, so a flag has length 4 in a QString.
QString flag(const char* code)
{
    const char32_t points[] = { char32_t(0x1F1A5 + code[0]), char32_t(0x1F1A5 + code[1]) };
    return QString::fromUcs4(points, 2);
}

// A location with an empty config and no chain, so that name and alias alone decide the results.
Location named(const QString& name, std::optional<QString> alias = std::nullopt)
{
    return Location(name, nlohmann::ordered_json::object(), std::nullopt, std::nullopt, std::move(alias));
}

// Takes the name and not the alias, as the name is what the sort tables list.
QStringList namesOf(const QList<Location>& locations)
{
    QStringList names;
    for (const Location& location : locations)
        names << location.name();
    return names;
}

} // namespace

class TestLocationDisplay : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void flagWalk_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("flag and word") << flag("DE") + " Berlin" << "Германия Berlin";
        // Four indicators in a row are read two by two from the left, and no space is added
        // between the countries.
        QTest::newRow("two flags touching") << flag("RU") + flag("DE") << "РоссияГермания";
        // A pair without a known country stays as it is: B is passed over, then R finds a space
        // instead of a partner.
        QTest::newRow("unknown flag") << flag("BR") + " Rio" << flag("BR") + " Rio";
        // left(2) cuts the flag after its first indicator, which is one whole character and not
        // half a surrogate pair.
        QTest::newRow("lone indicator at end") << "x" + flag("DE").left(2) << "x" + flag("DE").left(2);
        // B of an unknown pair "BR" is skipped alone; its second half R then
        // pairs with the U that follows into RU.
        const char32_t shifted[] = { 0x1F1E7, 0x1F1F7, 0x1F1FA };
        QTest::newRow("shifted pair") << QString::fromUcs4(shifted, 3)
                                      << QString::fromUcs4(shifted, 1) + "Россия";
        QTest::newRow("plain") << "Москва 2" << "Москва 2";
        QTest::newRow("empty") << "" << "";
    }
    void flagWalk()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(flagsToCountryNames(text), expected);
    }

    // What a chain's title shows: no flag boxes, no blanks they leave.
    void flagsLeftOut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Taking the flag out leaves two spaces after the arrow, which must shrink to one.
        QTest::newRow("chain name") << "Берлин → " + flag("NL") + " Амстердам" << "Берлин → Амстердам";
        // Blanks left at both ends go as well, so the result is the bare word.
        QTest::newRow("leading and trailing") << flag("DE") + "  Берлин " + flag("DE") << "Берлин";
        QTest::newRow("lone indicator kept") << "x" + flag("DE").left(2) << "x" + flag("DE").left(2);
        QTest::newRow("plain") << "Москва 2" << "Москва 2";
    }
    void flagsLeftOut()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(withoutFlags(text), expected);
    }

    // A list row drops a chain's inner flag; other names keep theirs.
    void rowTitle()
    {
        const Location chain("Берлин → " + flag("NL") + " Амстердам", nlohmann::ordered_json::object(),
            ChainPair { QStringLiteral("Берлин"), flag("NL") + " Амстердам" });
        QCOMPARE(locationRowTitle(chain), "Берлин → Амстердам");
        // Not a chain, so even a name that is nothing but a flag is kept; removing it would leave
        // the row blank.
        QCOMPARE(locationRowTitle(named(flag("EE"))), flag("EE"));
        // The alias replaces the name "x", and its flag stays because the location is no chain.
        QCOMPARE(locationRowTitle(named("x", "Берлин " + flag("DE"))), "Берлин " + flag("DE"));
    }

    void searchKey()
    {
        // The key is the lowercased display name, a space, then the same text with flags turned
        // into countries. Here the leading flag is already gone from the display name, so both
        // halves are "germany".
        QCOMPARE(locationSearchKey(named(flag("DE") + " Germany")), "germany germany");
        // The alias keeps its trailing flag, so the first half holds the flag and the second
        // "германия". The location's own name, "Germany", isn't searched.
        QCOMPARE(locationSearchKey(named(flag("DE") + " Germany", "Берлин " + flag("DE"))),
            "берлин " + flag("DE") + " берлин германия");
        // The query is trimmed and lowercased to "герман", which is found inside "германия" in the
        // second half of the key.
        QVERIFY(matchesLocationQuery(named("Berlin " + flag("DE")), "  ГЕРМАН "));
        // A leading flag leaves the display name and adds no country.
        QVERIFY(!matchesLocationQuery(named(flag("DE") + " Berlin"), "герман"));
        // A query of blanks is empty once trimmed and matches, so typing a space doesn't empty the
        // list.
        QVERIFY(matchesLocationQuery(named("x"), "   "));
        QVERIFY(!matchesLocationQuery(named(flag("DE") + " Berlin"), "росс"));
    }

    void bytesAndRates_data()
    {
        QTest::addColumn<bool>("rate");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0 B") << false << qint64(0) << "0 КБ";
        QTest::newRow("half KB rounds up") << false << qint64(512) << "1 КБ";
        // 2560 / 1024 is exactly 2.5; rounding halves to even would give 2.
        QTest::newRow("2.5 KB away from zero") << false << qint64(2560) << "3 КБ";
        // The unit is chosen from the raw value, before rounding: one byte short of 1 MB is still
        // counted in KB and rounds up to 1024.
        QTest::newRow("below MB") << false << qint64(1048575) << "1024 КБ";
        QTest::newRow("1 MB") << false << qint64(1048576) << "1 МБ";
        // Sizes in MB have no decimals, so 1.5 becomes 2; the same number as a rate keeps its 1.5.
        QTest::newRow("1.5 MB") << false << qint64(1572864) << "2 МБ";
        QTest::newRow("1 GB") << false << qint64(1073741824) << "1.0 ГБ";
        QTest::newRow("1.25 GB") << false << qint64(1342177280) << "1.3 ГБ";
        // 9.96 is below 10 and so gets one decimal, which rounds to 10.0; from 10 on the decimal
        // is dropped.
        QTest::newRow("9.96 GB") << false << qint64(10694263767) << "10.0 ГБ";
        QTest::newRow("10 GB") << false << qint64(10737418240) << "10 ГБ";
        QTest::newRow("rate 0") << true << qint64(0) << "0 КБ/с";
        QTest::newRow("rate below MB") << true << qint64(1048575) << "1024 КБ/с";
        QTest::newRow("rate 1.5 MB") << true << qint64(1572864) << "1.5 МБ/с";
        QTest::newRow("rate 1.25 MB") << true << qint64(1310720) << "1.3 МБ/с";
        QTest::newRow("rate 10 MB") << true << qint64(10485760) << "10 МБ/с";
        // Rates don't move on to GB: 10 GB is 10 * 1024 = 10240 MB.
        QTest::newRow("rate 10 GB stays MB") << true << qint64(10737418240) << "10240 МБ/с";
    }
    void bytesAndRates()
    {
        QFETCH(bool, rate);
        QFETCH(qint64, value);
        QFETCH(QString, expected);
        QCOMPARE(rate ? formatRate(value) : formatBytes(value), expected);
    }

    void whitelist_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<bool>("expected");
        QTest::newRow("russian lists") << flag("RU") + " Белые списки 2" << "" << true;
        QTest::newRow("latin") << "RU Whitelist" << "" << true;
        QTest::newRow("singular") << "Белый список" << "" << true;
        // The alias says whitelist but the name doesn't, and the name decides.
        QTest::newRow("alias only") << "Moscow" << "белый список" << false;
    }
    void whitelist()
    {
        QFETCH(QString, name);
        QFETCH(QString, alias);
        QFETCH(bool, expected);
        // The table holds plain strings, so an empty alias stands for none and is turned into an
        // empty optional here.
        QCOMPARE(isWhitelistLocation(named(name, alias.isEmpty() ? std::nullopt : std::optional(alias))), expected);
    }

    void gridColumns_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("maxColumns");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("expected");
        QTest::newRow("400 at 3") << 1.0 << 3 << 400.0 << 3;
        QTest::newRow("300") << 1.0 << 3 << 300.0 << 2;
        QTest::newRow("200") << 1.0 << 3 << 200.0 << 1;
        // A column counts only if it fits whole: 342.0 gives three, and 341.9 in the next row
        // gives two.
        QTest::newRow("exact fit of 3") << 1.0 << 3 << 342.0 << 3;
        QTest::newRow("just below 3") << 1.0 << 3 << 341.9 << 2;
        // The maximum holds however wide the list is.
        QTest::newRow("max 1") << 1.0 << 1 << 4000.0 << 1;
        // A larger scale makes columns need more room: 400 fits three at 1.0 but two at 1.3.
        QTest::newRow("1.3 at 400") << 1.3 << 3 << 400.0 << 2;
        QTest::newRow("1.3 at 300") << 1.3 << 3 << 300.0 << 2;
        QTest::newRow("1.3 at 290") << 1.3 << 3 << 290.0 << 1;
    }
    void gridColumns()
    {
        QFETCH(double, scale);
        QFETCH(int, maxColumns);
        QFETCH(double, width);
        QFETCH(int, expected);
        QCOMPARE(locationGridColumns(scale, maxColumns, width), expected);
    }

    void sortOrders_data()
    {
        QTest::addColumn<int>("sort");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("none") << int(LocationSort::none) << QStringList { "b", "Яхта", "a", "10 x", "c" };
        // A ping of 0 counts as an answer and comes first, then 40 and 900. "Яхта" has an empty
        // ping and "c" has no entry; both go last and keep their input order, where sorting by
        // name would put "c" first.
        QTest::newRow("ping") << int(LocationSort::ping) << QStringList { "a", "10 x", "b", "Яхта", "c" };
        // Digits come before Latin letters, and Latin before Cyrillic.
        QTest::newRow("name") << int(LocationSort::name) << QStringList { "10 x", "a", "b", "c", "Яхта" };
    }
    void sortOrders()
    {
        QFETCH(int, sort);
        QFETCH(QStringList, expected);
        const QList<Location> input { named("b"), named("Яхта"), named("a"), named("10 x"), named("c") };
        const QList<Location> before = input;
        const QHash<QString, std::optional<int>> pings {
            { "a", 0 }, { "b", 900 }, { "Яхта", std::nullopt }, { "10 x", 40 },
        };
        QCOMPARE(namesOf(sortLocations(input, LocationSort(sort), pings)), expected);
        // Sorting must return a new list and leave the given one as it was.
        QCOMPARE(input, before);
    }

    void sortNames()
    {
        for (LocationSort sort : { LocationSort::none, LocationSort::ping, LocationSort::name }) {
            QCOMPARE(locationSortFromName(locationSortName(sort)), sort);
            QVERIFY(locationSortText(sort).startsWith("LocationSort."));
        }
        // An unknown or empty name reads as no sorting instead of failing.
        QCOMPARE(locationSortFromName("speed"), LocationSort::none);
        QCOMPARE(locationSortFromName(""), LocationSort::none);
        QCOMPARE(locationSortLabel(LocationSort::none), "Как в подписке");
    }

    void latencyText_data()
    {
        // QVariant columns let a row leave a value out: an invalid variant becomes an empty
        // optional in the test.
        QTest::addColumn<QVariant>("ms");
        QTest::addColumn<QVariant>("mbps");
        QTest::addColumn<QString>("expected");
        QTest::newRow("latency") << QVariant(42) << QVariant() << "42 мс";
        // Zero latency together with a speed shows the speed, with one decimal below 10, so 9.96
        // prints as 10.0.
        QTest::newRow("speed method") << QVariant(0) << QVariant(9.96) << "10.0 Мбит/с";
        QTest::newRow("fast speed") << QVariant(0) << QVariant(23.5) << "24 Мбит/с";
        QTest::newRow("zero without speed") << QVariant(0) << QVariant() << "<1 мс"; // an answer within the first millisecond
        // Any latency above zero wins over a speed that is also present.
        QTest::newRow("latency with stale speed") << QVariant(30) << QVariant(5.0) << "30 мс";
        // Without a latency nothing is shown, even when a speed is known.
        QTest::newRow("none") << QVariant() << QVariant(5.0) << "";
        QTest::newRow("negative") << QVariant(-1) << QVariant() << "";
    }
    void latencyText()
    {
        QFETCH(QVariant, ms);
        QFETCH(QVariant, mbps);
        QFETCH(QString, expected);
        const auto text = locationLatencyText(ms.isValid() ? std::optional(ms.toInt()) : std::nullopt,
            mbps.isValid() ? std::optional(mbps.toDouble()) : std::nullopt);
        // No text and an empty text compare alike here, so the rows expecting "" accept either.
        QCOMPARE(text.value_or(QString()), expected);
    }
};

// A core application without a GUI is enough, as these functions work on strings and numbers and
// open no window.
QTEST_GUILESS_MAIN(TestLocationDisplay)
#include "tst_locationdisplay.moc"
