/*
 * Puts an AppController into a chosen state, loads the phone home page or the location picker over
 * it, takes pictures and checks the texts, focus and badges shown. Controller state is set before
 * the QML loads; only the search text, the later traffic totals and the steps of the motion test
 * come after. Every data row gets its own fixture, engine and scene from init(), so nothing
 * carries over from one row to the next. The three test bodies each end by requiring that QML
 * printed no warnings.
 */
#include "home/phonehome.h"
#include "home/trafficreadouts.h"
#include "look/locationdisplay.h"

#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "peers/qmlshots.h"

#include <QTest>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

namespace {

// A location with one outbound and empty settings: enough to be listed and selected, with no
// server address in it to connect to.
Location vless(const QString& name)
{
    return Location(
        name, nlohmann::ordered_json::parse(R"({"outbounds":[{"protocol":"vless","tag":"proxy","settings":{}}]})"));
}

// Depth-first search that stops at the first match. A hidden item ends the search of its whole
// subtree, so a match counts only when everything above it is shown too. A null root gives false.
bool anyVisible(QQuickItem* root, const QString& name)
{
    if (!root || !root->isVisible())
        return false;
    if (root->objectName() == name)
        return true;
    const auto children = root->childItems();
    return std::any_of(children.cbegin(), children.cend(), [&name](QQuickItem* c) { return anyVisible(c, name); });
}

} // namespace

// The phone home and the picker rendered at 412 × 915 in each status, light and dark.
class TestPhoneHomeShots : public QObject {
    Q_OBJECT
    std::unique_ptr<ControllerFixture> m_fixture;
    std::unique_ptr<QQmlEngine> m_engine;
    // The scene holds on to the engine, and its QML to the controller, so the declaration order
    // matters: members are destroyed in reverse, scene first and fixture last.
    std::unique_ptr<ShotScene> m_scene;

    AppController& c() { return m_fixture->controller(); }
    // Fixture clock at the last setStatus(); homeStatuses() takes the time passed since then from
    // it to work out the session timer it expects.
    qint64 m_statusAtMs = 0;
    void setStatus(const QString& status, const QString& error = {})
    {
        m_statusAtMs = m_fixture->clock().nowMs();
        // A running status is dated 125 s back, so the timer starts at 2:05 rather than zero; the
        // other statuses carry no start time.
        m_fixture->vpn().applyStatus(QVariantMap { { "status", status }, { "error", error },
            { "since", status == "running" ? m_fixture->clock().nowMs() - 125'000 : 0 } });
    }
    QString textOf(const QString& name)
    {
        // A missing item gives an empty string, so a comparison with the expected text fails with
        // both values printed.
        QQuickItem* item = findItem(m_scene->root(), name);
        return item ? item->property("text").toString() : QString();
    }

private Q_SLOTS:
    // Runs before each data row. The scene is built on the engine, so the engine has to be
    // prepared first.
    void init()
    {
        m_fixture = std::make_unique<ControllerFixture>();
        m_fixture->make();
        m_engine = std::make_unique<QQmlEngine>();
        prepareQmlEngine(*m_engine);
        m_scene = std::make_unique<ShotScene>(*m_engine, QStringLiteral("home"));
    }
    void cleanup()
    {
        // Users go before what they use: the scene's items are bound to the controller, which
        // lives in the fixture.
        m_scene.reset();
        m_engine.reset();
        m_fixture.reset();
    }

    void homeStatuses_data()
    {
        // Nine states in two schemes make 18 rows, tagged like "off-dark". The tag names the
        // picture, and homeStatuses() reads the scheme back from its ending.
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("word");
        for (const char* scheme : { "light", "dark" }) {
            for (const auto& [state, word] : { std::pair { "noserver", "vorn" }, { "off", "Не защищено" },
                     { "connecting", "Подключаемся" }, { "protected", "Защищено" }, { "notraffic", "Нет трафика" },
                     { "error", "Ошибка" }, { "nointernet", "Нет интернета" }, { "checking", "Проверяем" },
                     { "disconnecting", "Отключаемся" } })
                QTest::addRow("%s-%s", state, scheme) << QString::fromLatin1(state) << QString::fromUtf8(word);
        }
    }
    void homeStatuses()
    {
        QFETCH(QString, state);
        QFETCH(QString, word);
        // Created before the page loads, so that warnings printed during loading are collected as
        // well.
        QmlMessages messages;
        const bool dark = QByteArray(QTest::currentDataTag()).endsWith("dark");
        m_scene->setDark(dark);
        // "off" has no branch of its own: it is what remains with locations present and no status
        // applied.
        if (state != "noserver") {
            c().setLocations({ vless(flaggedName("DE", "Германия")), vless(flaggedName("FI", "Финляндия")) });
            c().pingsRef().insert(flaggedName("DE", "Германия"), 180);
            c().pingsRef().insert(flaggedName("FI", "Финляндия"), 60);
        }
        if (state == "connecting")
            setStatus("starting");
        // A protected tunnel moves bytes: the counters grow between two polls,
        // so the strip shows rates and a session total rather than dashes.
        RecordingDriver* driver = state == "protected" ? &m_fixture->useRecordingDriver() : nullptr;
        // These totals are the base of the first poll, so they are set before the page loads and
        // starts to read them.
        if (driver)
            driver->totals = TrafficTotals { 48'000'000, 3'000'000 };
        // Both states are a running tunnel whose check has finished; only the outcome of the check
        // tells them apart. "checking" below is the same running status with the check still open.
        if (state == "protected" || state == "notraffic") {
            setStatus("running");
            c().setTunnelChecking(false);
            c().setTunnelOk(state == "protected");
        }
        if (state == "checking") {
            setStatus("running");
            c().setTunnelChecking(true);
        }
        if (state == "disconnecting")
            setStatus("stopping");
        if (state == "error")
            setStatus("error", "ядро vorn остановилось");
        if (state == "nointernet")
            c().setInternetOk(false);
        // The pings went straight into the map, and a plain insert tells nobody; this announces
        // the state as a whole.
        c().notify();
        QVERIFY(m_scene->load("import QtQuick\nimport Vorn.Home\nPhoneHomePage { animated: false }\n", QSize(412, 915),
            { { "controller", QVariant::fromValue(&c()) } }));
        if (driver) {
            auto* strip = findItem(m_scene->root(), "trafficStrip")->property("model").value<TrafficStripState*>();
            // A rate needs two readings. The counters may grow only after the first one is in, or
            // the growth would become part of the base.
            VORN_TRY_VERIFY(strip->bytesMoved().has_value());
            // Download grows by 2,400,000 bytes and upload by 180,000. The session total is the
            // growth of both, 2,580,000; the 51,000,000 there at the start do not count.
            driver->totals = TrafficTotals { 48'000'000 + 2'400'000, 3'000'000 + 180'000 };
            // Moves the fixture clock in steps of 1 s, for at most 5 s, and stops at the first
            // rate. One second between polls makes 2,400,000 bytes a rate of 2,400,000 per second;
            // a further poll would find the counters unchanged.
            QVERIFY(m_fixture->advanceUntil([&] { return strip->downRate().has_value(); }, 5s, 1s));
            QCOMPARE(strip->downText(), formatRate(2'400'000));
            QCOMPARE(strip->totalText(), formatBytes(2'580'000));
        }
        m_scene->shot("phonehome", QString::fromLatin1(QTest::currentDataTag()), 700);
        QCOMPARE(textOf("statusWord"), word);
        // No location is selected explicitly here: having locations at all is enough for the home
        // to have a selection.
        QCOMPARE(m_scene->root()->property("model").value<PhoneHomeState*>()->hasSelection(), state != "noserver");
        if (state == "off")
            QCOMPARE(textOf("homeLine"), "нажмите, чтобы подключиться");
        if (state == "noserver")
            QCOMPARE(textOf("homeLine"), "добавьте подписку, чтобы начать");
        // If the polls moved the clock on by 2 s, for example, the line must read 00:02:07. The
        // difference is taken from the clock because the number of steps above is not fixed.
        if (state == "protected") // 2:05 when the status came, and the polls' seconds since
            QCOMPARE(textOf("homeLine"),
                QTime(0, 2, 5).addMSecs(int(m_fixture->clock().nowMs() - m_statusAtMs)).toString("hh:mm:ss"));
        QVERIFY2(messages.take().isEmpty(), "QML printed warnings");
    }

    void picker_data()
    {
        // The three cases cover the plain list, a search and a two-column grid sorted by ping.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<int>("columns");
        for (const char* scheme : { "light", "dark" }) {
            QTest::addRow("sections-%s", scheme) << ""
                                                 << "none" << 1;
            QTest::addRow("search-%s", scheme) << "фин"
                                               << "none" << 1;
            QTest::addRow("sorted-grid-%s", scheme) << ""
                                                    << "ping" << 2;
        }
    }
    void picker()
    {
        QFETCH(QString, query);
        QFETCH(QString, sort);
        QFETCH(int, columns);
        QmlMessages messages;
        m_scene->setDark(QByteArray(QTest::currentDataTag()).endsWith("dark"));
        c().setLocations({ vless(flaggedName("DE", "Германия")), vless(flaggedName("FI", "Финляндия")),
            vless(flaggedName("NL", "Нидерланды")), vless(flaggedName("RU", "Белые списки")),
            vless(flaggedName("US", "США")) });
        c().setProxyLocations({ Location("Мой SOCKS", nlohmann::ordered_json::object(), std::nullopt,
            QStringLiteral("socks5://127.0.0.1:1080#Мой SOCKS")) });
        // The readings cover three cases: a number, an entry without a value for a server that did
        // not answer (US), and no entry at all for one not measured yet (DE, RU).
        c().pingsRef().insert(flaggedName("FI", "Финляндия"), 48);
        c().pingsRef().insert(flaggedName("NL", "Нидерланды"), 210);
        c().pingsRef().insert(flaggedName("US", "США"), std::nullopt);
        c().settings().setLocationSort(sort);
        // The setting is a switch, so the column count of the row comes down to one or more than
        // one.
        c().settings().setLocationColumnsEnabled(columns > 1);
        c().notify();
        QVERIFY(m_scene->load("import QtQuick\nimport Vorn.Home\nLocationPickerSheet {}\n", QSize(412, 820),
            { { "controller", QVariant::fromValue(&c()) } }));
        // The search is set on the field once the sheet exists, as typing would do it. "фин"
        // matches Финляндия, so the comparison ignores case.
        if (!query.isEmpty())
            findItem(m_scene->root(), "pickerSearch")->setProperty("text", query);
        m_scene->shot("picker", QString::fromLatin1(QTest::currentDataTag()), 700);
        // The card for adding a proxy belongs to the unfiltered list: shown for the empty query,
        // gone for "фин". anyVisible() is used because the card may still exist while it or a
        // parent is hidden.
        QCOMPARE(anyVisible(m_scene->root(), "addProxyCard"), query.isEmpty());
        QVERIFY2(messages.take().isEmpty(), "QML printed warnings");
    }

    // Keyboard and remote: a tile shows the focus ring, the arrows move it
    // and Return picks; a new reading cross-fades into the badge.
    void pickerMotion_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void pickerMotion()
    {
        QFETCH(bool, dark);
        const QString scheme = dark ? "dark" : "light";
        QmlMessages messages;
        m_scene->setDark(dark);
        // These two are neighbours in the list, so a single Down leads from the first to the
        // second and a single Up leads back.
        const QString fi = flaggedName("FI", "Финляндия");
        const QString nl = flaggedName("NL", "Нидерланды");
        c().setLocations(
            { vless(flaggedName("DE", "Германия")), vless(fi), vless(nl), vless(flaggedName("US", "США")) });
        c().pingsRef().insert(fi, 48);
        c().pingsRef().insert(nl, 210);
        c().notify();
        QVERIFY(m_scene->load("import QtQuick\nimport Vorn.Home\nLocationPickerSheet {}\n", QSize(412, 820),
            { { "controller", QVariant::fromValue(&c()) } }));
        m_scene->window()->requestActivate();
        // Key events need an active window, and activation comes asynchronously from the window
        // system.
        QVERIFY(QTest::qWaitForWindowActive(m_scene->window()));
        const auto body = [this](const QString& name) {
            // Finds a shown tile by its name and returns the inner item that takes the focus, or
            // null when no such tile is shown.
            for (QQuickItem* tile : tiles(m_scene->root()))
                if (tile->property("name").toString() == name)
                    return tile->property("focusItem").value<QQuickItem*>();
            return static_cast<QQuickItem*>(nullptr);
        };
        const auto ringShown = [](QQuickItem* body) {
            // The ring wraps the tile's body: body → holder → ring.
            return body && body->parentItem() && body->parentItem()->parentItem()
                && body->parentItem()->parentItem()->property("focused").toBool();
        };
        QQuickItem* first = body(fi);
        QVERIFY(first);
        // The Tab reason marks the focus as coming from the keyboard, the case the ring is meant
        // for.
        first->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_scene->window(), Qt::Key_Down);
        QQuickItem* second = body(nl);
        VORN_TRY_VERIFY(second && second->hasActiveFocus());
        QVERIFY(ringShown(second));
        QVERIFY(!ringShown(first));
        m_scene->shot("picker", "focused-" + scheme, 300);
        // Up and Down again prove that the arrows work both ways and leave the focus on the second
        // tile, the one Return must pick.
        QTest::keyClick(m_scene->window(), Qt::Key_Up);
        VORN_TRY_VERIFY(first->hasActiveFocus());
        QTest::keyClick(m_scene->window(), Qt::Key_Down);
        VORN_TRY_VERIFY(second->hasActiveFocus());
        QTest::keyClick(m_scene->window(), Qt::Key_Return);
        // The selection is stored under the location's name, so the name is the id to compare
        // with.
        VORN_TRY_COMPARE(c().settings().selectedLocationId(), std::optional<QString>(nl));

        // Measuring, then the reading: the loader and the new badge overlap for 260 ms.
        QQuickItem* tile = first->parentItem()->parentItem()->parentItem();
        // Three parents up from the focus body, past the holder and the ring, is the tile that
        // carries this property.
        tile->setProperty("measuring", true);
        // Longer than the 260 ms fade, so the loader has fully replaced the old badge before the
        // reading comes back.
        QTest::qWait(400);
        QQuickItem* badge = findItem(tile, "pingBadge");
        QVERIFY(badge);
        tile->setProperty("measuring", false);
        // Two faces mean the fade is under way, so the moving picture has to be taken between this
        // check and the one for a single face.
        VORN_TRY_COMPARE(countNamed(badge, "pingBadgeFace"), 2);
        m_scene->shotInMotion("picker", "crossfade-" + scheme, 80);
        VORN_TRY_COMPARE(countNamed(badge, "pingBadgeFace"), 1);
        QVERIFY2(messages.take().isEmpty(), "QML printed warnings");
    }

private:
    // Collects the shown tiles in child order, parents before children. A null root gives an empty
    // list; a hidden tile is left out, but its children are still searched.
    static QList<QQuickItem*> tiles(QQuickItem* root)
    {
        QList<QQuickItem*> out;
        if (!root)
            return out;
        if (root->objectName() == "locationTile" && root->isVisible())
            out << root;
        for (QQuickItem* child : root->childItems())
            out << tiles(child);
        return out;
    }
    // Counts the root itself and everything below it, hidden items included, since both faces of a
    // fade have to be counted. The root must not be null.
    static int countNamed(QQuickItem* root, const QString& name)
    {
        int n = root->objectName() == name ? 1 : 0;
        for (QQuickItem* child : root->childItems())
            n += countNamed(child, name);
        return n;
    }
};

QTEST_MAIN(TestPhoneHomeShots)
#include "tst_phonehomeshots.moc"
