/*
 * Runs PairingState through its stages and checks the stage, the texts shown and the linked
 * signal. A test takes a fresh state from make(), or one that already shows a code from waiting(),
 * scripts the service's answers through peer(), and then lets until() carry the pairing on.
 * Answers arrive through the event loop while countdown, polling and pauses follow the fake clock,
 * so until() has to serve both. The fixture is shared by the whole run. Replies a test wants for
 * the start must be set after make(), which writes its own defaults, and before start().
 */
#include "peers/eventwait.h"
#include "peers/pairingpeer.h"
#include "subscription/pairing.h"
#include "subscription/subscriptionfixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;
using Stage = PairingState::Stage;

// Pairing end to end: the state machine against the stand-in service's
// pairing API, on the fake clock.
class TestPairing : public QObject {
    Q_OBJECT

    std::unique_ptr<SubscriptionFixture> m_fx;
    // Declared after the fixture whose controller it is given, so it is destroyed first.
    std::unique_ptr<PairingState> m_state;
    // The links passed to the opener, recorded instead of being opened.
    QList<QUrl> m_opened;
    // What the opener returns; false plays a system that could not open the link.
    bool m_openWorks = true;

    PairingPeer& peer() { return m_fx->standIn().pairing(); }

    // Builds a state that is wired up but not started, so a test can still replace the default
    // replies before it calls start().
    PairingState& make()
    {
        // The old state was given the fixture's controller, so it goes before the fixture makes
        // the next one.
        m_state.reset();
        m_fx->make();
        peer().startWith(QStringLiteral("482913"));
        peer().setStatus(QStringLiteral("pending"));
        m_opened.clear();
        m_openWorks = true;
        m_state = std::make_unique<PairingState>();
        m_state->setControllerObject(&m_fx->controller());
        // The lambda reads m_openWorks when it is called, so a test can turn opening into a
        // failure after the state is built.
        m_state->setOpener([this](const QUrl& url) {
            m_opened.append(url);
            return m_openWorks;
        });
        return *m_state;
    }
    // Moves the fake clock on in steps until the condition holds; each step
    // waits first for the request in flight (the start or a status poll) to
    // answer, so the clock never runs a request's time limit out under it.
    bool until(const std::function<bool()>& condition, Millis limit = 30s)
    {
        const auto busy = [this] { return m_state && (m_state->stage() == Stage::Loading || m_state->polling()); };
        // The limit is counted in fake time. With the default 30 s the body runs for 0 ms to 30000
        // ms inclusive, which is 301 steps.
        for (Millis passed { 0 }; passed <= limit; passed += 100ms) {
            // Returns early when the condition holds, even with a request in flight. If the wait
            // fails, until() gives up without moving the clock.
            if (!test::waitOnEvents([&] { return condition() || !busy(); }))
                return false;
            // Checked before the advance, so the clock stays where it was when the condition was
            // first seen. Tests that compare exact times afterwards depend on this.
            if (condition())
                return true;
            m_fx->clock().advance(100ms);
        }
        // The last advance has not been checked inside the loop.
        return condition();
    }
    // Returns at the first stage after Loading, which may also be Failed. It only warns, because
    // QVERIFY returns without a value and cannot be used in a function that returns a reference;
    // the caller's own checks then fail.
    PairingState& waiting()
    {
        PairingState& state = make();
        state.start();
        if (!until([&] { return state.stage() != Stage::Loading; }))
            qWarning("pairing never left loading");
        return state;
    }

private Q_SLOTS:
    // When this fails, Qt Test runs none of the test functions, so they need not check the fixture
    // again.
    void initTestCase()
    {
        m_fx = std::make_unique<SubscriptionFixture>();
        QVERIFY2(m_fx->ready(), qPrintable(m_fx->problem()));
    }
    // Also runs after a failed test, so a state that is still polling does not live on into the
    // next one.
    void cleanup() { m_state.reset(); }

    void startShowsTheCodeAndCountsDown()
    {
        PairingState& state = waiting();
        QCOMPARE(state.stage(), Stage::Waiting);
        QCOMPARE(state.code(), QStringLiteral("482913"));
        QCOMPARE(state.command(), QStringLiteral("/add 482913"));
        QVERIFY(state.hasBotUrl());
        // The clock has not moved since the code arrived, so the full 300 s are left.
        QCOMPARE(state.remainingText(), QStringLiteral("5:00"));
        const auto body = peer().lastStartBody();
        QCOMPARE(body["device_os"].get<std::string>(), std::string("macos"));
        QCOMPARE(body["request_id"].get<std::string>().size(), size_t(24));
        QVERIFY(body.contains("device_model"));

        // 300 s less 5 s leaves 295 s, shown as 4:55. The fraction is a double, about 0.9833, and
        // is compared with a tolerance.
        m_fx->clock().advance(5s);
        QCOMPARE(state.remainingText(), QStringLiteral("4:55"));
        QVERIFY(std::abs(state.remainingFraction() - 295.0 / 300.0) < 1e-9);
    }

    void shortLifetimeRunsOut()
    {
        PairingState& state = make();
        peer().startWith(QStringLiteral("111222"), std::nullopt, 90.7);
        state.start();
        QVERIFY(until([&] { return state.stage() == Stage::Waiting; }));
        QCOMPARE(state.remainingText(), QStringLiteral("1:30"));
        QVERIFY(!state.hasBotUrl());
        state.openBot(); // without a bot link the button does nothing
        QVERIFY(m_opened.isEmpty());
        // The default limit of 30 s would end before the 90 s lifetime does.
        QVERIFY(until([&] { return state.stage() == Stage::Failed; }, 120s));
        QCOMPARE(state.remainingText(), QStringLiteral("0:00"));
        QCOMPARE(state.error(), PairingState::kExpiredText);
        // The timers are gone: no more status requests.
        const int checks = peer().statusChecks();
        m_fx->clock().advance(10s);
        QCOMPARE(peer().statusChecks(), checks);
    }

    void confirmedLinkIsHandedOverAfterAPause()
    {
        PairingState& state = waiting();
        QSignalSpy linked(&state, &PairingState::linked);
        m_fx->clock().advance(2s);
        // Waits for the answer as well as the request, so the stage below is the one after
        // "pending" was handled.
        QVERIFY(until([&] { return peer().statusChecks() >= 1 && !state.polling(); }));
        QCOMPARE(state.stage(), Stage::Waiting);
        const auto body = peer().lastStatusBody();
        QCOMPARE(body["code"].get<std::string>(), std::string("482913"));
        // The secret handed out with the code has to come back with the status request.
        QCOMPARE(body["secret"].get<std::string>(), PairingPeer::kSecret.toStdString());

        // The leading spaces must be gone from the link that the signal carries.
        peer().setStatus(QStringLiteral("confirmed"), QStringLiteral("  ") + SubscriptionFixture::link());
        QVERIFY(until([&] { return state.stage() == Stage::Success; }));
        QCOMPARE(linked.count(), 0);
        // until() stops the clock at Success, so the pause is measured from there: nothing at 1000
        // ms, one signal at 1100 ms.
        m_fx->clock().advance(1000ms);
        QCOMPARE(linked.count(), 0);
        m_fx->clock().advance(100ms);
        QCOMPARE(linked.count(), 1);
        QCOMPARE(linked.first().first().toString(), SubscriptionFixture::link());
    }

    void closingDuringThePauseHandsNothingOver()
    {
        PairingState& state = waiting();
        QSignalSpy linked(&state, &PairingState::linked);
        peer().setStatus(QStringLiteral("confirmed"), SubscriptionFixture::link());
        QVERIFY(until([&] { return state.stage() == Stage::Success; }));
        state.close();
        // Two seconds is well past the pause, so a handover that close() had not cancelled would
        // show up here.
        m_fx->clock().advance(2s);
        QCOMPARE(linked.count(), 0);
    }

    void endings_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("error");
        QTest::newRow("rejected") << "rejected" << QString() << PairingState::kRejectedText;
        QTest::newRow("expired") << "expired" << QString() << PairingState::kExpiredText;
        // A confirmation alone is not enough: a link to another host ends the pairing with the
        // same text as a missing link.
        QTest::newRow("foreign link") << "confirmed" << "https://example.com/sub/Tok3n_abc"
                                      << PairingState::kBadLinkText;
        QTest::newRow("no link") << "confirmed" << QString() << PairingState::kBadLinkText;
    }
    void endings()
    {
        QFETCH(QString, status);
        QFETCH(QString, link);
        QFETCH(QString, error);
        PairingState& state = waiting();
        QSignalSpy linked(&state, &PairingState::linked);
        peer().setStatus(status, link);
        QVERIFY(until([&] { return state.stage() == Stage::Failed; }));
        QCOMPARE(state.error(), error);
        // A code was on screen before the failure, so the subtitle says that it no longer works.
        QCOMPARE(state.subtitle(), QStringLiteral("Код больше не действует."));
        m_fx->clock().advance(3s);
        QCOMPARE(linked.count(), 0);
    }

    // A lifetime is truncated to whole seconds; one no int holds is unusable.
    void lifetimes_data()
    {
        QTest::addColumn<double>("expiresIn");
        QTest::addColumn<QString>("remaining"); // empty: the start fails
        QTest::newRow("90.7") << 90.7 << QStringLiteral("1:30");
        // A 32-bit int ends at 2147483647, so 1e10 and -1e10 lie outside it on either side; 1e300
        // would not fit a 64-bit integer either. Converting such a double is undefined behaviour
        // in C++, so the range has to be checked first.
        QTest::newRow("1e10") << 1e10 << QString();
        QTest::newRow("-1e10") << -1e10 << QString();
        QTest::newRow("1e300") << 1e300 << QString();
    }
    void lifetimes()
    {
        QFETCH(double, expiresIn);
        QFETCH(QString, remaining);
        PairingState& state = make();
        peer().startWith(QStringLiteral("111222"), std::nullopt, expiresIn);
        state.start();
        QVERIFY(until([&] { return state.stage() != Stage::Loading; }));
        if (remaining.isEmpty()) {
            QCOMPARE(state.stage(), Stage::Failed);
            QCOMPARE(state.error(), PairingState::kNoCodeText);
        } else {
            QCOMPARE(state.stage(), Stage::Waiting);
            QCOMPARE(state.remainingText(), remaining);
        }
    }

    // The kind picks the branch in startFailures() that breaks the service.
    void startFailures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("429") << 0 << PairingState::kTooManyText;
        QTest::newRow("no connection") << 1 << PairingState::kOfflineText;
        QTest::newRow("expires_in not a number") << 2 << PairingState::kNoCodeText;
        QTest::newRow("empty code") << 3 << PairingState::kNoCodeText;
    }
    void startFailures()
    {
        QFETCH(int, kind);
        QFETCH(QString, error);
        PairingState& state = make();
        if (kind == 0) {
            peer().startReply(StandInReply::json(429, { { "detail", "slow down" } }));
        } else if (kind == 1) {
            // Every built-in base has to refuse, since the start could otherwise succeed on
            // another one.
            for (const QString& base : ServiceEndpoints::builtInApiBases())
                m_fx->standIn().setHostMode(QUrl(base).host(), ServiceStandIn::HostMode::refuse);
        } else if (kind == 2) {
            peer().startReply(StandInReply::json(200, { { "code", "1" }, { "secret", "s" }, { "expires_in", "soon" } }));
        } else {
            peer().startWith(QString());
        }
        state.start();
        QVERIFY(until([&] { return state.stage() == Stage::Failed; }, 60s));
        QCOMPARE(state.error(), error);
        QCOMPARE(state.subtitle(), QString()); // no code was ever shown to lose
        if (kind == 0)
            QCOMPARE(peer().starts(), 1); // not tried on another API base

        // "Получить новый код" starts again.
        m_fx->standIn().reset();
        peer().startWith(QStringLiteral("777888"));
        // The same state is reused without make(), so start() itself must lead out of Failed and
        // clear the old error.
        state.start();
        QVERIFY(until([&] { return state.stage() == Stage::Waiting; }));
        QCOMPARE(state.code(), QStringLiteral("777888"));
        QVERIFY(state.error().isEmpty());
    }

    void failedStatusIsAskedAgainSilently()
    {
        PairingState& state = waiting();
        peer().statusReply(StandInReply::silence());
        m_fx->standIn().setHostMode(peer().host(), ServiceStandIn::HostMode::refuse);
        m_fx->clock().advance(2s);
        QVERIFY(until([&] { return !state.polling(); }));
        QCOMPARE(state.stage(), Stage::Waiting);
        QVERIFY(state.error().isEmpty());
        // Nothing is called on the state from here on. The rejection can only arrive if polling
        // went on by itself after the failed request.
        m_fx->standIn().setHostMode(peer().host(), ServiceStandIn::HostMode::serve);
        peer().setStatus(QStringLiteral("rejected"));
        QVERIFY(until([&] { return state.stage() == Stage::Failed; }));
    }

    // A link is kept only with the https scheme and a host. With any other the pairing still
    // reaches Waiting, just without a bot link.
    void botLinkMustBeHttps_data()
    {
        QTest::addColumn<QString>("botUrl");
        QTest::addColumn<bool>("kept");
        QTest::newRow("https") << "https://t.me/vorn_vpn_bot?start=1" << true;
        QTest::newRow("plain http") << "http://t.me/vorn_vpn_bot" << false;
        QTest::newRow("telegram scheme") << "tg://resolve?domain=x" << false;
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
    }
    void botLinkMustBeHttps()
    {
        QFETCH(QString, botUrl);
        QFETCH(bool, kept);
        PairingState& state = make();
        peer().startWith(QStringLiteral("123456"), botUrl);
        state.start();
        QVERIFY(until([&] { return state.stage() == Stage::Waiting; }));
        QCOMPARE(state.hasBotUrl(), kept);
        state.openBot();
        QCOMPARE(m_opened.size(), kept ? 1 : 0);
        if (kept) {
            // A failed open sets the error but leaves the stage at Waiting, because the code on
            // screen is still valid.
            m_openWorks = false;
            state.openBot();
            QCOMPARE(state.error(), PairingState::kOpenFailedText);
            QCOMPARE(state.stage(), Stage::Waiting);
        }
    }

    void threeTapsCopyThreeTimes()
    {
        PairingState& state = waiting();
        for (int i = 0; i < 3; ++i)
            state.copyCommand();
        // The clipboard holds the same text after each call, so only the counter shows that the
        // second and third copies took place.
        QCOMPARE(state.copyCount(), 3);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("/add 482913"));
    }
};

// The clipboard needs a GUI application object, which this macro creates before the tests run.
QTEST_MAIN(TestPairing)
#include "tst_pairing.moc"
