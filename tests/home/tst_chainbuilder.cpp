/*
 * Tests the state behind the chain builder page without any QML: which servers may be an end,
 * saving, deleting and editing a chain, and the small rules for the button, the entrance and the
 * picker. The nested Builder joins a controller with locations A and B to a ChainBuilderState and
 * records its haptics and toasts. Delays run on the fixture's clock, so a test starts an action,
 * checks the state in between, advances the clock and then waits for the coroutine to finish.
 * Locations or chains a test needs beforehand are set on the controller before make is called.
 */
#include "home/chainbuilder.h"
#include "peers/awaittask.h"
#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "store/settingsstore.h"

#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;
using vorn::test::awaitTask;

namespace {

// A loopback SOCKS5 location whose outbounds speak the given protocol.
Location speaking(const QString& name, const char* protocol, bool balancers = false)
{
    // Works on a copy of a SOCKS location's config and renames the protocol of its socks outbounds
    // only, so any other outbound stays as it is. An outbound without a protocol reads as an empty
    // string and is passed over.
    nlohmann::ordered_json doc = socksLocation(name).config();
    for (auto& outbound : doc["outbounds"])
        if (outbound.value("protocol", "") == "socks")
            outbound["protocol"] = protocol;
    if (balancers)
        doc["routing"]["balancers"] = { { { "tag", "b" }, { "selector", { "proxy" } } } };
    return Location(name, doc);
}

QStringList names(const QList<Location>& list)
{
    QStringList out;
    for (const auto& l : list)
        out << l.name();
    return out;
}

} // namespace

class TestChainBuilder : public QObject {
    Q_OBJECT

    struct Builder {
        // Declared before state, so it is destroyed after it: the state is built on the controller
        // this fixture holds.
        ControllerFixture fixture;
        std::unique_ptr<ChainBuilderState> state;
        QList<std::pair<qint64, HapticKind>> haptics;
        QStringList toasts;
        Builder()
        {
            AppController& c = fixture.make();
            c.setLocations({ socksLocation("A", 1081), socksLocation("B", 1082) });
        }
        // Separate from the constructor so that a test can first change the locations or save a
        // chain. Without an argument the state starts a new chain, with one it edits that chain.
        // The recording callbacks capture this, so a Builder must stay where it was created.
        void make(std::optional<Location> editing = std::nullopt)
        {
            state = std::make_unique<ChainBuilderState>(fixture.controller(), std::move(editing));
            // Stamped with the fixture's clock, which moves only through advance, so a test can
            // compare the times to the millisecond.
            state->seams().haptic = [this](HapticKind kind) { haptics << std::pair(fixture.clock().nowMs(), kind); };
            state->seams().toast = [this](const QString& text, std::optional<SnackTone>) { toasts << text; };
        }
        AppController& c() { return fixture.controller(); }
    };

private Q_SLOTS:
    // A balancer location, a Hysteria one and a VLESS one: H and V are
    // eligible; H may be an entry only.
    void eligibility()
    {
        Builder b;
        b.c().setLocations({ speaking("A", "vless", true), speaking("H", "hysteria2"), speaking("V", "vless") });
        // A drops out although it speaks VLESS just like V, so it is the balancer that rules it
        // out.
        const QList<Location> servers = chainEligibleServers(b.c());
        QCOMPARE(names(servers), (QStringList { "H", "V" }));
        // The flag is true when the entry is being picked, and the last argument is the server at
        // the other end, which is never offered again. With V as the entry the exit list is empty,
        // because H is left but may not be an exit. With V as the exit, H is offered as the entry.
        QCOMPARE(names(chainPickerServers(servers, false, servers[0])), QStringList { "V" });
        QCOMPARE(names(chainPickerServers(servers, false, servers[1])), QStringList());
        QCOMPARE(names(chainPickerServers(servers, true, servers[1])), QStringList { "H" });
    }

    // Two presses save once; the new chain stays out of the list during
    // the success run, then is listed and highlighted; haptics at 0, 330,
    // 660 and 990 ms.
    void saveOnceWithSuccessRun()
    {
        Builder b;
        b.make();
        b.state->setEnd(true, b.c().locations()[0]);
        b.state->setEnd(false, b.c().locations()[1]);
        const qint64 start = b.fixture.clock().nowMs();
        // Both calls come before the clock moves. The first has stored the chain by the time it
        // returns, and the second finds a save running and adds nothing.
        auto first = b.state->saveChain();
        auto second = b.state->saveChain();
        QCOMPARE(b.c().chainLocations().size(), 1);
        QVERIFY(b.state->saving());
        QVERIFY(b.state->visibleChains().isEmpty());
        // Far enough for the last haptic, at 3 × 330 = 990 ms, but not for the end of the run,
        // which the next advance brings.
        b.fixture.clock().advance(1000ms);
        QCoreApplication::processEvents();
        QList<std::pair<qint64, HapticKind>> expected { { start, HapticKind::mediumImpact },
            { start, HapticKind::selectionClick }, { start + 330, HapticKind::selectionClick },
            { start + 660, HapticKind::selectionClick }, { start + 990, HapticKind::mediumImpact } };
        QCOMPARE(b.haptics, expected);
        b.fixture.clock().advance(600ms);
        VORN_TRY_VERIFY(!b.state->saving());
        QCOMPARE(b.toasts, QStringList { "Цепочка готова — она в списке серверов" });
        QCOMPARE(names(b.state->visibleChains()), names(b.c().chainLocations()));
        QCOMPARE(b.state->highlighted(), std::optional<QString>(b.c().chainLocations()[0].name()));
        // A successful save empties both ends, ready for the next chain.
        QVERIFY(!b.state->entry() && !b.state->exit());
    }

    // A save that fails keeps both ends.
    void saveFailureKeepsEnds()
    {
        Builder b;
        b.make();
        b.state->setEnd(true, b.c().locations()[0]);
        b.state->setEnd(false, b.c().locations()[0]); // a location cannot chain with itself
        // The task can be awaited without moving the clock, because a failed save never enters the
        // timed success run.
        awaitTask(b.state->saveChain());
        QCOMPARE(b.toasts, QStringList { "Не удалось сохранить цепочку" });
        QVERIFY(b.state->entry() && b.state->exit());
        QVERIFY(!b.state->saving());
        QVERIFY(b.c().chainLocations().isEmpty());
    }

    // Delete waits 320 ms; a failed removal still takes the name out of
    // deleting and says so.
    void deleteWithDelayAndFailure()
    {
        Builder b;
        // Saved through the controller, so there is a chain to delete without playing a success
        // run first.
        const Location chain = awaitTask(b.c().saveChain(b.c().locations()[0], b.c().locations()[1]));
        b.make();
        auto task = b.state->deleteChain(chain);
        QVERIFY(b.state->deleting().contains(chain.name()));
        // 300 ms is just short of the 320 ms delay, so the chain must still be there. The next 30
        // ms bring the total to 330 and let the removal go ahead.
        b.fixture.clock().advance(300ms);
        QCOMPARE(b.c().chainLocations().size(), 1);
        b.fixture.clock().advance(30ms);
        VORN_TRY_VERIFY(b.c().chainLocations().isEmpty());
        VORN_TRY_VERIFY(b.state->deleting().isEmpty());
        QCOMPARE(b.toasts, QStringList { "Цепочка удалена" });

        // The tunnel runs on the chain and cannot be stopped.
        Builder f;
        RecordingDriver& driver = f.fixture.useRecordingDriver();
        Q_UNUSED(driver);
        const Location running = awaitTask(f.c().saveChain(f.c().locations()[0], f.c().locations()[1]));
        f.c().settings().setSelectedLocation(running.name());
        // Puts the connection into the running state on this chain by a status message alone, with
        // no tunnel behind it. Deleting the chain then has to stop the connection first.
        f.c().vpn()->applyStatus(QVariantMap { { "status", "running" }, { "server", running.name() } });
        f.c().vpn()->setDesktopDriver(nullptr); // no driver: the stop reaches nothing
        struct FailingDriver final : DesktopVpnDriver {
            QCoro::Task<> start(QString, QString, QString, bool) override { co_return; }
            // The co_return after the throw is never reached, but it makes the function a
            // coroutine. The exception is therefore kept in the task and rethrown where the task
            // is awaited, not at the call.
            QCoro::Task<> stop(QString) override
            {
                throw std::runtime_error("stop failed");
                co_return;
            }
            QCoro::Task<std::optional<TrafficTotals>> trafficTotals() override { co_return std::nullopt; }
            DesktopProxyPorts proxyPorts() const override { return {}; }
        };
        f.c().vpn()->setDesktopDriver(std::make_unique<FailingDriver>());
        f.make();
        auto failing = f.state->deleteChain(running);
        f.fixture.clock().advance(320ms);
        VORN_TRY_VERIFY(f.state->deleting().isEmpty());
        QCOMPARE(f.toasts, QStringList { "Не удалось удалить цепочку" });
    }

    void editingStartsFromTheChain()
    {
        Builder b;
        const Location chain = awaitTask(b.c().saveChain(b.c().locations()[0], b.c().locations()[1]));
        b.make(chain);
        // The saved chain is resolved back into its two locations, the entry first.
        QCOMPARE(b.state->entry()->name(), QStringLiteral("A"));
        QCOMPARE(b.state->exit()->name(), QStringLiteral("B"));

        // As the page makes it: the name and the controller in either order.
        for (bool nameFirst : { true, false }) {
            // Neither setter can load the chain alone: the name needs a controller to look it up
            // in, and the controller needs a name to look for. Whichever comes second has to fill
            // the ends.
            ChainBuilderState fromQml;
            if (nameFirst)
                fromQml.setEditingName(chain.name());
            fromQml.setController(&b.c());
            if (!nameFirst)
                fromQml.setEditingName(chain.name());
            QVERIFY(fromQml.isEditing());
            QCOMPARE(fromQml.entry()->name(), QStringLiteral("A"));
            QCOMPARE(fromQml.exitEnd().toMap().value("endName").toString(), QStringLiteral("B"));
            QVERIFY(fromQml.ready() && fromQml.flowing());
        }
    }

    // An end that has gone since the chain was made starts empty; the
    // other is kept.
    void editedEndGone()
    {
        Builder b;
        b.c().setLocations({ socksLocation("A", 1081), socksLocation("B", 1082), socksLocation("C", 1083) });
        const Location chain = awaitTask(b.c().saveChain(b.c().locations()[0], b.c().locations()[1]));
        // Drops B after the chain was saved, so the chain still refers to an exit that is no
        // longer a location.
        b.c().setLocations({ socksLocation("A", 1081), socksLocation("C", 1083) });
        b.make(chain);
        QCOMPARE(b.state->entry()->name(), QStringLiteral("A"));
        QVERIFY(!b.state->exit());
        QVERIFY(b.state->exitEnd().isNull());
        QVERIFY(!b.state->ready());
        // One end is enough for flowing, while ready needs both.
        QVERIFY(b.state->flowing());
    }

    // The list keeps its rows by name: a new chain is one insert, the
    // success run keeps it out until it has played.
    void chainRowsByDifference()
    {
        Builder b;
        b.c().setLocations({ socksLocation("A", 1081), socksLocation("B", 1082), socksLocation("C", 1083) });
        awaitTask(b.c().saveChain(b.c().locations()[0], b.c().locations()[1]));
        b.make();
        PickerSectionModel* rows = b.state->chainsModel();
        QCOMPARE(rows->rowCount(), 1);
        // The spies are attached after the first chain has its row, so they count only what the
        // second chain causes.
        QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
        b.state->setEnd(true, b.c().locations()[0]);
        b.state->setEnd(false, b.c().locations()[2]);
        auto task = b.state->saveChain();
        QCOMPARE(b.c().chainLocations().size(), 2);
        // The controller already has two chains while the model still shows one. The row must
        // appear only when the success run is over.
        QCOMPARE(rows->rowCount(), 1);
        b.fixture.clock().advance(1500ms);
        VORN_TRY_COMPARE(rows->rowCount(), 2);
        // One insert and no reset means the existing row was left in place, with the new one added
        // after it.
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(rows->rows()[1].displayName, QStringLiteral("A → C"));
    }

    void screenRules()
    {
        // The first argument says whether the chain is ready, the second whether a save is
        // running. A running save wins in both cases.
        QCOMPARE(createChainButtonKey(false, false), QStringLiteral("idle"));
        QCOMPARE(createChainButtonKey(true, false), QStringLiteral("ready"));
        QCOMPARE(createChainButtonKey(true, true), QStringLiteral("busy"));
        QCOMPARE(createChainButtonKey(false, true), QStringLiteral("busy"));
        // The entrance: start 0.1 × i up to 0.6, half a run long, never past the end.
        const QList<std::pair<double, double>> intervals { { 0, 0.5 }, { 0.1, 0.6 }, { 0.5, 1.0 }, { 0.6, 1.0 },
            { 0.6, 1.0 } };
        const QList<int> indices { 0, 1, 5, 6, 9 };
        for (int i = 0; i < indices.size(); ++i) {
            const EntranceInterval interval = chainEntranceInterval(indices[i]);
            // qFuzzyCompare is relative and of no use when a value is 0, as the first start is, so
            // both sides are shifted by 1. The ends are at least 0.5 and need no shift.
            QVERIFY(qFuzzyCompare(1 + interval.start, 1 + intervals[i].first));
            QVERIFY(qFuzzyCompare(interval.end, intervals[i].second));
        }
        // The values fit 320 ms plus 45 ms per tile: index 3 gives 320 + 135 = 455. Index 25 would
        // give 1445 but stops at 770, which is reached at index 10.
        QCOMPARE(chainPickerTileDuration(0), 320ms);
        QCOMPARE(chainPickerTileDuration(3), 455ms);
        QCOMPARE(chainPickerTileDuration(25), 770ms);
        QCOMPARE(chainPickerTexts(true).title, QStringLiteral("Сервер входа"));
        QCOMPARE(chainPickerTexts(false).subtitle,
            QStringLiteral("Отсюда трафик выходит в интернет — эту страну и увидят сайты."));
    }
};

QTEST_MAIN(TestChainBuilder)
#include "tst_chainbuilder.moc"
