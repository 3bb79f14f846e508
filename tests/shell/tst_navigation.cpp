#include "platform/clock.h"
#include "shell/navigation.h"

#include <QSignalSpy>
#include <QTest>

using namespace vorn;

class TestNavigation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void selectTab_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("moves"); // 0 none, 1 jump, 2 animated
        QTest::newRow("0 to 2 jumps") << 0 << 2 << 1;
        QTest::newRow("0 to 1 animates") << 0 << 1 << 2;
        QTest::newRow("2 to 1 animates") << 2 << 1 << 2;
        QTest::newRow("current tab") << 1 << 1 << 0;
        QTest::newRow("outside") << 0 << 3 << 0;
        QTest::newRow("negative") << 0 << -1 << 0;
    }
    void selectTab()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, moves);
        MainShellState state;
        state.setTab(from);
        QSignalSpy move(&state, &MainShellState::moveToPage);
        QSignalSpy focus(&state, &MainShellState::clearFocus);
        state.selectTab(to, double(from));
        QCOMPARE(focus.size(), 1); // focus always leaves
        QCOMPARE(move.size(), moves ? 1 : 0);
        QCOMPARE(state.index(), moves ? to : from);
        if (moves)
            QCOMPARE(move.first().at(1).toBool(), moves == 2);
        QCOMPARE(state.tabAnimationMs(), 350);
    }

    void halfWaySwipe()
    {
        MainShellState state;
        state.onPageScroll(0.5, 0);
        QCOMPARE(state.inView(), 0b011);
        QCOMPARE(MainShellState::indicatorWidth(0.5), 92.0);
        QCOMPARE(MainShellState::indicatorWidth(1.0), 64.0);
        QCOMPARE(MainShellState::indicatorCenter(0.5, 300), 100.0);
        state.onPageScroll(1.7, 0);
        QCOMPARE(state.index(), 2);
        QCOMPARE(state.inView(), 0b110);
        state.onPageScroll(0.0, 1); // a list inside a tab
        QCOMPARE(state.index(), 2);
        QVERIFY(!state.onPageScroll(2.0, 0));
        QCOMPARE(state.inView(), 0b100);
    }

    // While a tapped tab slides in, the page being left still fills most of
    // the view: the tapped tab stays current and a drag settles the index.
    void tappedSlide()
    {
        MainShellState state;
        state.setTab(2);
        QSignalSpy index(&state, &MainShellState::indexChanged);
        state.selectTab(1, 2.0);
        state.onPageScroll(1.99, 0);
        state.onPageScroll(1.6, 0);
        QCOMPARE(state.index(), 1);
        QCOMPARE(state.inView(), 0b110);
        state.onPageScroll(1.0, 0);
        state.onPageScroll(1.7, 0); // a swipe after the slide
        QCOMPARE(state.index(), 2);
        QCOMPARE(index.size(), 2);
        state.selectTab(0, 2.0); // a jump has no slide to wait for
        state.onPageScroll(0.0, 0);
        state.onPageScroll(0.8, 0);
        QCOMPARE(state.index(), 1);
        state.selectTab(0, 1.0);
        state.setTab(1); // a drag stopped the slide
        state.onPageScroll(1.2, 0);
        QCOMPARE(state.index(), 1);
        state.onPageScroll(1.7, 0);
        QCOMPARE(state.index(), 2);
    }

    void wideScreen_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("wide");
        QTest::newRow("tablet landscape") << 720.0 << 600.0 << true;
        QTest::newRow("phone landscape 599 high") << 900.0 << 599.0 << false;
        QTest::newRow("portrait") << 600.0 << 900.0 << false;
        QTest::newRow("narrow") << 719.0 << 600.0 << false;
        QTest::newRow("square") << 800.0 << 800.0 << false;
    }
    void wideScreen()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(bool, wide);
        QCOMPARE(isWideScreen(width, height), wide);
    }

    void layoutChoice()
    {
        QCOMPARE(chooseShellLayout(false, false, 400, 800, false), ShellLayout::desktop);
        QCOMPARE(chooseShellLayout(true, true, 400, 800, false), ShellLayout::tv);
        QCOMPARE(chooseShellLayout(true, false, 720, 600, false), ShellLayout::phone);
        QCOMPARE(chooseShellLayout(true, false, 720, 600, true), ShellLayout::tv);
        QCOMPARE(chooseShellLayout(true, false, 900, 599, true), ShellLayout::phone);
    }

    void forwardHistory()
    {
        NavigationHistory history;
        QObject navigator;
        for (int i = 1; i <= 21; ++i)
            history.didPop(&navigator, QStringLiteral("page"), i);
        QCOMPARE(history.size(), 20);
        history.didPop(&navigator, QStringLiteral("dialog"), 99); // not a page
        QCOMPARE(history.size(), 20);

        QList<int> replayed;
        connect(&history, &NavigationHistory::replay, this, [&](QObject*, const QString& kind, const QVariant& route) {
            QVERIFY(history.replaying());
            replayed << route.toInt();
            history.didPush(kind, true); // the replayed push keeps the history
        });
        history.goForward();
        history.goForward();
        QCOMPARE(replayed, (QList<int> { 21, 20 }));
        QVERIFY(!history.replaying());
        QCOMPARE(history.size(), 18);

        history.didPush(QStringLiteral("page"), false); // the first page of a navigator
        QCOMPARE(history.size(), 18);
        history.didPush(QStringLiteral("expanding"), true); // a new page ends it
        QCOMPARE(history.size(), 0);

        // The oldest entry left is 2 after 21 went in: check the drop.
        NavigationHistory second;
        QList<int> seen;
        connect(&second, &NavigationHistory::replay, this,
            [&](QObject*, const QString&, const QVariant& route) { seen << route.toInt(); });
        for (int i = 1; i <= 21; ++i)
            second.didPop(&navigator, QStringLiteral("page"), i);
        for (int i = 0; i < 25; ++i)
            second.goForward();
        QCOMPARE(seen.size(), 20);
        QCOMPARE(seen.last(), 2);
    }

    void goneNavigatorIsSkipped()
    {
        NavigationHistory history;
        auto navigator = std::make_unique<QObject>();
        history.didPop(navigator.get(), QStringLiteral("page"), 1);
        navigator.reset();
        QSignalSpy replay(&history, &NavigationHistory::replay);
        history.goForward();
        QCOMPARE(replay.size(), 0);
        QCOMPARE(history.size(), 0);
    }

    void pointer_data()
    {
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<int>("backs");
        QTest::addColumn<int>("forwards");
        QTest::newRow("100 px") << 100.0 << 0.0 << 0 << 0;
        QTest::newRow("120 with 70 up") << 120.0 << 70.0 << 0 << 0;
        QTest::newRow("120 with 50 up") << 120.0 << 50.0 << 1 << 0;
        QTest::newRow("left swipe") << -130.0 << 10.0 << 0 << 1;
    }
    void pointer()
    {
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(int, backs);
        QFETCH(int, forwards);
        NavigationHistory history;
        QObject navigator;
        history.didPop(&navigator, QStringLiteral("page"), 1);
        history.didPop(&navigator, QStringLiteral("page"), 2);
        QSignalSpy replay(&history, &NavigationHistory::replay);
        PointerNavigation pointer(&history);
        QSignalSpy back(&pointer, &PointerNavigation::backRequested);
        pointer.onPanZoomStart();
        // The accumulated pan grows to its total; one step at most.
        for (double f : { 0.25, 0.5, 0.95, 1.0, 1.0 })
            pointer.onPanZoomUpdate(dx * f, dy * f);
        QCOMPARE(back.size(), backs);
        QCOMPARE(replay.size(), forwards);
    }

    void mouseButtons()
    {
        NavigationHistory history;
        QObject navigator;
        history.didPop(&navigator, QStringLiteral("page"), 1);
        PointerNavigation pointer(&history);
        QSignalSpy back(&pointer, &PointerNavigation::backRequested);
        QSignalSpy replay(&history, &NavigationHistory::replay);
        pointer.onPointerDown(false, PointerNavigation::kBackButton); // a touch
        pointer.onPointerDown(true, PointerNavigation::kBackButton);
        pointer.onPointerDown(true, PointerNavigation::kForwardButton);
        QCOMPARE(back.size(), 1);
        QCOMPARE(replay.size(), 1);
    }

    void scrollActivity()
    {
        FakeClock clock;
        ScrollActivity activity(&clock);
        activity.track(false, ScrollActivity::Phase::start);
        QVERIFY(!activity.isScrolling());
        activity.track(true, ScrollActivity::Phase::start);
        QVERIFY(activity.isScrolling());
        activity.track(true, ScrollActivity::Phase::end);
        clock.advance(200ms);
        activity.track(true, ScrollActivity::Phase::update); // scrolling again cancels the settle
        activity.track(true, ScrollActivity::Phase::end);
        clock.advance(249ms);
        QVERIFY(activity.isScrolling());
        clock.advance(1ms);
        QVERIFY(!activity.isScrolling());
    }

    void externalLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://example.org/help" << true;
        QTest::newRow("http") << "http://example.org" << true;
        QTest::newRow("upper-case scheme") << "HTTPS://example.org" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("custom scheme") << "tg://resolve?domain=x" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("not a link") << "просто текст" << false;
    }
    void externalLinks()
    {
        QFETCH(QString, link);
        QFETCH(bool, opened);
        QList<QUrl> seen;
        QCOMPARE(openExternalUrl(link,
                     [&](const QUrl& url) {
                         seen << url;
                         return true;
                     }),
            opened);
        QCOMPARE(seen.size(), opened ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TestNavigation)
#include "tst_navigation.moc"
