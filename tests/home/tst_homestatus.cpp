/*
 * Checks the rules behind the home screen's status, which are plain functions that need neither a
 * controller nor a window. A set of connection facts is reduced to one HomeStatus, and that status
 * then decides the word shown, whether the orb is busy or can be tapped, and whether a faster
 * location is offered. The remaining tests cover ping and protocol colours and the shortening of
 * long messages. Most cases are table rows placed on either side of a limit or where two rules
 * compete.
 */
#include "home/homestatus.h"

#include <QTest>

using namespace vorn;

// Lets a data column carry an optional bool, which statusOf needs for its three states of the
// internet check. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// The config is an empty object, because the search for a faster location is driven by names and
// pings.
Location named(const QString& name)
{
    return Location(name, nlohmann::ordered_json::object());
}

// Sets only what the colour functions are tested on: the brightness, and the error role that a
// slow ping takes.
ColorScheme scheme(Brightness brightness)
{
    ColorScheme s;
    s.brightness = brightness;
    s[ColorRole::error] = 0xFFBA1A1A;
    return s;
}

} // namespace

class TestHomeStatus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void statusOf_data()
    {
        QTest::addColumn<bool>("switching");
        // The status travels as an int and is cast back in statusOf, so VpnStatus needs no
        // metatype of its own.
        QTest::addColumn<int>("vpn");
        QTest::addColumn<bool>("checkRunning");
        QTest::addColumn<bool>("checkPassed");
        QTest::addColumn<std::optional<bool>>("internet");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<QString>("expected");
        const auto none = std::optional<bool>();
        QTest::newRow("switch beats error") << true << int(VpnStatus::error) << false << false << none << true
                                            << "connecting";
        QTest::newRow("error") << false << int(VpnStatus::error) << false << false << none << true << "error";
        QTest::newRow("stopping") << false << int(VpnStatus::stopping) << false << false << none << true
                                  << "disconnecting";
        // Both check flags are set: a check that has passed outranks one still running, so the
        // status stays protected during a repeat check.
        QTest::newRow("running passed") << false << int(VpnStatus::running) << true << true << none << true
                                        << "protected";
        QTest::newRow("running checking") << false << int(VpnStatus::running) << true << false << none << true
                                          << "checking";
        QTest::newRow("running failed") << false << int(VpnStatus::running) << false << false << none << true
                                        << "noTraffic";
        // A tunnel on its way up is reported as connecting even with no selection; the selection
        // matters only in the stopped cases below.
        QTest::newRow("starting") << false << int(VpnStatus::starting) << false << false << none << false
                                  << "connecting";
        QTest::newRow("no check yet, no selection") << false << int(VpnStatus::stopped) << false << false << none
                                                    << false << "noServer";
        // A failed internet check outranks a missing selection. In the case above the check has no
        // result yet, which is not a failure, so noServer is reported there.
        QTest::newRow("check failed, no selection") << false << int(VpnStatus::stopped) << false << false
                                                    << std::optional(false) << false << "noInternet";
        QTest::newRow("internet, selection") << false << int(VpnStatus::stopped) << false << false
                                             << std::optional(true) << true << "off";
    }
    void statusOf()
    {
        QFETCH(bool, switching);
        QFETCH(int, vpn);
        QFETCH(bool, checkRunning);
        QFETCH(bool, checkPassed);
        QFETCH(std::optional<bool>, internet);
        QFETCH(bool, selection);
        QFETCH(QString, expected);
        // The fields are filled by position, and several neighbours are bools, so a change of
        // their order in HomeStatusInputs would still compile but mix up the inputs.
        const HomeStatus status = homeStatusOf(HomeStatusInputs { switching, VpnStatus(vpn), checkRunning,
            checkPassed, internet, selection });
        QCOMPARE(homeStatusName(status), expected);
    }

    void wordsAndGroups()
    {
        QCOMPARE(homeStatusWord(HomeStatus::noServer), "vorn");
        // The stored word is lower case, and homeStatusWord gives the same word with a capital.
        // The word for noServer stays lower case even there.
        QCOMPARE(homeStatusStoredWord(HomeStatus::off), "не защищено");
        QCOMPARE(homeStatusWord(HomeStatus::off), "Не защищено");
        QCOMPARE(homeStatusWord(HomeStatus::noInternet), "Нет интернета");
        QCOMPARE(homeStatusWord(HomeStatus::disconnecting), "Отключаемся");
        // The two kinds of busy differ: while disconnecting the backdrop is busy, but the orb is
        // not and cannot be tapped either.
        QVERIFY(isBackdropBusy(HomeStatus::disconnecting) && !isOrbBusy(HomeStatus::disconnecting));
        QVERIFY(isOrbBusy(HomeStatus::checking));
        QVERIFY(!isOrbTappable(HomeStatus::noServer) && !isOrbTappable(HomeStatus::disconnecting));
        QVERIFY(isOrbTappable(HomeStatus::connecting) && isOrbTappable(HomeStatus::error));
        QVERIFY(isBrokenStatus(HomeStatus::noTraffic) && !isBrokenStatus(HomeStatus::off));
    }

    void colours()
    {
        const ColorScheme light = scheme(Brightness::light);
        QCOMPARE(pingColor(light, 149), QColor(0x3F, 0xBF, 0x7F));
        QCOMPARE(pingColor(light, 150), QColor(0xE0, 0xA3, 0x3A));
        QCOMPARE(pingColor(light, 349), QColor(0xE0, 0xA3, 0x3A));
        QCOMPARE(pingColor(light, 350), QColor::fromRgb(0xFFBA1A1A));
        // This palette is separate from desktopProtocolColor: VLESS agrees in both, but Цепочка is
        // 7FA7B0 here and F9A825 there.
        QCOMPARE(protocolColor(light, "VLESS"), QColor(0x4A, 0x90, 0xD9));
        QCOMPARE(protocolColor(light, "Автовыбор"), QColor(0x3F, 0xBF, 0x7F));
        QCOMPARE(protocolColor(light, "Цепочка"), QColor(0x7F, 0xA7, 0xB0));
        QCOMPARE(protocolColor(light, "SOCKS5"), QColor(0x7F, 0xA7, 0xB0));
        // Each channel c becomes c + (255 − c) × 0.45: 74 → 155, 144 → 194, 217 → 234.
        QCOMPARE(protocolColor(scheme(Brightness::dark), "vless"), QColor(155, 194, 234));
    }

    void faster_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QVariant>("selectedMs");
        QTest::addColumn<int>("bestMs");
        QTest::addColumn<QString>("expected");
        // While off, the gain must be at least 10 ms: 120 − 111 = 9 offers nothing, 120 − 110 = 10
        // offers b.
        QTest::newRow("off, 9 ms better") << "off" << QVariant(120) << 111 << "";
        QTest::newRow("off, 10 ms better") << "off" << QVariant(120) << 110 << "b";
        QTest::newRow("off, selected unmeasured") << "off" << QVariant() << 900 << "b";
        // A selected ping of 0 is treated like no measurement, otherwise a best of 900 could not
        // win against it.
        QTest::newRow("off, selected at 0") << "off" << QVariant(0) << 900 << "b";
        QTest::newRow("error offers slower") << "error" << QVariant(50) << 400 << "b";
        QTest::newRow("noTraffic offers slower") << "noTraffic" << QVariant(50) << 400 << "b";
        QTest::newRow("protected offers none") << "protected" << QVariant(500) << 20 << "";
        QTest::newRow("connecting offers none") << "connecting" << QVariant(500) << 20 << "";
    }
    void faster()
    {
        QFETCH(QString, status);
        QFETCH(QVariant, selectedMs);
        QFETCH(int, bestMs);
        QFETCH(QString, expected);
        const QMap<QString, HomeStatus> statuses { { "off", HomeStatus::off }, { "error", HomeStatus::error },
            { "noTraffic", HomeStatus::noTraffic }, { "protected", HomeStatus::protected_ },
            { "connecting", HomeStatus::connecting } };
        // Only b and c are real candidates. Entries of 0, -1 and no value must be passed over, or
        // zero and neg would win as the smallest numbers.
        QHash<QString, std::optional<int>> pings { { "b", bestMs }, { "c", bestMs + 5 }, { "zero", 0 },
            { "neg", -1 }, { "none", std::nullopt } };
        if (selectedMs.isValid())
            pings.insert("a", selectedMs.toInt());
        // c stands before b although it is 5 ms slower, so taking the first usable entry would
        // fail. The selected a is in the list too and must be skipped: in the error case its 50
        // would beat the 400 of b.
        const QList<Location> list { named("zero"), named("neg"), named("a"), named("none"), named("c"), named("b") };
        const auto found = findFasterLocation(named("a"), pings, list, statuses.value(status));
        QCOMPARE(found ? found->name() : QString(), expected);
    }

    void fasterEdges()
    {
        const QList<Location> list { named("a"), named("b"), named("c") };
        const QHash<QString, std::optional<int>> pings { { "a", 300 }, { "b", 40 }, { "c", 40 } };
        // b and c tie at 40, and the earlier one in the list wins. The hash has no order of its
        // own to decide this.
        QCOMPARE(findFasterLocation(named("a"), pings, list, HomeStatus::off)->name(), "b");
        QVERIFY(!findFasterLocation(std::nullopt, pings, list, HomeStatus::off));
        // Only responding locations of the list count.
        QVERIFY(!findFasterLocation(named("a"), { { "x", 5 } }, list, HomeStatus::error));
    }

    void shorten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString of140(140, QLatin1Char('a'));
        QTest::newRow("140 unchanged") << of140 << of140;
        // The limit is 140 characters, and the ellipsis comes on top of them, so a cut text has
        // 141.
        QTest::newRow("141 cut") << of140 + "b" << of140 + QChar(0x2026);
        const QString pair = QString::fromUcs4(U"\U0001F600", 1);
        QString emoji;
        for (int i = 0; i < 141; ++i)
            emoji += pair;
        // Each emoji takes two UTF-16 units, so 141 of them are 282 units and the cut falls after
        // 280, which is 140 whole pairs.
        QTest::newRow("pairs kept whole") << emoji << emoji.left(280) + QChar(0x2026);
        // The pair is the 140th character but ends at unit 141. Counting units would split it;
        // counting characters drops only the b.
        QTest::newRow("pair at the edge") << QString(139, 'a') + pair + "b" << QString(139, 'a') + pair + QChar(0x2026);
    }
    void shorten()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(shortenMessage(text), expected);
    }
};

// A core application is enough, since QColor and the status functions need no window system.
QTEST_GUILESS_MAIN(TestHomeStatus)
#include "tst_homestatus.moc"
