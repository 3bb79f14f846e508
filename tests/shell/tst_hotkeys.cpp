/*
 * Follows a hot key from its text form to the action it runs: parsing and printing, turning native
 * key codes into layout-independent positions, registering through the host's channel, recording a
 * new combination, and the window's own shortcuts. init() gives each test a new ControllerFixture
 * and GlobalHotkeys over one fake host, which plays the system side: it answers a registration
 * with the refused actions and keeps the calls for sets() to read back. Start-up retries wait on
 * the fixture's fake clock, so a test starts the task and then advances the time itself.
 */
#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "peers/shellfakes.h"

#include "store/settingsstore.h"
#include "platform/keypositions.h"
#include "platform/platformflags.h"
#include "desktop/desktopshellstate.h"
#include "desktop/hotkeys.h"
#include "desktop/windowcontroller.h"

#include <QDir>
#include <QKeyEvent>
#include <QTest>

using namespace vorn;
using namespace vorn::test;

namespace {

const QString kChannel = QStringLiteral("vorn_vpn_channel");
// The answer to this call lists the names of the refused actions. An empty list and a null
// QVariant both mean that everything was accepted.
const QString kSet = QStringLiteral("setGlobalHotkeys");

// Four bools in a row are easy to swap: the order is ctrl, alt, shift, meta, so mods(false, false,
// true, true) is ⇧⌘.
KeyPositions::Modifiers mods(bool ctrl, bool alt, bool shift, bool meta)
{
    return { ctrl, alt, shift, meta };
}

} // namespace

class TestHotkeys : public QObject {
    Q_OBJECT

    std::unique_ptr<ControllerFixture> m_fixture;
    // Built on the fixture's host, so it must be destroyed before m_fixture.
    std::unique_ptr<GlobalHotkeys> m_hotkeys;

    SettingsStore& settings() { return m_fixture->controller().settings(); }
    // Holds the registrations since init(), oldest first: size() counts the attempts and last() is
    // the newest one.
    QList<FakeHost::Call> sets() { return m_fixture->host().callsTo(kChannel, kSet); }

private Q_SLOTS:
    void init()
    {
        PlatformFlags::setAndroid(false);
        m_fixture = std::make_unique<ControllerFixture>();
        m_fixture->make();
        m_hotkeys = std::make_unique<GlobalHotkeys>(&m_fixture->host());
        // By default nothing is refused; tests that need a refusal or a failure replace this
        // answer.
        m_fixture->host().setAnswer(kChannel, kSet, QVariant());
    }
    void cleanup()
    {
        // Hot keys go first because they were given a pointer to the host that the fixture owns.
        m_hotkeys.reset();
        m_fixture.reset();
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("canonical"); // empty: does not parse
        QTest::addColumn<QString>("display");
        QTest::newRow("ctrl alt V") << "ctrl+alt+keyV"
                                    << "ctrl+alt+keyV"
                                    << "⌃⌥V";
        // A letter needs a modifier, whereas an F key may stand alone, as the next row shows.
        QTest::newRow("no modifier") << "keyV"
                                     << ""
                                     << "";
        QTest::newRow("F key alone") << "f5"
                                     << "f5"
                                     << "F5";
        // Key names are case-sensitive: "f5" parses and "F5" does not, although "F5" is what
        // displayText() prints.
        QTest::newRow("capital F") << "F5"
                                   << ""
                                   << "";
        QTest::newRow("f13 outside the table") << "ctrl+f13"
                                               << ""
                                               << "";
        // An unknown word before the key is dropped and doesn't fail the parse: "foo+shift+keyA"
        // becomes "shift+keyA".
        QTest::newRow("extra word") << "foo+shift+keyA"
                                    << "shift+keyA"
                                    << "⇧A";
        // Output order doesn't depend on input order: "meta+shift+f5" is written back as
        // "shift+meta+f5", so equal combinations have equal texts.
        QTest::newRow("order fixed") << "meta+shift+f5"
                                     << "shift+meta+f5"
                                     << "⇧⌘F5";
        QTest::newRow("named key") << "alt+space"
                                   << "alt+space"
                                   << "⌥Пробел";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, canonical);
        QFETCH(QString, display);
        const auto hotkey = Hotkey::parse(text);
        // An empty canonical column expects no value. For "keyV" both sides are false and the text
        // checks below are skipped.
        QCOMPARE(hotkey.has_value(), !canonical.isEmpty());
        if (hotkey) {
            QCOMPARE(hotkey->toText(), canonical);
            QCOMPARE(hotkey->displayText(), display);
        }
    }

    // The same physical key gives the same name whatever the layout types.
    void physicalKeys_data()
    {
        // The code table is part of the input, since the same number can name different keys in
        // the two codings. An empty name means that the key can't be the main key of a
        // combination.
        QTest::addColumn<int>("codes");
        QTest::addColumn<quint32>("native");
        QTest::addColumn<QString>("name");
        const int xkb = int(KeyPositions::NativeCodes::xkb);
        const int mac = int(KeyPositions::NativeCodes::macos);
        QTest::newRow("linux A") << xkb << quint32(38) << "keyA";
        QTest::newRow("linux Z (Y on a German layout)") << xkb << quint32(52) << "keyZ";
        QTest::newRow("linux 0") << xkb << quint32(19) << "digit0";
        QTest::newRow("linux F12") << xkb << quint32(96) << "f12";
        QTest::newRow("linux arrow up") << xkb << quint32(111) << "arrowUp";
        QTest::newRow("linux backquote") << xkb << quint32(49) << "backquote";
        QTest::newRow("linux shift alone") << xkb << quint32(50) << "";
        // Code 0 is a real key in the macOS coding, so zero can't be taken to mean "no key" there.
        QTest::newRow("mac A") << mac << quint32(0x00) << "keyA";
        QTest::newRow("mac V") << mac << quint32(0x09) << "keyV";
        QTest::newRow("mac 5") << mac << quint32(0x17) << "digit5";
        QTest::newRow("mac F7") << mac << quint32(0x62) << "f7";
        QTest::newRow("mac forward delete") << mac << quint32(0x75) << "delete";
        QTest::newRow("mac command alone") << mac << quint32(0x37) << "";
    }
    void physicalKeys()
    {
        QFETCH(int, codes);
        QFETCH(quint32, native);
        QFETCH(QString, name);
        const auto usage = KeyPositions::usageFromNative(native, KeyPositions::NativeCodes(codes));
        // Two steps, native code to usage and usage to name. If either finds nothing the name is
        // empty, so a lone modifier passes whichever step rejects it.
        const auto keyName = usage ? hotkeyKeyName(*usage) : std::nullopt;
        QCOMPARE(keyName.value_or(QString()), name);
    }

    void keyEventUsesTheScanCodeNotTheLetter()
    {
        // A Cyrillic layout types "ф" on the A key.
        QKeyEvent event(QEvent::KeyPress, 0x0424, Qt::ControlModifier, 38, 0, 0, QStringLiteral("ф"));
        // Scan code 38 decides, giving usage 0x04, the A position; the event's Qt key, a Cyrillic
        // letter, plays no part.
        QCOMPARE(KeyPositions::usageOf(event), std::optional<int>(0x04));
        QKeyEvent noCode(QEvent::KeyPress, Qt::Key_F7, Qt::NoModifier);
        // This event carries no native code, so the position comes from the Qt key instead: F7
        // gives 0x40.
        QCOMPARE(KeyPositions::usageOf(noCode), std::optional<int>(0x40));
    }

    // ⌘ is Qt's Control modifier on every platform (Ctrl on Linux, where
    // window managers keep Super combinations); Super stands for ⌃.
    void commandIsQtsControl_data()
    {
        QTest::addColumn<int>("qt");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<bool>("alt");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("meta");
        QTest::newRow("command") << int(Qt::ControlModifier) << false << false << false << true;
        QTest::newRow("control") << int(Qt::MetaModifier) << true << false << false << false;
        QTest::newRow("shift command") << int(Qt::ShiftModifier | Qt::ControlModifier) << false << false << true
                                       << true;
        QTest::newRow("option") << int(Qt::AltModifier) << false << true << false << false;
    }
    void commandIsQtsControl()
    {
        QFETCH(int, qt);
        QFETCH(bool, ctrl);
        QFETCH(bool, alt);
        QFETCH(bool, shift);
        QFETCH(bool, meta);
        // The modifiers are translated one by one: Qt's Shift and Control together give shift and
        // meta, with ctrl and alt left false.
        QCOMPARE(KeyPositions::modifiersOf(Qt::KeyboardModifiers(qt)), mods(ctrl, alt, shift, meta));
    }

    void registerSendsTheValidBindingsInActionOrder()
    {
        // "toggleWindow" is a known action and comes back as refused; "nothing" is not one and is
        // dropped, so the result has one entry.
        m_fixture->host().setAnswer(kChannel, kSet, QVariantList { "toggleWindow", "nothing" });
        // Three bindings go in and two are sent: "keyB" has no modifier and doesn't parse.
        // toggleConnection is sent first although toggleWindow is written first here.
        const TextMap map { { "toggleWindow", "shift+meta+keyW" }, { "toggleConnection", "ctrl+alt+keyV" },
            { "bestPingServer", "keyB" } };
        const auto refused = QCoro::waitFor(m_hotkeys->registerMap(map));
        QCOMPARE(refused, QList<HotkeyAction> { HotkeyAction::toggleWindow });
        const QVariantList sent = sets().last().arguments.toList();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].toMap(),
            (QVariantMap { { "action", "toggleConnection" }, { "key", "keyV" }, { "ctrl", true }, { "alt", true },
                { "shift", false }, { "meta", false } }));
        QCOMPARE(sent[1].toMap().value("action").toString(), QStringLiteral("toggleWindow"));
        // The lookup follows the bindings that were asked for: ⇧⌘W counts as registered even
        // though the host has just refused it. Modifiers must match exactly, so ⌘W does not.
        QVERIFY(m_hotkeys->isRegisteredKey(0x1A, mods(false, false, true, true)));
        QVERIFY(!m_hotkeys->isRegisteredKey(0x1A, mods(false, false, false, true)));
    }

    void channelFailureIsNothingRefused()
    {
        // The exception stays inside registerMap(), which journals its code and message and
        // returns an empty list. The caller can't tell this from full success; the journal line is
        // the one sign.
        m_fixture->host().setAnswer(kChannel, kSet,
            [](const QVariant&) -> QVariant { throw PlatformException(QStringLiteral("busy"), QStringLiteral("no")); });
        const auto refused = QCoro::waitFor(m_hotkeys->registerMap({ { "toggleWindow", "f5" } }));
        QVERIFY(refused.isEmpty());
        QCOMPARE(
            m_fixture->journal(QStringLiteral("Hotkeys")), QStringList { QStringLiteral("register failed: busy: no") });
        // The map is remembered despite the failure.
        QCOMPARE(m_hotkeys->remembered().value("toggleWindow"), QStringLiteral("f5"));
    }

    void pressedHotkeyRunsItsAction()
    {
        QCoro::waitFor(m_hotkeys->registerMap({}));
        QList<HotkeyAction> ran;
        m_hotkeys->setActionHandler([&](HotkeyAction action) -> QCoro::Task<> {
            ran << action;
            co_return;
        });
        QCoro::waitFor(m_fixture->host().callApplication(
            kChannel, QStringLiteral("onHotkeyPressed"), QVariantMap { { "action", "bestPingServer" } }));
        // An action name that isn't known is ignored, so two calls from the host lead to one run
        // of the handler.
        QCoro::waitFor(m_fixture->host().callApplication(
            kChannel, QStringLiteral("onHotkeyPressed"), QVariantMap { { "action", "other" } }));
        QCOMPARE(ran, QList<HotkeyAction> { HotkeyAction::bestPingServer });
    }

    void startUpRetriesThenOneToast()
    {
        settings().setHotkeys({ { "toggleConnection", "ctrl+alt+keyV" } });
        // The host refuses on every attempt, which drives the retries to their end.
        m_fixture->host().setAnswer(kChannel, kSet, QVariantList { "toggleConnection" });
        WindowController window(&m_fixture->clock(), &m_fixture->host());
        DesktopShellState state(
            m_fixture->controller(), window, *m_hotkeys, LoginAgent(QDir::tempPath()), &m_fixture->clock());
        QStringList toasts;
        state.setToastFunction([&](const QString& text) { toasts << text; });
        state.initState();
        // Keep the task and don't wait for it: it sleeps on the fake clock, which moves when this
        // test advances it, so waiting here would never end.
        auto task = state.registerHotkeys();
        QCOMPARE(sets().size(), 1);
        // The first attempt is immediate and the second comes at 2000 ms: at 1999 ms there is
        // still one call, and one millisecond later there are two.
        m_fixture->clock().advance(1999ms);
        QCOMPARE(sets().size(), 1);
        m_fixture->clock().advance(1ms);
        QCOMPARE(sets().size(), 2);
        // Ten more seconds cover the remaining attempts. The count stops at four, the task ends,
        // and the user gets one toast for the whole series, not one for each refusal.
        m_fixture->clock().advance(10s);
        QCOMPARE(sets().size(), 4);
        QVERIFY(task.isReady());
        QCOMPARE(toasts, QStringList { QStringLiteral("Сочетание ⌃⌥V уже занято другим приложением") });
    }

    // A backup import brings other hot keys: they are registered at once.
    void importedHotkeysRegisterAtOnce()
    {
        settings().setHotkeys({ { "toggleConnection", "f6" } });
        // Nothing is refused, so start-up makes a single call and a second one can't be a retry.
        m_fixture->host().setAnswer(kChannel, kSet, QVariantList {});
        WindowController window(&m_fixture->clock(), &m_fixture->host());
        DesktopShellState state(
            m_fixture->controller(), window, *m_hotkeys, LoginAgent(QDir::tempPath()), &m_fixture->clock());
        state.initState();
        QCoro::waitFor(state.registerHotkeys());
        QCOMPARE(sets().size(), 1);
        settings().setHotkeys({ { "toggleWindow", "f7" } });
        QCoro::waitFor(m_fixture->controller().reloadAfterImport());
        // Retried because the registration is not part of the awaited reload and may come slightly
        // later.
        VORN_TRY_COMPARE(sets().size(), 2);
        QCOMPARE(m_hotkeys->remembered(), (TextMap { { "toggleWindow", "f7" } }));
    }

    void retriesStopWhenAccepted()
    {
        settings().setHotkeys({ { "toggleConnection", "f6" } });
        int calls = 0;
        m_fixture->host().setAnswer(kChannel, kSet, [&](const QVariant&) -> QVariant {
            // The first call is refused and the second accepted: ++calls gives 1, then 2, and 2 <
            // 2 is false.
            return ++calls < 2 ? QVariantList { "toggleConnection" } : QVariant();
        });
        WindowController window(&m_fixture->clock(), &m_fixture->host());
        DesktopShellState state(
            m_fixture->controller(), window, *m_hotkeys, LoginAgent(QDir::tempPath()), &m_fixture->clock());
        QStringList toasts;
        state.setToastFunction([&](const QString& text) { toasts << text; });
        state.initState();
        auto task = state.registerHotkeys();
        m_fixture->clock().advance(10s);
        // After ten seconds the count is still two: acceptance ended the series, and the earlier
        // refusal was not reported.
        QCOMPARE(calls, 2);
        QVERIFY(toasts.isEmpty());
    }

    void recorder()
    {
        settings().setHotkeys({ { "toggleConnection", "shift+keyA" } });
        HotkeyRecorder recorder(settings(), *m_hotkeys);
        // Recording sends an empty list of bindings to the host, so that a combination already in
        // use reaches the recorder and doesn't run its action.
        recorder.startRecording(HotkeyAction::toggleWindow);
        QVERIFY(m_hotkeys->recordingActive());
        QVERIFY(sets().last().arguments.toList().isEmpty()); // bindings removed while recording

        // A modifier alone changes nothing.
        QVERIFY(recorder.onKey(std::nullopt, Qt::Key_Control, mods(false, false, false, true), true, false));
        QCOMPARE(recorder.recording(), std::optional(HotkeyAction::toggleWindow));
        QVERIFY(!recorder.showInvalidHint());
        // A alone: the red hint, recording goes on.
        QVERIFY(recorder.onKey(0x04, Qt::Key_A, mods(false, false, false, false), true, false));
        QVERIFY(recorder.showInvalidHint());
        // ⇧A moves the combination away from toggleConnection.
        QVERIFY(recorder.onKey(0x04, Qt::Key_A, mods(false, false, true, false), true, false));
        QVERIFY(!recorder.recording());
        QVERIFY(!m_hotkeys->recordingActive());
        // One combination belongs to one action: giving ⇧A to toggleWindow removes the
        // toggleConnection entry. The same map is then registered again, which remembered() shows.
        QCOMPARE(settings().hotkeys(), (TextMap { { "toggleWindow", "shift+keyA" } }));
        QCOMPARE(m_hotkeys->remembered(), settings().hotkeys());
    }

    void recorderEscapeBackspaceAndFKey()
    {
        settings().setHotkeys({ { "toggleWindow", "ctrl+keyW" } });
        HotkeyRecorder recorder(settings(), *m_hotkeys);
        recorder.startRecording(HotkeyAction::toggleWindow);
        // Escape is consumed and ends the recording with the old binding kept; that is why the F7
        // press below is no longer taken.
        QVERIFY(recorder.onKey(0x29, Qt::Key_Escape, {}, true, false));
        QCOMPARE(settings().hotkeys().value("toggleWindow"), QStringLiteral("ctrl+keyW"));
        QVERIFY(!recorder.onKey(0x40, Qt::Key_F7, {}, true, false)); // not recording: not consumed

        recorder.startRecording(HotkeyAction::bestPingServer);
        QVERIFY(recorder.onKey(0x40, Qt::Key_F7, {}, false, false)); // key-up consumed without effect
        QVERIFY(recorder.recording());
        QVERIFY(recorder.onKey(0x40, Qt::Key_F7, {}, true, false));
        QCOMPARE(settings().hotkeys().value("bestPingServer"), QStringLiteral("f7"));

        recorder.startRecording(HotkeyAction::toggleWindow);
        // Backspace ends up as "no binding": the action's entry leaves the stored map and is not
        // kept with an empty text.
        QVERIFY(recorder.onKey(0x2A, Qt::Key_Backspace, {}, true, false));
        QVERIFY(!settings().hotkeys().contains("toggleWindow"));
    }

    void refusedEditShowsTheMessageBar()
    {
        // The refused name must be that of the action being edited below for the message to
        // appear.
        m_fixture->host().setAnswer(kChannel, kSet, QVariantList { "toggleTunMode" });
        HotkeyRecorder recorder(settings(), *m_hotkeys);
        QStringList messages;
        connect(&recorder, &HotkeyRecorder::refusedMessage, this, [&](const QString& text) { messages << text; });
        // The message names the combination as displayed, ⌥T for "alt+keyT". The refusal doesn't
        // undo the edit: the setting keeps the new value.
        QCoro::waitFor(recorder.setHotkey(HotkeyAction::toggleTunMode, Hotkey::parse(QStringLiteral("alt+keyT"))));
        QCOMPARE(messages, QStringList { QStringLiteral("⌥T занято другим приложением, выберите другое сочетание") });
        QCOMPARE(settings().hotkeys().value("toggleTunMode"), QStringLiteral("alt+keyT")); // kept
    }

    void shortcutKeys()
    {
        WindowController window(&m_fixture->clock(), &m_fixture->host());
        DesktopShellState state(
            m_fixture->controller(), window, *m_hotkeys, LoginAgent(QDir::tempPath()), &m_fixture->clock());
        bool palette = false;
        int pastes = 0;
        // The three palette seams share one flag in place of a real palette, so the first ⌘K opens
        // it and the next one finds it open and closes it.
        state.seams().commandPaletteOpen = [&] { return palette; };
        state.seams().openCommandPalette = [&] { palette = true; };
        state.seams().closeCommandPalette = [&] { palette = false; };
        state.seams().pasteFromClipboard = [&]() -> QCoro::Task<> {
            ++pastes;
            co_return;
        };
        state.initState();
        const auto cmd = mods(false, false, false, true);
        // The three flags after the modifiers are key down, auto-repeat and focus in a text field.
        // The return value tells whether the key was consumed.
        QVERIFY(state.handleShortcutKey(0x0E, cmd, true, false, false));
        QVERIFY(palette);
        // Were repeats accepted, holding ⌘K would open and close the palette over and over.
        QVERIFY(!state.handleShortcutKey(0x0E, cmd, true, true, false)); // a repeat
        QVERIFY(state.handleShortcutKey(0x0E, cmd, true, false, false));
        QVERIFY(!palette);
        QVERIFY(!state.handleShortcutKey(0x0E, mods(false, false, true, true), true, false, false)); // ⌘⇧K
        QVERIFY(!palette);
        QVERIFY(!state.handleShortcutKey(0x19, cmd, true, false, true)); // a text field pastes itself
        QVERIFY(state.handleShortcutKey(0x19, cmd, true, false, false));
        QCOMPARE(pastes, 1);
        QVERIFY(!state.handleShortcutKey(0x09, cmd, true, false, false)); // ⌘F without settings shown
        // A registered global hot key takes the key.
        QCoro::waitFor(m_hotkeys->registerMap({ { "toggleWindow", "meta+keyK" } }));
        // The same ⌘K that worked above is now left alone, so one press can't act both here and as
        // a global hot key.
        QVERIFY(!state.handleShortcutKey(0x0E, cmd, true, false, false));
        m_hotkeys->setRecordingActive(true);
        // ⌘V is not a registered hot key and was accepted before; it is the active recording that
        // turns it away.
        QVERIFY(!state.handleShortcutKey(0x19, cmd, true, false, false));
    }
};

// No window is shown here, and key events are built by hand, so a core application is enough.
QTEST_GUILESS_MAIN(TestHotkeys)
#include "tst_hotkeys.moc"
