#include "config/routingstore.h"
#include "peers/awaittask.h"
#include "peers/connectfixture.h"
#include "settings/routingscreen.h"
#include "settings/routingscreensheets.h"

#include <QTest>

using namespace vorn;
using namespace vorn::test;

namespace {

// The routing screen's sheets answered from a script, with what was asked.
class ScriptedSheets final : public RoutingSheets {
public:
    // Answers are consumed from the front. An empty list answers nullopt, the same as a dismissed
    // sheet, so a test that scripts nothing exercises the cancel path.
    QList<std::optional<QString>> targets; // answers of the target sheet, in turn
    QList<std::optional<QString>> servers;
    // Unlike the two lists above this is not consumed: repeated calls get the same answer, and
    // unset means the app picker was dismissed.
    std::optional<QStringList> chosenApps;
    // One entry per opened sheet, in call order, such as "target:a.com|block" or "server:Рига".
    QStringList asked;
    QStringList toasts;
    // The arguments of the latest apps() call, overwritten by the next one.
    QList<InstalledApp> offered;
    QStringList excluded;

    QCoro::Task<std::optional<QString>> ruleTarget(QString title, std::optional<QString> current) override
    {
        // The "-" keeps a missing current value apart from an empty string in the record.
        asked << QStringLiteral("target:") + title + u'|' + current.value_or(QStringLiteral("-"));
        co_return targets.isEmpty() ? std::nullopt : targets.takeFirst();
    }
    QCoro::Task<std::optional<QString>> server(std::optional<QString> current) override
    {
        asked << QStringLiteral("server:") + current.value_or(QStringLiteral("-"));
        co_return servers.isEmpty() ? std::nullopt : servers.takeFirst();
    }
    QCoro::Task<std::optional<QStringList>> apps(QList<InstalledApp> list, QStringList ex) override
    {
        asked << QStringLiteral("apps");
        offered = list;
        excluded = ex;
        co_return chosenApps;
    }
    void toast(const QString& message) override { toasts << message; }
};

} // namespace

// The routing screen's operations on the stored model, with scripted sheets.
class TestRoutingScreen : public QObject {
    Q_OBJECT

    ControllerFixture m_fx;
    // Declared after m_fx, so it is destroyed before the fixture whose controller it points to.
    std::unique_ptr<RoutingScreenState> m_state;
    // Borrowed: the state receives the owning pointer, so this one is good until the next make()
    // or cleanup().
    ScriptedSheets* m_sheets = nullptr;

    // Returns a reference into m_state, so a second call in the same test invalidates the state
    // returned by the first.
    RoutingScreenState& make(const RoutingConfig& stored = {})
    {
        // The old state goes first, so that it does not outlive the controller it was attached to.
        m_state.reset();
        AppController& c = m_fx.make();
        // Stored before the state meets the controller, so the routing is already in the settings
        // when the screen attaches.
        storeRouting(c.settings(), stored);
        // These two names are the known servers. A rule that points to another name counts as one
        // for a deleted server.
        c.setLocations({ socksLocation(QStringLiteral("Рига")), socksLocation(QStringLiteral("Варшава")) });
        m_state = std::make_unique<RoutingScreenState>();
        auto sheets = std::make_unique<ScriptedSheets>();
        m_sheets = sheets.get();
        m_state->setSheets(std::move(sheets));
        m_state->setController(&c);
        return *m_state;
    }
    // Reads from the settings rather than from the state, so comparing the two shows that an edit
    // was saved and not just held in memory.
    RoutingConfig stored() { return storedRouting(m_fx.controller().settings()); }

private Q_SLOTS:
    // Qt Test runs this after every test function and every data row, while the fixture's
    // controller is still alive.
    void cleanup() { m_state.reset(); }

    void labelsColoursOrder()
    {
        QCOMPARE(routingTargetLabel(QStringLiteral("direct")), QStringLiteral("Напрямую"));
        QCOMPARE(routingTargetLabel(QStringLiteral("block")), QStringLiteral("Блок"));
        QCOMPARE(routingTargetLabel(serverTarget(QStringLiteral("Рига"))), QStringLiteral("Рига"));
        QCOMPARE(routingTargetLabel(QStringLiteral("vpn")), QStringLiteral("Через VPN"));
        // Direct has a fixed green that ignores both passed colours, block takes the second
        // colour, and a server target takes the first.
        QCOMPARE(routingTargetColor(QStringLiteral("direct"), Qt::blue, Qt::red), QColor(63, 191, 127));
        QCOMPARE(routingTargetColor(QStringLiteral("block"), Qt::blue, Qt::red), QColor(Qt::red));
        QCOMPARE(routingTargetColor(QStringLiteral("server:x"), Qt::blue, Qt::red), QColor(Qt::blue));
        // Fixed targets come first, then servers in order of first appearance, not sorted: b stays
        // before a. The repeated server:b appears once, junk is dropped, and direct is left out
        // because no entry has it.
        QCOMPARE(routingGroupOrder({ QStringLiteral("server:b"), QStringLiteral("block"), QStringLiteral("junk"),
                     QStringLiteral("vpn"), QStringLiteral("server:a"), QStringLiteral("server:b") }),
            (QStringList { QStringLiteral("vpn"), QStringLiteral("block"), QStringLiteral("server:b"),
                QStringLiteral("server:a") }));
    }

    // Each row starts from old.com in the proxy list. An empty error or toast column means that
    // none is expected.
    void addRules_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("direct");
        QTest::addColumn<QStringList>("proxy");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("toast");
        // Comma, semicolon and space all separate entries. With more than one entry the toast
        // gives a count, here 3, instead of a name.
        QTest::newRow("separators") << "a.com, b.com; c.com" << "direct"
                                    << QStringList { "a.com", "b.com", "c.com" } << QStringList { "old.com" } << ""
                                    << "Добавлено 3 — напрямую";
        // Domains are lower-cased but a regular expression keeps its case, since changing it could
        // alter the pattern. New entries go ahead of old.com.
        QTest::newRow("lines and case") << "A.COM\nregexp:\\.RU$\n" << "vpn" << QStringList()
                                        << QStringList { "a.com", "regexp:\\.RU$", "old.com" } << ""
                                        << "Добавлено 2 — через vpn";
        // Duplicates are merged before counting, so one entry is left and the toast names it.
        QTest::newRow("repeated entry once") << "x.org x.org" << "direct" << QStringList { "x.org" }
                                             << QStringList { "old.com" } << "" << "x.org — напрямую";
        // An entry belongs to one target at a time: adding old.com to direct takes it out of
        // proxy, which ends up empty.
        QTest::newRow("moved entry at the head") << "old.com" << "direct" << QStringList { "old.com" }
                                                 << QStringList() << "" << "old.com — напрямую";
        // Adding is all or nothing. good.com is valid and comes first, yet it is not stored, and
        // the error names bad!domain without mentioning worse!.
        QTest::newRow("first invalid blocks all") << "good.com\nbad!domain\nworse!" << "direct" << QStringList()
                                                  << QStringList { "old.com" } << "bad!domain — непохоже на домен"
                                                  << "";
        QTest::newRow("empty regexp") << "regexp:" << "block" << QStringList() << QStringList { "old.com" }
                                      << "regexp: — пустая регулярка" << "";
        // Input made of separators alone yields no entries, which is neither an error nor worth a
        // toast.
        QTest::newRow("nothing typed") << "  ,; " << "direct" << QStringList() << QStringList { "old.com" } << ""
                                       << "";
    }
    void addRules()
    {
        QFETCH(QString, input);
        QFETCH(QString, target);
        QFETCH(QStringList, direct);
        QFETCH(QStringList, proxy);
        QFETCH(QString, error);
        QFETCH(QString, toast);
        RoutingScreenState& state = make(RoutingConfig().withProxy({ QStringLiteral("old.com") }));
        // The target has to be set first, because addRulesTask() takes only the text and files it
        // under the state's current target.
        awaitTask(state.setRuleTargetTask(target));
        awaitTask(state.addRulesTask(input));
        QCOMPARE(state.routing().direct(), direct);
        QCOMPARE(state.routing().proxy(), proxy);
        QCOMPARE(stored(), state.routing());
        QCOMPARE(state.addError(), error);
        // value(0) gives an empty string when nothing was toasted, which matches the rows that
        // expect none.
        QCOMPARE(m_sheets->toasts.value(0), toast);
    }

    void serverTargetAsksForTheServerFirst()
    {
        RoutingScreenState& state = make();
        // No server answer is scripted, so the picker reports a dismissal.
        awaitTask(state.setRuleTargetTask(QStringLiteral("server")));
        QCOMPARE(state.ruleTarget(), QStringLiteral("vpn")); // dismissed: nothing changes
        awaitTask(state.addRulesTask(QStringLiteral("site.ru"))); // still vpn
        m_sheets->toasts.clear();

        // The first state is destroyed here, so from now on only the second may be used.
        RoutingScreenState& second = make();
        // The returned task is not awaited; the check after the dismissed picker relies on
        // "direct" having been applied by then.
        second.setRuleTargetTask(QStringLiteral("direct"));
        // "server" with no server picked: the picker opens and nothing is stored.
        m_sheets->servers = { std::nullopt };
        awaitTask(second.setRuleTargetTask(QStringLiteral("server")));
        QCOMPARE(second.ruleTarget(), QStringLiteral("direct"));
        m_sheets->servers = { QStringLiteral("Рига") };
        awaitTask(second.setRuleTargetTask(QStringLiteral("server")));
        // The state keeps the bare word "server" and the server's name apart. They are joined into
        // one target when rules are added, as the bank.ru rule below shows.
        QCOMPARE(second.ruleTarget(), QStringLiteral("server"));
        QCOMPARE(second.ruleServer(), QStringLiteral("Рига"));
        awaitTask(second.addRulesTask(QStringLiteral("bank.ru")));
        QCOMPARE(second.routing().targetOf(QStringLiteral("bank.ru")), std::optional(serverTarget(QStringLiteral("Рига"))));
        // The toast lower-cases the target's label, so Рига is shown as рига.
        QCOMPARE(m_sheets->toasts.last(), QStringLiteral("bank.ru — рига"));
    }

    // Steps run in order on one state, and the mode and rest are checked after the last one.
    void modes_data()
    {
        QTest::addColumn<QStringList>("steps"); // mode:on / mode:off
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("re-filter on") << QStringList { "blockedOnly:on" } << "blockedOnly" << "direct"
                                      << QStringList { "«Всё остальное» теперь идёт напрямую" };
        // Each change of the rest is announced once, so on and off give two toasts in that order.
        QTest::newRow("re-filter off") << QStringList { "blockedOnly:on", "blockedOnly:off" } << "all" << "vpn"
                                       << QStringList { "«Всё остальное» теперь идёт напрямую",
                                              "«Всё остальное» снова через VPN" };
        // The second step adds no toast: the rest was already direct after the first, so nothing
        // changed for the user to be told.
        QTest::newRow("whitelist over re-filter")
            << QStringList { "blockedOnly:on", "mobileWhitelist:on" } << "mobileWhitelist" << "direct"
            << QStringList { "«Всё остальное» теперь идёт напрямую" };
        // The whitelist mode switches on and off silently, and the rest ends at vpn.
        QTest::newRow("whitelist off") << QStringList { "mobileWhitelist:on", "mobileWhitelist:off" } << "all" << "vpn"
                                       << QStringList();
    }
    void modes()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, mode);
        QFETCH(QString, rest);
        QFETCH(QStringList, toasts);
        RoutingScreenState& state = make();
        for (const QString& step : steps) {
            // "blockedOnly:on" becomes the name blockedOnly and true; a second part other than
            // "on" means off.
            const QStringList parts = step.split(u':');
            state.setMode(parts[0], parts[1] == u"on");
        }
        QCOMPARE(routingModeName(state.routing().mode()), mode);
        QCOMPARE(state.rest(), rest);
        // The whole list is compared, so an extra toast fails the row as surely as a missing one.
        QCOMPARE(m_sheets->toasts, toasts);
        QCOMPARE(stored(), state.routing());
    }

    // The edit column selects what is done while connected: 0 nothing, 1 a toggle that cancels
    // itself out, 2 a changed rest.
    void leaving_data()
    {
        QTest::addColumn<int>("edit");
        QTest::addColumn<bool>("reconnects");
        QTest::newRow("no change") << 0 << false;
        QTest::newRow("preset off and on again") << 1 << false;
        QTest::newRow("real change") << 2 << true;
    }
    void leaving()
    {
        QFETCH(int, edit);
        QFETCH(bool, reconnects);
        RoutingScreenState& state = make(RoutingConfig().withPresets({ RoutingPreset::russia, RoutingPreset::ads }));
        AppController& c = m_fx.controller();
        RecordingDriver& driver = m_fx.useRecordingDriver();
        // Reports "running" as soon as a start is recorded, echoing its server id and check value,
        // so that connect() can complete without a real tunnel.
        driver.onStart = [&c](const RecordingDriver::Start& start) {
            c.vpn()->applyStatus(QVariantMap { { "status", "running" }, { "server", start.serverId },
                { "check", start.check }, { "since", 1'767'225'600'000.0 } });
        };
        awaitTask(c.connect());
        // The baseline: one start from the connect itself, so a second one later can only come
        // from leaving the screen.
        QCOMPARE(driver.starts.size(), 1);
        if (edit == 1) {
            // Switching a preset back on appends it, so [russia, ads] becomes [ads, russia]. The
            // order differs but the set is the same, and leaving must not reconnect for that.
            state.togglePreset(QStringLiteral("russia"), false);
            state.togglePreset(QStringLiteral("russia"), true);
            QCOMPARE(state.routing().presets(), (QList { RoutingPreset::ads, RoutingPreset::russia }));
        } else if (edit == 2) {
            state.setRest(QStringLiteral("direct"));
        }
        awaitTask(state.leaveTask());
        QCOMPARE(driver.starts.size(), reconnects ? 2 : 1);
    }

    void selection()
    {
        // Two proxy entries and one direct entry, so selecting all three gives a selection with
        // mixed targets.
        RoutingScreenState& state = make(RoutingConfig()
                                             .withProxy({ QStringLiteral("a.com"), QStringLiteral("b.com") })
                                             .withDirect({ QStringLiteral("c.com") }));
        state.startSelection(QStringLiteral("a.com"));
        QVERIFY(state.selecting());
        QVERIFY(state.isSelected(QStringLiteral("a.com")));
        QVERIFY(!state.allSelected());
        state.selectAll();
        QVERIFY(state.allSelected());
        QCOMPARE(state.selectedCount(), 3);

        // Mixed targets: no current row; a chosen target moves all and ends the selection.
        m_sheets->targets = { QStringLiteral("block") };
        // With several entries selected, the sheet's title is a count instead of a name.
        awaitTask(state.changeSelectedTargetsTask());
        QCOMPARE(m_sheets->asked.last(), QStringLiteral("target:Выбрано 3|-"));
        QCOMPARE(state.routing().block().size(), 3);
        QVERIFY(!state.selecting());

        // Dismissed: the selection stays.
        state.startSelection(QStringLiteral("a.com"));
        // With one entry selected, the title is the entry itself and its current target is marked:
        // block, where the previous step moved it.
        m_sheets->targets = { std::nullopt };
        awaitTask(state.changeSelectedTargetsTask());
        QCOMPARE(m_sheets->asked.last(), QStringLiteral("target:a.com|block"));
        QVERIFY(state.selecting());
        // Works on the selection that the dismissed sheet left in place, asks no sheet, and ends
        // the selection.
        state.deleteSelected();
        QVERIFY(!state.routing().targetOf(QStringLiteral("a.com")));
        QVERIFY(!state.selecting());
    }

    // An empty sheet or picked column stands for a dismissed sheet, and an empty result for no
    // answer. In pickerMark, empty skips the check, while "-" expects the server picker to open
    // with nothing marked.
    void chooseTarget_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("pickerMark");
        QTest::newRow("direct") << "vpn" << "direct" << "" << "direct" << false << "";
        // Picking the current target again still returns it, so a caller can tell this from a
        // dismissal.
        QTest::newRow("same again") << "block" << "block" << "" << "block" << false << "";
        // Deletion returns no target; it is reported through the bool, which is how it differs
        // from a dismissal.
        QTest::newRow("delete") << "vpn" << "delete" << "" << "" << true << "";
        QTest::newRow("dismissed") << "vpn" << "" << "" << "" << false << "";
        // The picker gets the bare name Рига without its prefix, and the picked name comes back
        // with the prefix put on again.
        QTest::newRow("server picked") << "server:Рига" << "server" << "Варшава" << "server:Варшава" << false << "Рига";
        QTest::newRow("server dismissed") << "vpn" << "server" << "" << "" << false << "-";
    }
    void chooseTarget()
    {
        QFETCH(QString, current);
        QFETCH(QString, sheet);
        QFETCH(QString, picked);
        QFETCH(QString, result);
        QFETCH(bool, deleted);
        QFETCH(QString, pickerMark);
        RoutingScreenState& state = make();
        m_sheets->targets = { sheet.isEmpty() ? std::nullopt : std::optional(sheet) };
        m_sheets->servers = { picked.isEmpty() ? std::nullopt : std::optional(picked) };
        // Passed by reference into the coroutine, so it has to stay alive until the task is done;
        // awaitTask() waits for that here.
        bool wasDeleted = false;
        const auto answer = awaitTask(state.chooseTarget(QStringLiteral("t"), current, wasDeleted));
        QCOMPARE(answer.value_or(QString()), result);
        QCOMPARE(wasDeleted, deleted);
        if (!pickerMark.isEmpty())
            QCOMPARE(m_sheets->asked.last(), QStringLiteral("server:") + pickerMark);
    }

    void groupsAndDeletedServer()
    {
        RoutingScreenState& state
            = make(RoutingConfig()
                       .withDirect({ QStringLiteral("d.com") })
                       .moveEntries({ QStringLiteral("x.com") }, serverTarget(QStringLiteral("Рига")))
                       .moveEntries({ QStringLiteral("y.com") }, serverTarget(QStringLiteral("Гон")))
                       .moveEntries({ QStringLiteral("z.com") }, serverTarget(QStringLiteral("🇩🇪  Берлин")))
                       .withProxy({ QStringLiteral("v.com") }));
        m_fx.controller().setLocations(
            { socksLocation(QStringLiteral("Рига")), socksLocation(QStringLiteral("🇩🇪  Берлин")) });
        const QVariantList groups = state.siteGroups();
        QCOMPARE(groups.size(), 5);
        QCOMPARE(groups[0].toMap().value("target").toString(), QStringLiteral("vpn"));
        QCOMPARE(groups[1].toMap().value("label").toString(), QStringLiteral("Напрямую"));
        QCOMPARE(groups[2].toMap().value("label").toString(), QStringLiteral("Рига"));
        QCOMPARE(groups[3].toMap().value("label").toString(), RoutingScreenState::kDeletedServerLabel);
        QCOMPARE(groups[3].toMap().value("count").toInt(), 1);
        // A live server is headed by its location's name as stored, flag and blanks too.
        QCOMPARE(groups[4].toMap().value("label").toString(), QStringLiteral("🇩🇪  Берлин"));
    }

    void addApps()
    {
        AppController& c = m_fx.make();
        Q_UNUSED(c);
        // org.old already has a target, so the picker must receive it as excluded.
        RoutingScreenState& state = make(RoutingConfig().setAppTargets({ QStringLiteral("org.old") }, kTargetDirect));
        // The device reports both apps, including the excluded one. That list is also where the
        // label for org.old comes from further down.
        m_fx.host().answerDeviceQueries(
            { QVariantMap { { "package", "org.old" }, { "label", "Старое" }, { "system", false } },
                QVariantMap { { "package", "org.tg" }, { "label", "Telegram" }, { "system", false } } },
            {});
        m_sheets->chosenApps = QStringList { QStringLiteral("org.tg") };
        awaitTask(state.addAppsTask());
        QCOMPARE(m_sheets->excluded, QStringList { QStringLiteral("org.old") });
        // The new app is appended behind org.old and goes to vpn, with no target chosen in this
        // test.
        QCOMPARE(state.routing().apps().last(), (std::pair { QStringLiteral("org.tg"), kTargetVpn }));
        QCOMPARE(m_sheets->toasts.last(), QStringLiteral("Приложение — через vpn"));
        QCOMPARE(state.appLabel(QStringLiteral("org.old")), QStringLiteral("Старое"));

        // A host that does not answer "apps" ends without a picker or a message.
        RoutingScreenState& silent = make();
        m_fx.host().clearAnswer(QStringLiteral("vorn/vpn"), QStringLiteral("apps"));
        awaitTask(silent.addAppsTask());
        QVERIFY(!m_sheets->asked.contains(QStringLiteral("apps")));
        QVERIFY(m_sheets->toasts.isEmpty());
    }

    void pickerFilters()
    {
        AppController& c = m_fx.make();
        c.setLocations({ socksLocation(QStringLiteral("Рига")), socksLocation(QStringLiteral("Варшава")) });
        c.setProxyLocations({ socksLocation(QStringLiteral("Мой прокси"), 1080, QStringLiteral("socks5://u:p@h:1")) });
        c.setChainLocations({ socksLocation(QStringLiteral("Цепь")) });
        // Two servers and one proxy make three. The chain is not offered, and searching for it by
        // name finds nothing either.
        QCOMPARE(routeServerChoices(c, QString()).size(), 3);
        // The query is trimmed and compared without case, so " рИГ " finds Рига.
        QCOMPARE(routeServerChoices(c, QStringLiteral(" рИГ ")).first().name(), QStringLiteral("Рига"));
        QCOMPARE(routeServerChoices(c, QStringLiteral("прокси")).size(), 1);
        QVERIFY(routeServerChoices(c, QStringLiteral("цепь")).isEmpty());

        const QList<InstalledApp> apps { { "com.b.Mail", "Почта", false }, { "com.a.sys", "Система", true },
            { "org.ruled", "Уже", false }, { "com.c.x", "альфа", false } };
        // Of four apps, the system one and the one that already has a rule drop out, leaving two.
        QCOMPARE(offeredApps(apps, { "org.ruled" }, QString(), false).size(), 2);
        // Labels sort without regard to case: by plain character codes the lower-case альфа would
        // come after Почта and Уже.
        QCOMPARE(offeredApps(apps, {}, QString(), false).first().label, QStringLiteral("альфа"));
        // A matching query does not bring in a system app by itself; the flag has to be on as
        // well.
        QCOMPARE(offeredApps(apps, {}, QStringLiteral("систем"), false).size(), 0);
        QCOMPARE(offeredApps(apps, {}, QStringLiteral("систем"), true).size(), 1);
        // The query is lower-cased, the package id is not.
        QCOMPARE(offeredApps(apps, {}, QStringLiteral("COM.B"), false).size(), 1);
        QCOMPARE(offeredApps(apps, {}, QStringLiteral("b.Mail"), false).size(), 0);

        AppPickerSheetState picker;
        picker.setApps(apps);
        QCOMPARE(picker.buttonText(), QStringLiteral("Выбери приложения"));
        // Choices survive a change of query: com.c.x no longer matches after the next line but
        // still counts, giving 2. They are kept in the order chosen.
        picker.setChosen(QStringLiteral("com.c.x"), true);
        picker.setQuery(QStringLiteral("почта"));
        picker.setChosen(QStringLiteral("com.b.Mail"), true);
        QCOMPARE(picker.buttonText(), QStringLiteral("Добавить (2)"));
        QCOMPARE(picker.chosen(), (QStringList { "com.c.x", "com.b.Mail" }));
    }

    void androidNote()
    {
        RoutingScreenState& state = make();
        // The note shows at 28 and is gone at 29, and 0 does not count as an old version. The
        // first element names the pair type that the other braces are converted to.
        for (const auto& [sdk, shown] : { std::pair { 0, false }, { 28, true }, { 29, false } }) {
            m_fx.controller().setAndroidSdk(sdk);
            QCOMPARE(state.showsAndroidNote(), shown);
        }
    }
};

// Supplies main(). The moc output is included below because the Q_OBJECT class is defined in this
// source file itself.
QTEST_MAIN(TestRoutingScreen)
#include "tst_routingscreen.moc"
