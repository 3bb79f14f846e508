// The journal pages and the festive snow in the running application's root
// window, offscreen: on the desktop through the settings window's pane, on
// the phone through the settings tab; every journal page opens, the counts
// reload on the way back, and a festive palette lays snow over everything.
#include "peers/appwindow.h"
#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "peers/qmlshots.h"

#include "core/appcontroller.h"
#include "look/particlefield.h"
#include "platform/platformflags.h"
#include "settings/desktopsettingshub.h"
#include "settings/desktopsettingsscreenstate.h"
#include "settings/journalscreens.h"
#include "shell/navigation.h"
#include "store/applog.h"
#include "store/settingsstore.h"

#include <QQuickWindow>
#include <QTest>

#include <functional>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

namespace {

// Used both as the fake host's answer and as the expected page text, so walkJournal() checks that
// the records reach the page unchanged, line break included.
const QString kExits = QStringLiteral(
    "2026-12-20 09:14:02.118 E/Exit: low memory, pss 412 MB\n2026-12-21 18:40:51.004 I/Exit: user swiped away");

} // namespace

// Drives the whole application window, where the pages are reached as a user reaches them. The
// private helpers hold the walks shared by desktop and phone; each takes the way back as a
// function, because the two platforms leave a page differently.
class TestAppWindowPages : public QObject {
    Q_OBJECT

    std::unique_ptr<ControllerFixture> m_fixture;
    // Declared after the fixture and so destroyed before it: the window shows the fixture's
    // controller and must not outlive it.
    AppWindow m_app;

    // Looked up through the fixture at each call instead of being kept, because some tests call
    // make() a second time.
    AppController& controller() { return m_fixture->controller(); }
    QQuickItem* item(const QString& name) { return m_app.item(name); }
    void tap(const QString& name) { m_app.tap(name); }
    bool openWindow(QSize size) { return m_app.open(controller(), &m_fixture->clock(), m_fixture->host(), size); }
    void shot(const QString& screen, const QString& state) { m_app.shot(QStringLiteral("settings"), screen, state); }
    // The number of problems the open journal page shows for the application's own source. It is
    // -1 while the page, its state or the count is not there yet, so "not loaded" cannot be
    // mistaken for zero.
    int appProblems()
    {
        QQuickItem* page = item(QStringLiteral("appJournalScreen"));
        auto* journal = page ? page->property("state").value<AppJournalState*>() : nullptr;
        return journal ? journal->count(JournalSource::app).value_or(-1) : -1;
    }
    // From the journal page: each source, then the system's exit records;
    // the counts reload when the journal page is on top again.
    void walkJournal(const std::function<void()>& back)
    {
        VORN_TRY_VERIFY(item(QStringLiteral("appJournalScreen")));
        // init() logged a warning, so the count must reach at least one. Waiting for it first
        // matters: a starting value of -1 would spoil the comparison with before + 1.
        VORN_TRY_VERIFY(appProblems() >= 1);
        const int before = appProblems();
        VORN_TRY_VERIFY(item(QStringLiteral("processExitsTile")));
        tap(QStringLiteral("sourceTile0"));
        VORN_TRY_VERIFY(item(QStringLiteral("sourceJournalScreen")));
        // The error is logged while another page covers the journal. The higher count on return, 2
        // after 1 for example, can only come from the reload on the way back.
        AppLog::error(QStringLiteral("VPN"), QStringLiteral("tunnel lost"));
        back();
        VORN_TRY_VERIFY(item(QStringLiteral("appJournalScreen")));
        VORN_TRY_COMPARE(appProblems(), before + 1);
        tap(QStringLiteral("sourceTile1"));
        VORN_TRY_VERIFY(item(QStringLiteral("sourceJournalScreen")));
        // The next tap follows directly, so the function passed in has to finish the step back
        // itself: the desktop's waits for the depth, the phone's lets the animation settle.
        back();
        tap(QStringLiteral("processExitsTile"));
        VORN_TRY_VERIFY(item(QStringLiteral("processExitsScreen")));
        QCOMPARE(item(QStringLiteral("processExitsScreen"))->property("text").toString(), kExits);
        back();
        VORN_TRY_VERIFY(item(QStringLiteral("appJournalScreen")));
    }

    // Opens the desktop settings window and reveals an entry of its search.
    void revealInSettingsWindow(const QString& title)
    {
        // Both arguments are empty variants, so no particular page is asked for; the entry is
        // revealed later through the window's state.
        QMetaObject::invokeMethod(item(QStringLiteral("desktopShell")), "openSettingsPage", Q_ARG(QVariant, QVariant()),
            Q_ARG(QVariant, QVariant()));
        VORN_TRY_VERIFY(item(QStringLiteral("desktopSettingsScreen")));
        auto* state
            = item(QStringLiteral("desktopSettingsScreen"))->property("state").value<DesktopSettingsScreenState*>();
        // The opening animation has to end before an entry is revealed, so that the two movements
        // do not overlap.
        settleAnimations(m_app.window(), 300);
        state->revealEntry(QVariantMap { { "title", title } });
    }

    // "Пинг серверов" scrolled: the title band collapses to its top row, the
    // back button with the smaller title beside it and the list under the band.
    void collapsedPingPage(const std::function<void()>& back)
    {
        tap(QStringLiteral("pingTile"));
        VORN_TRY_VERIFY(item(QStringLiteral("pingSettingsScreen")));
        settleAnimations(m_app.window(), 500);
        QQuickItem* ping = item(QStringLiteral("pingSettingsScreen"));
        auto* scroll = ping->property("flickable").value<QQuickItem*>();
        QVERIFY(scroll);
        // The farthest the list can scroll. The page must be long enough to collapse its title, or
        // the checks below would have nothing to show.
        const double room = scroll->property("contentHeight").toDouble() - scroll->height();
        QVERIFY2(room >= 88, qPrintable(QString::number(room)));
        // Held to the end of the list: with 150 of room it scrolls 150, with 500 it scrolls 240.
        scroll->setProperty("contentY", std::min(room, 240.0));
        VORN_TRY_COMPARE(ping->property("collapse").toDouble(), 1.0);
        shot(QStringLiteral("phone-ping"), QStringLiteral("collapsed"));
        QQuickItem* pageBack = findItem(ping, QStringLiteral("settingsBack"));
        QQuickItem* pageTitle = findItem(ping, QStringLiteral("settingsPageTitle"));
        QVERIFY(pageBack && pageBack->isVisible() && pageTitle);
        QCOMPARE(pageTitle->property("font").value<QFont>().pixelSize(), 22);
        QVERIFY(!pageTitle->property("truncated").toBool());
        // Button and title may have different parents, so both rectangles are taken to scene
        // coordinates before they are compared.
        const QRectF backRect = pageBack->mapRectToScene(QRectF(QPointF(), pageBack->size()));
        const QRectF titleRect = pageTitle->mapRectToScene(QRectF(QPointF(), pageTitle->size()));
        QVERIFY(backRect.right() <= titleRect.left());
        // Centres less than 2 apart count as one row, which leaves room for rounding between a
        // button and a line of text of different heights.
        QVERIFY(std::abs(backRect.center().y() - titleRect.center().y()) < 2);
        back();
        // Waits until the page is gone, because the callers tap a tile of the page underneath
        // next.
        VORN_TRY_VERIFY(!item(QStringLiteral("pingSettingsScreen")));
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ControllerFixture>();
        m_fixture->make();
        controller().setVersion(QStringLiteral("3.4.0"));
        m_fixture->host().setAnswer(QStringLiteral("vorn/vpn"), QStringLiteral("processExits"), QVariant(kExits));
        // The log is reached through a static function and is shared by the tests. It is cleared
        // first, so entries of an earlier test do not add to the count, and then gets the one
        // warning that walkJournal() relies on.
        AppLog::current()->clear();
        AppLog::warning(QStringLiteral("VPN"), QStringLiteral("health check failed, retrying"));
    }
    void cleanup()
    {
        // The window is closed before the controller it displays is destroyed.
        m_app.close();
        m_fixture.reset();
        PlatformFlags::setAndroid(false);
        // The temporary engine lives until the end of the full expression, so it still exists
        // while the theme mode is set.
        Theme::of(*std::make_unique<QQmlEngine>())->setThemeMode(ThemeMode::light);
    }

    // The settings window's "Журнал приложения" and, in advanced mode with
    // debugging on, "Все настройки" → "Дополнительно" → "Журнал ядра".
    void desktopJournalPages()
    {
        PlatformFlags::setAndroid(false);
        // Changing the mode is a coroutine and is waited for, so advanced mode is on before the
        // window is built. Together with debugging it makes the core journal reachable below.
        QCoro::waitFor(controller().setAdvancedMode(true));
        controller().settings().setDebugMode(true);
        QmlMessages messages;
        QVERIFY(openWindow(QSize(1280, 800)));
        QMetaObject::invokeMethod(item(QStringLiteral("desktopShell")), "openSettingsPage", Q_ARG(QVariant, QVariant()),
            Q_ARG(QVariant, QVariant()));
        VORN_TRY_VERIFY(item(QStringLiteral("desktopSettingsScreen")));
        auto* state
            = item(QStringLiteral("desktopSettingsScreen"))->property("state").value<DesktopSettingsScreenState*>();
        QVERIFY(state);
        auto* pane = item(QStringLiteral("settingsPaneStack"));
        // Notes the depth before asking the shell to go back and waits for one less, for example
        // from 3 to 2. Without the wait the next tap could hit the page that is leaving.
        const auto back = [&] {
            const int depth = pane->property("depth").toInt();
            QMetaObject::invokeMethod(item(QStringLiteral("desktopShell")), "goBack");
            VORN_TRY_COMPARE(pane->property("depth").toInt(), depth - 1);
        };
        settleAnimations(m_app.window(), 300);
        state->revealEntry(QVariantMap { { "title", QStringLiteral("Журнал приложения") } });
        // The cards are the first page of the stack, so a revealed page makes the depth 2.
        VORN_TRY_COMPARE(pane->property("depth").toInt(), 2);
        walkJournal(back);
        // The page inside the pane paints the pane's surface, and its back
        // button stands in line with the window's.
        QQuickItem* journalPage = item(QStringLiteral("appJournalScreen"));
        QCOMPARE(journalPage->property("surfaceColor").value<QColor>(),
            item(QStringLiteral("desktopSettingsScreen"))->property("paneColor").value<QColor>());
        // Takes the button's top edge in the scene, since the two buttons belong to different
        // parents: one to the page, one to the window.
        const auto sceneY = [&](const QString& name) {
            QQuickItem* button = item(name);
            return button ? button->mapToScene(QPointF(0, 0)).y() : -1;
        };
        // The page slides in, so positions are only compared after it has come to rest.
        settleAnimations(m_app.window(), 400);
        QCOMPARE(sceneY(QStringLiteral("settingsBack")), sceneY(QStringLiteral("settingsWindowBack")));
        shot(QStringLiteral("desktopsettings-journal"), QStringLiteral("light"));
        // Reads a pixel from the rendered window, because a correct property does not prove that
        // the surface is painted in that colour.
        const QImage picture = m_app.window()->grabWindow();
        // A point in the middle of the page's width, 40 above its lower edge. Scene coordinates
        // serve as pixel coordinates, which are equal at a device pixel ratio of 1.
        const QPointF inPage = journalPage->mapToScene(QPointF(journalPage->width() / 2, journalPage->height() - 40));
        QCOMPARE(QColor(picture.pixel(inPage.toPoint())),
            item(QStringLiteral("desktopSettingsScreen"))->property("paneColor").value<QColor>());
        // Back to the cards, so that the next reveal starts from depth 1 and again gives 2.
        back();

        state->revealEntry(QVariantMap { { "title", QStringLiteral("Все настройки") } });
        VORN_TRY_COMPARE(pane->property("depth").toInt(), 2);
        tap(QStringLiteral("advancedTile"));
        VORN_TRY_VERIFY(item(QStringLiteral("advancedSettingsScreen")));
        collapsedPingPage(back);
        // A failure inside the helper does not stop this test by itself. Going on from an unknown
        // page would only add misleading failures.
        if (QTest::currentTestFailed())
            return;
        tap(QStringLiteral("coreJournalTile"));
        VORN_TRY_VERIFY(item(QStringLiteral("coreJournalScreen")));
        VORN_TRY_COMPARE(
            item(QStringLiteral("coreJournalScreen"))->property("state").value<CoreJournalState*>()->text(),
            QStringLiteral("Журнал пуст")); // no core has run
        VORN_TRY_VERIFY(item(QStringLiteral("coreJournalEmpty")));
        shot(QStringLiteral("desktopsettings-corejournal"), QStringLiteral("light"));
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }

    // The hot-key page inside the settings window's pane has its title and
    // back button like the other pages there; the back returns to the cards.
    void desktopHotkeysPage()
    {
        PlatformFlags::setAndroid(false);
        QmlMessages messages;
        QVERIFY(openWindow(QSize(1280, 800)));
        revealInSettingsWindow(QStringLiteral("Горячие клавиши"));
        VORN_TRY_VERIFY(item(QStringLiteral("hotkeysScreen")));
        VORN_TRY_VERIFY(item(QStringLiteral("hotkeysTitle")));
        settleAnimations(m_app.window(), 400);
        shot(QStringLiteral("desktopsettings-hotkeys"), QStringLiteral("light"));
        auto* pane = item(QStringLiteral("settingsPaneStack"));
        // Uses the page's own back button and not the shell's goBack(), so the button is tested
        // too. Depth 1 means that the cards are showing again.
        tap(QStringLiteral("hotkeysBack"));
        VORN_TRY_COMPARE(pane->property("depth").toInt(), 1);
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }

    // "Все настройки" → "MTU": the dialog's field is as high as its line,
    // the typed text inside it, above the hint under it.
    void desktopMtuDialog()
    {
        PlatformFlags::setAndroid(false);
        // Waited for before the window opens, as "Все настройки" is looked for right after it.
        QCoro::waitFor(controller().setAdvancedMode(true));
        QmlMessages messages;
        QVERIFY(openWindow(QSize(1280, 800)));
        revealInSettingsWindow(QStringLiteral("Все настройки"));
        VORN_TRY_VERIFY(item(QStringLiteral("mtuTile")));
        tap(QStringLiteral("mtuTile"));
        VORN_TRY_VERIFY(item(QStringLiteral("dialogField")));
        settleAnimations(m_app.window(), 400);
        // Fetched and measured after the dialog has settled, so the height is the final one and
        // not a step of the opening animation.
        QQuickItem* field = item(QStringLiteral("dialogField"));
        QVERIFY(field->height() >= 40);
        shot(QStringLiteral("desktopsettings-mtu"), QStringLiteral("light"));
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }

    // The settings tab's "Журнал приложения" and, in advanced mode with
    // debugging on, "Все настройки" → "Дополнительно" → "Журнал ядра".
    void phoneJournalPages()
    {
        PlatformFlags::setAndroid(true);
        // init() made the fixture while the flag still said desktop. It is made again under the
        // Android flag, and the host's answers are then given to the new one.
        m_fixture->make();
        m_fixture->host().setAnswer(QStringLiteral("vorn/vpn"), QStringLiteral("processExits"), QVariant(kExits));
        // The journal may now hold more than one warning. That does no harm, since walkJournal()
        // compares with the count it finds and not with a fixed number.
        AppLog::warning(QStringLiteral("VPN"), QStringLiteral("health check failed, retrying"));
        m_fixture->host().setAnswer(
            QStringLiteral("vorn/vpn"), QStringLiteral("coreLog"), QVariant(QStringLiteral("core started\n")));
        QCoro::waitFor(controller().setAdvancedMode(true));
        controller().settings().setDebugMode(true);
        QmlMessages messages;
        QVERIFY(openWindow(QSize(412, 915)));
        VORN_TRY_VERIFY(item(QStringLiteral("phoneShell")));
        m_app.shell().mainShell()->selectTab(2);
        VORN_TRY_VERIFY(item(QStringLiteral("settingsTab")));
        settleAnimations(m_app.window(), 600);
        // Goes back by the page's visible button, as the phone has no pane whose depth could be
        // watched, and lets the animation finish. The failed check returns from this function
        // alone.
        const auto back = [&] {
            auto* page = item(QStringLiteral("settingsBack"));
            QVERIFY(page);
            tap(QStringLiteral("settingsBack"));
            settleAnimations(m_app.window(), 500);
        };
        tap(QStringLiteral("journalTile"));
        walkJournal(back);
        shot(QStringLiteral("phone-journal"), QStringLiteral("light"));
        // The large title has its own line under the three actions.
        QVERIFY(!item(QStringLiteral("settingsPageTitle"))->property("truncated").toBool());
        back();
        VORN_TRY_VERIFY(!item(QStringLiteral("appJournalScreen")));

        tap(QStringLiteral("allSettingsTile"));
        VORN_TRY_VERIFY(item(QStringLiteral("allSettingsScreen")));
        tap(QStringLiteral("advancedTile"));
        VORN_TRY_VERIFY(item(QStringLiteral("advancedSettingsScreen")));
        collapsedPingPage(back);
        if (QTest::currentTestFailed())
            return;
        tap(QStringLiteral("coreJournalTile"));
        VORN_TRY_VERIFY(item(QStringLiteral("coreJournalScreen")));
        // The host's answer must appear as it is, with its line break, whereas the desktop test
        // expects the text for an empty journal.
        VORN_TRY_COMPARE(
            item(QStringLiteral("coreJournalScreen"))->property("state").value<CoreJournalState*>()->text(),
            QStringLiteral("core started\n"));
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }

    // On the phone a drag of a tab's list stops the snow at once; it runs
    // again 250 ms after the list comes to rest.
    void phoneListScrollPausesSnow()
    {
        PlatformFlags::setAndroid(true);
        m_fixture->make();
        controller().settings().setPalette(QStringLiteral("new_year"));
        QmlMessages messages;
        QVERIFY(openWindow(QSize(412, 915)));
        m_app.shell().mainShell()->selectTab(2);
        VORN_TRY_VERIFY(item(QStringLiteral("settingsTab")));
        settleAnimations(m_app.window(), 600);
        // The overlay's state is a property of the parent of the particles item, so the search
        // goes one level up.
        auto* overlay
            = item(QStringLiteral("particles"))->parentItem()->property("state").value<ParticleOverlayState*>();
        QVERIFY(overlay);
        VORN_TRY_VERIFY(overlay->running());
        QQuickItem* list = item(QStringLiteral("settingsTabScroll"));
        QVERIFY(list);
        // Starts at seven tenths of the list's height, because the drag goes up: twelve steps of
        // 25 are 300 in all.
        QPoint at = list->mapToScene(QPointF(list->width() / 2, list->height() * 0.7)).toPoint();
        QTest::mousePress(m_app.window(), Qt::LeftButton, {}, at);
        // Many short moves 16 ms apart instead of one jump, so the list sees a drag with the
        // button held.
        for (int i = 0; i < 12; ++i) {
            at.ry() -= 25;
            QTest::mouseMove(m_app.window(), at, 16);
        }
        VORN_TRY_VERIFY(m_app.shell().scrollActivity()->isScrolling());
        // Checked at once and without waiting, since the snow has to stop together with the start
        // of the scroll and not some time later.
        QVERIFY(!overlay->running());
        QTest::mouseRelease(m_app.window(), Qt::LeftButton, {}, at, 16);
        // After the release the list may glide on, so its rest gets a longer limit of 5000 ms.
        VORN_TRY_VERIFY_WITH_TIMEOUT(!list->property("moving").toBool(), 5000);
        // The list is at rest but still counts as scrolling. The 250 ms run on the fixture's
        // clock, which the test moves by hand; the step of 260 ms just passes the limit.
        QVERIFY(m_app.shell().scrollActivity()->isScrolling());
        m_fixture->clock().advance(260ms);
        VORN_TRY_VERIFY(!m_app.shell().scrollActivity()->isScrolling());
        VORN_TRY_VERIFY(overlay->running());
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }

    // A festive palette: the snow lies over the whole window, on the desktop
    // and on the phone; another palette takes it away.
    void festiveSnow_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("dark");
        QTest::newRow("desktop dark") << false << true;
        QTest::newRow("desktop light") << false << false;
        QTest::newRow("phone dark") << true << true;
    }
    void festiveSnow()
    {
        QFETCH(bool, phone);
        QFETCH(bool, dark);
        PlatformFlags::setAndroid(phone);
        m_fixture->make();
        controller().settings().setPalette(QStringLiteral("new_year"));
        controller().settings().setThemeMode(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        // A home with a subscription and a few locations under the snow.
        m_fixture->useRecordingDriver();
        controller().settings().setSubscriptionUrl(QStringLiteral("https://s.vorn-link.net/sub/abc"));
        QList<Location> locations;
        // The names hold flags and Cyrillic as UTF-8 bytes in a plain char array, so they are
        // decoded explicitly.
        for (const char* name : { "🇱🇻 Рига", "🇩🇪 Франкфурт", "🇫🇮 Хельсинки", "🇳🇱 Амстердам" })
            locations << socksLocation(QString::fromUtf8(name));
        controller().setLocations(locations);
        QmlMessages messages;
        QVERIFY(openWindow(phone ? QSize(412, 915) : QSize(1280, 800)));
        // The theme belongs to the engine, so it is set once the window is open and its engine can
        // be asked for.
        Theme::of(m_app.engine())->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        QQuickItem* particles = item(QStringLiteral("particles"));
        QVERIFY(particles);
        // Over the whole window, whatever scale the layout is drawn at.
        QCOMPARE(
            particles->mapRectToScene(QRectF(QPointF(), particles->size())).size().toSize(), m_app.window()->size());
        settleAnimations(m_app.window(), 300);
        const QString name = phone ? QStringLiteral("festive-snow-phone") : QStringLiteral("festive-snow-desktop");
        shot(name, dark ? QStringLiteral("dark") : QStringLiteral("light"));

        // The palette is changed through the controller while the window is open, so the snow has
        // to go without anything being opened again.
        QCoro::waitFor(controller().changeSetting(
            std::function<void(SettingsStore&)>([](SettingsStore& s) { s.setPalette(QStringLiteral("ocean")); })));
        // The item must no longer be found at all; a particle field that was only hidden would
        // fail here.
        VORN_TRY_VERIFY(!item(QStringLiteral("particles")));
        const QStringList lines = messages.take();
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
    }
};

QTEST_MAIN(TestAppWindowPages)
#include "tst_appwindowpages.moc"
