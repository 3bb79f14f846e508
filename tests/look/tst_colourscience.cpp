/*
 * Compares the colour code with reference values read from a JSON fixture. A _data slot turns one
 * top-level list of the fixture into test rows, one JSON object per row, and its partner slot
 * feeds the object's inputs to the code and compares the result with the object's expected values.
 * Colours are stored as "#AARRGGBB" text, so argb() and hex() convert between that and QRgb. The
 * fixture is parsed once, on first use, from the directory given by VORN_TEST_DATA.
 */
#include "look/cam16.h"
#include "look/dynamicscheme.h"
#include "look/hct.h"

#include <QFile>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace vorn;
using nlohmann::ordered_json;

// QFETCH takes the row's item out of a QVariant, which needs the JSON type to be known to the
// meta-type system.
Q_DECLARE_METATYPE(ordered_json)

namespace {

// Reference values of the Material colour utilities (tests/look/gen_colour_fixture.mjs).
const ordered_json& fixture()
{
    static const ordered_json doc = [] {
        QFile file(qEnvironmentVariable("VORN_TEST_DATA") + "/look/colour_fixture.json");
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read the colour fixture");
        return ordered_json::parse(file.readAll().toStdString());
    }();
    return doc;
}

QRgb argb(const ordered_json& text)
{
    // mid(1) drops the "#", so "#FF102030" becomes 0xFF102030. Text that does not parse gives 0.
    return QString::fromStdString(text.get<std::string>()).mid(1).toUInt(nullptr, 16);
}

QString hex(QRgb value)
{
    // Padding to 8 digits keeps a zero alpha visible: 0x00FF0000 becomes "#00FF0000".
    return QStringLiteral("#%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

void addRows(const char* list, const std::function<QString(const ordered_json&)>& name)
{
    // The column's type and name must match QFETCH(ordered_json, item) in the test slots. The list
    // must exist in the fixture, because operator[] on a const JSON object cannot add a missing
    // key.
    QTest::addColumn<ordered_json>("item");
    for (const ordered_json& item : fixture()[list])
        QTest::newRow(qPrintable(name(item))) << item;
}

} // namespace

class TestColourScience : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hctOfColours_data()
    {
        addRows("hct", [](const ordered_json& i) { return QString::fromStdString(i["argb"]); });
    }
    void hctOfColours()
    {
        QFETCH(ordered_json, item);
        const Hct hct = Hct::fromArgb(argb(item["argb"]));
        QVERIFY(std::abs(hct.hue() - item["hue"].get<double>()) < 1e-4
            || std::abs(hct.chroma()) < 1e-3); // the hue of a grey is arbitrary
        QVERIFY2(
            std::abs(hct.chroma() - item["chroma"].get<double>()) < 1e-4, qPrintable(QString::number(hct.chroma())));
        QVERIFY(std::abs(hct.tone() - item["tone"].get<double>()) < 1e-4);
    }

    void solverMatches_data()
    {
        addRows("solve", [](const ordered_json& i) {
            return QStringLiteral("h%1 c%2 t%3")
                .arg(i["hue"].get<double>())
                .arg(i["chroma"].get<double>())
                .arg(i["tone"].get<double>());
        });
    }
    void solverMatches()
    {
        QFETCH(ordered_json, item);
        const QRgb got = solveHct(item["hue"], item["chroma"], item["tone"]);
        // The solver has to hit the exact 8-bit colour, with no tolerance. Comparing text makes a
        // failure show both colours in hex.
        QCOMPARE(hex(got), hex(argb(item["argb"])));
    }

    void harmonizeMatches_data()
    {
        addRows("harmonize", [](const ordered_json& i) {
            return QString::fromStdString(i["design"].get<std::string>() + " to " + i["source"].get<std::string>());
        });
    }
    void harmonizeMatches()
    {
        QFETCH(ordered_json, item);
        QCOMPARE(hex(harmonizeColor(argb(item["design"]), argb(item["source"]))), hex(argb(item["result"])));
    }

    void schemeRolesMatch_data()
    {
        addRows("schemes", [](const ordered_json& i) {
            return QString::fromStdString(i["seed"].get<std::string>() + " " + i["variant"].get<std::string>()
                + (i["dark"].get<bool>() ? " dark" : " light"));
        });
    }
    void schemeRolesMatch()
    {
        QFETCH(ordered_json, item);
        // A variant name other than "monochrome" is treated as tonalSpot.
        const SchemeVariant variant
            = item["variant"] == "monochrome" ? SchemeVariant::monochrome : SchemeVariant::tonalSpot;
        const ColorScheme scheme = dynamicScheme(
            argb(item["seed"]), item["dark"].get<bool>() ? Brightness::dark : Brightness::light, variant);
        // Mismatches are gathered first, so one failure lists all the wrong roles of a scheme.
        QStringList wrong;
        for (const auto& [role, expected] : item["colors"].items()) {
            const std::optional<ColorRole> r = colorRoleByName(role);
            QVERIFY2(r, role.c_str());
            if (scheme[*r] != argb(expected))
                wrong << QStringLiteral("%1 %2 != %3")
                             .arg(QString::fromStdString(role), hex(scheme[*r]), hex(argb(expected)));
        }
        // The loop proves that the fixture's roles are known to the code; the equal counts catch a
        // role that the code has and the fixture lacks.
        QCOMPARE(item["colors"].size(), kColorRoleNames.size());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("; ")));
    }
};

QTEST_GUILESS_MAIN(TestColourScience)
#include "tst_colourscience.moc"
