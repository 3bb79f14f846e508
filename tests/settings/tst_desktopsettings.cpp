// The rules of the desktop settings window and the command palette, without
// a window: section rows, the start-up block and the login agent, search and
// its keyboard selection, the palette's catalogue, grouping and selection.
#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "peers/shellfakes.h"

#include "core/appcontroller.h"
#include "platform/platformflags.h"
#include "settings/commandpalette.h"
#include "settings/desktopsettingshub.h"
#include "settings/desktopsettingsscreenstate.h"
#include "settings/desktopsettingssections.h"
#include "desktop/desktopshellstate.h"
#include "desktop/windowcontroller.h"
#include "platform/keyvaluestore.h"
#include "store/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vorn;
using namespace vorn::test;

namespace {

// All places share one minimal configuration with a local SOCKS outbound, so they differ by name
// alone. The name goes in as given, with its flag if it has one.
Location place(const QString& name)
{
    return Location(name, nlohmann::ordered_json::parse(R"({"outbounds": [
        {"tag": "proxy", "protocol": "socks", "settings": {"address": "127.0.0.1", "port": 1080}}]})"));
}

// Flattens a section body into one list, so that a whole layout can be compared at once. A card
// gives the chosen field of each of its rows, a group title or note gives its text in square
// brackets, and any other block gives its kind in angle brackets, such as "<modeCards>". A row
// without the field still adds an empty string, so positions stay the same for "title" and
// "subtitle".
QStringList titlesOf(const QVariantList& blocks, const char* field = "title")
{
    QStringList out;
    for (const QVariant& block : blocks) {
        const QVariantMap map = block.toMap();
        const QString kind = map.value("kind").toString();
        if (kind == "card")
            for (const QVariant& row : map.value("rows").toList())
                out << row.toMap().value(field).toString();
        else if (kind == "groupTitle" || kind == "note")
            out << "[" + map.value("text").toString() + "]";
        else
            out << "<" + kind + ">";
    }
    return out;
}

} // namespace

// Each test gets a fresh chain of objects: the fixture's controller, the window and hotkey objects
// on its host, the shell state over them, and the hub that the settings window and the palette are
// both attached to. The tests play the part of the view: they call the state's methods, report
// pane depth and scroll positions, and read back signals, lists and stored values. Timed steps run
// on the fixture's clock, which the test moves by hand. Login agent files go to a temporary folder
// and opened addresses to a list, so nothing reaches the real system.
class TestDesktopSettings : public QObject {
    Q_OBJECT

    std::unique_ptr<ControllerFixture> m_fixture;
    // From here to m_hub the order follows use: the shell state is built from the window and
    // hotkey objects, and the hub points to the shell state. Implicit destruction runs backwards
    // through it, as cleanup() does explicitly.
    std::unique_ptr<WindowController> m_window;
    std::unique_ptr<GlobalHotkeys> m_hotkeys;
    std::unique_ptr<DesktopShellState> m_shell;
    std::unique_ptr<DesktopSettingsHub> m_hub;
    // Stands in for the user's login agent folder. cleanup() leaves it alone, and the next init()
    // replaces it with a new empty one.
    std::unique_ptr<QTemporaryDir> m_agents;
    QList<QUrl> m_opened;

    AppController& controller() { return m_fixture->controller(); }
    SettingsStore& settings() { return controller().settings(); }

    // The hub is attached before mount(), whose work includes bringing the stored start-up flag in
    // line with the login agent file.
    std::unique_ptr<DesktopSettingsScreenState> openWindow()
    {
        auto state = std::make_unique<DesktopSettingsScreenState>();
        state->setHub(m_hub.get());
        state->mount();
        return state;
    }
    QStringList resultTitles(const DesktopSettingsScreenState& state)
    {
        QStringList out;
        for (const auto& e : state.resultEntries())
            out << e.title;
        return out;
    }

private Q_SLOTS:
    void init()
    {
        // Comes before make(), so the controller is built in its desktop form.
        PlatformFlags::setAndroid(false);
        m_fixture = std::make_unique<ControllerFixture>();
        m_fixture->make();
        m_fixture->useRecordingDriver();
        m_agents = std::make_unique<QTemporaryDir>();
        m_window = std::make_unique<WindowController>(&m_fixture->clock(), &m_fixture->host());
        m_hotkeys = std::make_unique<GlobalHotkeys>(&m_fixture->host());
        m_shell = std::make_unique<DesktopShellState>(
            controller(), *m_window, *m_hotkeys, LoginAgent(m_agents->path()), &m_fixture->clock());
        // The shell state is initialised before the hub receives it, so windows opened through the
        // hub meet it ready.
        m_shell->initState();
        m_hub = std::make_unique<DesktopSettingsHub>();
        m_hub->setShellState(m_shell.get());
        m_opened.clear();
        // Records the address and returns true, as if the system had opened it.
        m_hub->setUrlOpener([this](const QUrl& url) {
            m_opened << url;
            return true;
        });
    }
    void cleanup()
    {
        // Reverse order of init(): the hub lets go of the shell state, which in turn refers to the
        // hotkeys, the window and the fixture's controller.
        m_hub.reset();
        m_shell.reset();
        m_hotkeys.reset();
        m_window.reset();
        m_fixture.reset();
    }

    void sectionRows_data()
    {
        // The number is cast to DesktopSection in the test, so it follows the order of that enum.
        // The expected rows use the notation of titlesOf().
        QTest::addColumn<int>("section");
        QTest::addColumn<bool>("advanced");
        QTest::addColumn<bool>("atLogin");
        // False in each row of this table; what a link changes is the support row's subtitle,
        // which rowValues() checks.
        QTest::addColumn<bool>("link");
        QTest::addColumn<QStringList>("rows");
        using L = QStringList;
        QTest::newRow("app") << 0 << false << false << false << L { "Оформление", "Журнал приложения" };
        QTest::newRow("connection") << 1 << false << false << false
                                    << L { "[Режим]", "<modeCards>", "[Серверы]", "Цепочка серверов" };
        // With login off, the two switches that depend on it are left out and not merely disabled;
        // the next row shows them between the login switch and the window group.
        QTest::newRow("startup, login off")
            << 2 << false << false << false
            << L { "[Вместе с системой]", "Открывать при входе в macOS", "[Окно]", "Оставлять в строке меню",
                   "Горячие клавиши" };
        QTest::newRow("startup, login on")
            << 2 << false << true << false
            << L { "[Вместе с системой]", "Открывать при входе в macOS", "Сразу в строку меню",
                   "Подключаться при запуске", "[Окно]", "Оставлять в строке меню", "Горячие клавиши" };
        QTest::newRow("advanced off")
            << 3 << false << false << false
            << L { "[Режим]", "Расширенный режим",
                   "[Включите, чтобы настроить маршруты сайтов, DNS и параметры ядра.]" };
        // The explaining note gives way to the two rows it speaks of.
        QTest::newRow("advanced on") << 3 << true << false << false
                                     << L { "[Режим]", "Расширенный режим", "Маршрутизация", "Все настройки" };
        QTest::newRow("help without a link") << 4 << false << false << false
                                             << L { "[Связь с нами]", "Бот vorn", "Поддержка", "Сайт", "<gap>",
                                                    "<updates>" };
    }
    void sectionRows()
    {
        QFETCH(int, section);
        QFETCH(bool, advanced);
        QFETCH(bool, atLogin);
        QFETCH(bool, link);
        QFETCH(QStringList, rows);
        // Filled by hand and not read from the store, so the layout is tested as a function of
        // these values alone.
        DesktopSettingsValues values;
        values.advanced = advanced;
        values.launchAtStartup = atLogin;
        values.hasSubscriptionLink = link;
        QCOMPARE(titlesOf(desktopSectionBody(DesktopSection(section), values)), rows);
    }

    void rowValues()
    {
        DesktopSettingsValues values = DesktopSettingsValues::read(settings(), SettingsLinks::ofBuild());
        QVariantList help = desktopSectionBody(DesktopSection::help, values);
        // Position 2 is the support row: the group title takes 0 and the bot row takes 1.
        QCOMPARE(titlesOf(help, "subtitle").at(2), QStringLiteral("Ответим в Telegram"));
        settings().setSubscriptionUrl(QStringLiteral("https://sub.example/s/1"));
        // The values are a snapshot, so the new link is seen only after reading them again.
        values = DesktopSettingsValues::read(settings(), SettingsLinks::ofBuild());
        help = desktopSectionBody(DesktopSection::help, values);
        QCOMPARE(titlesOf(help, "subtitle").at(2), QStringLiteral("Чат прямо в приложении"));

        // The TUN card shows its badge only while proxy mode is selected.
        auto cards = [&] {
            values = DesktopSettingsValues::read(settings(), SettingsLinks::ofBuild());
            // The block at 0 is the group title, so the mode cards are at 1. Reading the settings
            // anew inside the lambda makes each call show the current mode.
            return desktopSectionBody(DesktopSection::connection, values)[1].toMap().value("cards").toList();
        };
        QVERIFY(cards()[0].toMap().value("selected").toBool());
        // False selects the proxy card, the second one, and gives the unselected TUN card its
        // badge.
        settings().setDesktopMode(false);
        QVERIFY(!cards()[0].toMap().value("selected").toBool());
        QVERIFY(cards()[1].toMap().value("selected").toBool());
        QCOMPARE(cards()[0].toMap().value("badge").toString(), QStringLiteral("рекомендуем"));

        // Minimise to the menu bar: the legacy map decides while the key is unset.
        QVERIFY(DesktopSettingsValues::read(settings(), {}).minimizeToTray);
        // Only the legacy map changes here. The switch's own key has not been written, so the
        // map's false replaces the default true.
        settings().keyValues().setString(QStringLiteral("vorn_settings"), QStringLiteral(R"({"minimizeToTray": false})"));
        QVERIFY(!DesktopSettingsValues::read(settings(), {}).minimizeToTray);
    }

    // The start-up block: the stored flag follows the login agent file when
    // the window opens and after every switch, also after a failed write.
    void startupFollowsTheLoginAgent()
    {
        // Built on the same folder as the shell state's agent, so file() names the very file which
        // that one writes and removes.
        const LoginAgent agent(m_agents->path());
        QFile file(agent.file());
        // An empty file is enough: the agent counts as installed because the file exists, whatever
        // it contains.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Creating the file alone changes nothing in the store; opening the window does.
        QVERIFY(!settings().launchAtStartup());
        auto state = openWindow();
        QVERIFY(settings().launchAtStartup()); // in line with the file

        QSignalSpy rebuilt(state.get(), &DesktopSettingsScreenState::revisionChanged);
        state->setRowSwitch(DesktopSettingsKeys::launchAtStartup, false);
        // The login switch finishes through the event loop, so its result is polled, whereas the
        // plain switches further down are stored before the call returns.
        VORN_TRY_VERIFY(!settings().launchAtStartup());
        QVERIFY(!QFile::exists(agent.file()));
        VORN_TRY_VERIFY(!rebuilt.isEmpty());
        state->setRowSwitch(DesktopSettingsKeys::launchAtStartup, true);
        VORN_TRY_VERIFY(settings().launchAtStartup());
        QVERIFY(QFile::exists(agent.file()));

        // The dependent switches write their keys; turning login off keeps them.
        state->setRowSwitch(DesktopSettingsKeys::autostartInTray, true);
        state->setRowSwitch(DesktopSettingsKeys::autoconnectOnLaunch, true);
        state->setRowSwitch(DesktopSettingsKeys::minimizeToTray, false);
        QVERIFY(settings().autostartInTray() && settings().autoconnectOnLaunch() && !settings().minimizeToTray());
        state->setRowSwitch(DesktopSettingsKeys::launchAtStartup, false);
        VORN_TRY_VERIFY(!settings().launchAtStartup());
        QVERIFY(settings().autostartInTray() && settings().autoconnectOnLaunch());

        // A login agent that cannot be written leaves the switch off: its
        // folder is a plain file.
        QVERIFY(QDir(m_agents->path()).removeRecursively());
        // A plain file cannot hold other files, so creating the agent fails whatever rights the
        // user running the test has.
        QFile blocker(m_agents->path());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        state->setRowSwitch(DesktopSettingsKeys::launchAtStartup, true);
        // The flag is already off and has to stay off, so there is no change to poll for. The
        // pause gives the switch time to finish before the check.
        QTest::qWait(50);
        QVERIFY(!settings().launchAtStartup());
        // The path is now a plain file and no longer the folder that QTemporaryDir created, so the
        // test removes it itself.
        QFile::remove(m_agents->path());
    }

    // One table of queries for the window and the palette.
    void ranking_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("window");
        QTest::addColumn<QStringList>("palette");
        // The palette adds an action whose title does not contain the query, so matching looks at
        // more than titles, and the action comes ahead of the settings.
        QTest::newRow("mode") << "режим"
                              << QStringList { "Режим TUN", "Режим прокси", "Расширенный режим" }
                              << QStringList { "Перейти на прокси", "Режим TUN", "Режим прокси", "Расширенный режим" };
        QTest::newRow("settings") << "настр"
                                  << QStringList { "Все настройки" }
                                  << QStringList { "Настройки", "Все настройки" };
        // Keys pressed with the Latin layout on must give the same lists as the Cyrillic query
        // above.
        QTest::newRow("wrong layout") << "yfcnhjqrb"
                                      << QStringList { "Все настройки" }
                                      << QStringList { "Настройки", "Все настройки" };
        // The first of the two belongs to the login switch, which is off in this test. Search
        // still finds it, though its row is hidden in the section.
        QTest::newRow("ties keep catalogue order") << "строк"
                                                   << QStringList { "Сразу в строку меню", "Оставлять в строке меню" }
                                                   << QStringList { "Сразу в строку меню", "Оставлять в строке меню" };
        // The connect action names the selected location (the first one).
        QTest::newRow("location") << "рига" << QStringList {} << QStringList { "Подключиться", "Рига" };
        QTest::newRow("location, wrong layout") << "ahfyr" << QStringList {} << QStringList { "Франкфурт" };
        // A flag in the shown name adds its country; a leading flag of the
        // name is not shown, so it adds none (Франкфурт stays out).
        QTest::newRow("country in an alias") << "германия" << QStringList {} << QStringList { "Берлин 🇩🇪" };
        QTest::newRow("country, wrong layout") << "uthvfybz" << QStringList {} << QStringList { "Берлин 🇩🇪" };
        // A leading flag is dropped from "🇱🇻 Рига", but a name made of nothing else keeps it as
        // its title, and then its country can be searched.
        QTest::newRow("flag-only name") << "эстония" << QStringList {} << QStringList { "🇪🇪" };
        QTest::newRow("nothing") << "zzzz" << QStringList {} << QStringList {};
    }
    void ranking()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, window);
        QFETCH(QStringList, palette);
        Location berlin = place(QStringLiteral("🇩🇪 DE-2"));
        // The alias is the shown name and the result title. Its flag comes last, which is what
        // makes the country searchable here; the leading flag of the real name would not.
        berlin.setAlias(QStringLiteral("Берлин 🇩🇪"));
        // The order matters: no location is selected, so the connect action takes the first one,
        // which is why "рига" also finds that action.
        controller().setLocations({ place(QStringLiteral("🇱🇻 Рига")), place(QStringLiteral("Таллин")),
            place(QStringLiteral("🇩🇪 Франкфурт")), berlin, place(QStringLiteral("🇪🇪")) });
        auto state = openWindow();
        state->search(query);
        QCOMPARE(resultTitles(*state), window);
        // A query without results switches the sidebar to its own "empty" form and does not fall
        // back to the sections.
        QCOMPARE(state->sidebarForm(), window.isEmpty() ? QStringLiteral("empty") : QStringLiteral("results"));

        CommandPaletteState paletteState;
        paletteState.setHub(m_hub.get());
        paletteState.onQueryChanged(query);
        QStringList titles;
        for (const auto& item : paletteState.resultItems())
            titles << item.title;
        QCOMPARE(titles, palette);
    }

    // "настр": the action comes first under its group, then the settings.
    void paletteGroups()
    {
        QList<Location> many;
        // Eight locations are more than the palette lists for an empty query, so the limit of six
        // shows.
        for (int i = 0; i < 8; ++i)
            many << place(QStringLiteral("Локация %1").arg(i));
        controller().setLocations(many);
        settings().setSelectedLocation(QStringLiteral("Локация 1"));
        // Delays are put straight into the controller's map, so no measurement has to run.
        controller().pingsRef().insert(QStringLiteral("Локация 1"), 42);
        controller().pingsRef().insert(QStringLiteral("Локация 2"), 0);
        CommandPaletteState state;
        state.setHub(m_hub.get());
        const QVariantList empty = state.results();
        // Six actions fill positions 0 to 5 and six locations 6 to 11. "Локация 0" is thus at 6,
        // the selected "Локация 1" at 7, and "Локация 5" is the last one shown.
        QCOMPARE(empty.size(), 6 + 6);
        QCOMPARE(empty[0].toMap().value("groupTitle").toString(), QStringLiteral("Действия"));
        QCOMPARE(empty[0].toMap().value("title").toString(), QStringLiteral("Подключиться"));
        QCOMPARE(empty[0].toMap().value("subtitle").toString(), QStringLiteral("Локация 1"));
        // The group title is carried by the first item of each group, here the first location.
        QCOMPARE(empty[6].toMap().value("groupTitle").toString(), QStringLiteral("Локации"));
        QCOMPARE(empty[7].toMap().value("ping").toInt(), 42);
        QVERIFY(empty[7].toMap().value("current").toBool());
        QCOMPARE(empty[8].toMap().value("ping").toInt(), 0); // no "мс" for 0
        QCOMPARE(empty[11].toMap().value("title").toString(), QStringLiteral("Локация 5"));

        state.onQueryChanged(QStringLiteral("настр"));
        const QVariantList found = state.results();
        QCOMPARE(found[0].toMap().value("groupTitle").toString(), QStringLiteral("Действия"));
        QCOMPARE(found[1].toMap().value("groupTitle").toString(), QStringLiteral("Настройки"));
        QCOMPARE(found[1].toMap().value("title").toString(), QStringLiteral("Все настройки"));
    }

    // Arrow up from the first result wraps to the last, down from the last
    // to the first, in the window and in the palette; Tab and Shift+Tab too.
    void selectionWraps()
    {
        auto state = openWindow();
        // This query finds three settings in the window, so the last index is 2.
        state->search(QStringLiteral("режим"));
        QCOMPARE(state->selectedResult(), 0);
        QVERIFY(state->onSearchKey(Qt::Key_Up));
        QCOMPARE(state->selectedResult(), 2);
        QVERIFY(state->onSearchKey(Qt::Key_Down));
        QCOMPARE(state->selectedResult(), 0);
        // False means the key was not handled and is left to the text field; otherwise letters
        // could not be typed into the search.
        QVERIFY(!state->onSearchKey(Qt::Key_A));
        state->search(QStringLiteral("zzzz"));
        // With no results there is nothing to move through, and the window lets the arrow pass.
        // The palette below accepts the key in the same case and keeps its selection at 0.
        QVERIFY(!state->onSearchKey(Qt::Key_Down));
        QSignalSpy cleared(state.get(), &DesktopSettingsScreenState::clearSearchRequested);
        QSignalSpy dropped(state.get(), &DesktopSettingsScreenState::dropSearchFocusRequested);
        QVERIFY(state->onSearchKey(Qt::Key_Escape));
        QCOMPARE(cleared.size(), 1);
        // The state drops the query itself and does not wait for the field to answer
        // clearSearchRequested; nothing is connected to that signal here.
        QCOMPARE(state->sidebarForm(), QStringLiteral("sections"));
        QVERIFY(state->onSearchKey(Qt::Key_Escape));
        QCOMPARE(dropped.size(), 1);
        // A query of spaces alone counts as no query, so the sections stay.
        state->search(QStringLiteral("   "));
        QCOMPARE(state->sidebarForm(), QStringLiteral("sections"));

        CommandPaletteState palette;
        palette.setHub(m_hub.get());
        const int count = int(palette.resultItems().size());
        QVERIFY(palette.onKey(Qt::Key_Up, 0));
        QCOMPARE(palette.selected(), count - 1);
        // The index jumped from 0 to the last item, yet the move counts as backward: the flag
        // follows the key and not the change in index.
        QVERIFY(!palette.movedForward());
        QVERIFY(palette.onKey(Qt::Key_Tab, 0));
        QCOMPARE(palette.selected(), 0);
        QVERIFY(palette.onKey(Qt::Key_Tab, Qt::ShiftModifier));
        QCOMPARE(palette.selected(), count - 1);
        QSignalSpy closing(&palette, &CommandPaletteState::closeRequested);
        palette.onQueryChanged(QStringLiteral("zzzz"));
        QVERIFY(palette.onKey(Qt::Key_Down, 0));
        QCOMPARE(palette.selected(), 0);
        QSignalSpy chosen(&palette, &CommandPaletteState::chosen);
        // Index 0 is selected but the list is empty, so submitting has to check the range and emit
        // nothing.
        palette.submitItem(palette.selected());
        QVERIFY(chosen.isEmpty());
        QVERIFY(palette.onKey(Qt::Key_Escape, 0)); // clears the query
        QVERIFY(closing.isEmpty());
        // No text field is bound to the palette here, so the test reports the cleared query
        // itself; the second Escape then finds it empty.
        palette.onQueryChanged(QString());
        QVERIFY(palette.onKey(Qt::Key_Escape, 0)); // then closes
        QCOMPARE(closing.size(), 1);
    }

    // Revealing an entry with a page returns the pane to its cards first,
    // then jumps to the section and opens the page inside the pane; the
    // highlight goes 1.5 s after the jump.
    void revealEntry()
    {
        auto state = openWindow();
        // Depth 2 means that a page lies over the cards, which sit at depth 1. The view is absent,
        // so the test reports both depths.
        state->setPaneDepth(2);
        QSignalSpy popped(state.get(), &DesktopSettingsScreenState::popPaneRequested);
        QSignalSpy jumped(state.get(), &DesktopSettingsScreenState::jumpRequested);
        QSignalSpy opened(state.get(), &DesktopSettingsScreenState::openPageRequested);
        // The title alone is given; the state finds the section and the page of the entry from it.
        state->revealEntry(QVariantMap { { "title", QStringLiteral("Горячие клавиши") } });
        QCOMPARE(popped.size(), 1);
        // Nothing may open while the old page is still there: the new one waits for depth 1 and
        // then for 280 ms on the clock.
        QVERIFY(opened.isEmpty());
        state->setPaneDepth(1);
        m_fixture->clock().advance(280ms);
        VORN_TRY_COMPARE(opened.size(), 1);
        QCOMPARE(opened[0][0].toString(), SettingsPages::hotkeys);
        QCOMPARE(jumped.size(), 1);
        QCOMPARE(state->currentSection(), int(DesktopSection::startup));
        QCOMPARE(state->highlightedSection(), int(DesktopSection::startup));
        // These 520 ms cover the jump itself. Until it ends, reported scroll positions must not
        // change the current section.
        m_fixture->clock().advance(520ms);
        QVERIFY(!state->jumping());
        m_fixture->clock().advance(1400ms);
        // Checked on both sides of the limit: the highlight is still set after 1400 ms and gone
        // after another 100.
        QCOMPARE(state->highlightedSection(), int(DesktopSection::startup));
        m_fixture->clock().advance(100ms);
        QCOMPARE(state->highlightedSection(), -1);

        // The support row without a link opens the support bot outside.
        state->activateRow(DesktopSettingsKeys::support);
        QCOMPARE(m_opened, QList<QUrl> { QUrl(SettingsLinks::ofBuild().supportBot) });

        // Tracking the scroll: the last card near the top wins, the bottom
        // of the scroll marks help; nothing moves while jumping.
        state->trackVisibleSection(300, 2000, { -200.0, 100.0, 420.0, 900.0, 1400.0 });
        // The tops are relative to the visible area. The card at 100 is near enough to count and
        // the one at 420 is not, so index 1 wins over the card at -200.
        QCOMPARE(state->currentSection(), int(DesktopSection::connection));
        state->trackVisibleSection(1997, 2000, { -2000.0, -1500.0, -900.0, -300.0, 200.0 });
        // An offset of 1997 out of 2000 already counts as the bottom, so a scroll that stops
        // slightly short still marks help.
        QCOMPARE(state->currentSection(), int(DesktopSection::help));
        // The target is the offset plus the card's top less a gap of 16, held within the scroll
        // range: 1900 + 300 - 16 is 2184 and is cut to 2000, while 0 + 400 - 16 gives 384.
        QCOMPARE(DesktopSettingsScreenState::jumpTarget(1900, 300, 2000), 2000.0);
        QCOMPARE(DesktopSettingsScreenState::jumpTarget(0, 400, 2000), 384.0);

        // Only one live window: a second one does not take the hub.
        QCOMPARE(m_hub->liveSettings(), state.get());
        // True says that a live window took the request, even with an empty entry, so the caller
        // has no need to open another.
        QVERIFY(m_hub->revealInLiveSettings(QVariant()));
        state.reset();
        // The state clears itself from the hub when it is destroyed; otherwise the hub would keep
        // a pointer to freed memory and the next reveal would use it.
        QVERIFY(!m_hub->liveSettings());
        QVERIFY(!m_hub->revealInLiveSettings(QVariant()));
    }
};

QTEST_MAIN(TestDesktopSettings)
#include "tst_desktopsettings.moc"
