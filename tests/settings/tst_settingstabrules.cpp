/*
 * Checks the texts and rules behind the settings screens: Russian plural forms, rows that depend
 * on SDK level or mode, input limits, and which writes restart a tunnel. The text functions are
 * driven by data tables, while the state objects get a controller from the shared fixture and are
 * read back through their getters and the stored settings. Reconnect cases start from running(),
 * which makes the controller believe a tunnel is up, and then count the starts in the recording
 * driver. Tasks are waited on with QCoro::waitFor; calls that finish their work later are followed
 * by settle() before anything is counted.
 */
#include "peers/connectfixture.h"
#include "settings/advancedsettings.h"
#include "settings/allsettingsscreen.h"
#include "settings/behavioursettings.h"
#include "settings/pingsettings.h"
#include "settings/settingstab.h"

#include <QSignalSpy>
#include <QTest>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

namespace {
// Used both to register the host's answer and to look up its calls. The two must agree, or the
// check that no exemption was requested would pass on an empty list for the wrong reason.
const QString kVpn = QStringLiteral("vorn/vpn");
} // namespace

// The phone settings' rules: texts, rows that come and go, and the writes
// that reconnect a running tunnel.
class TestSettingsTabRules : public QObject {
    Q_OBJECT

    ControllerFixture m_fx;

    // A controller whose tunnel runs through the recording driver.
    AppController& running(RecordingDriver*& driver)
    {
        AppController& c = m_fx.make();
        driver = &m_fx.useRecordingDriver();
        c.setLocations({ socksLocation(QStringLiteral("Финляндия")) });
        c.settings().setSelectedLocation(QStringLiteral("Финляндия"));
        // The running state is fed in as a status message instead of by connecting, so the
        // driver's list of starts is still empty on return and a later count of 1 means one
        // reconnect.
        c.vpn()->applyStatus(QVariantMap { { "status", "running" }, { "server", "Финляндия" } });
        return c;
    }
    // Spins the event loop so that queued writes and reconnects can run. A fixed wait also serves
    // the cases where nothing may happen and there is no signal to wait for.
    void settle() { QTest::qWait(50); }

private Q_SLOTS:
    void appCount_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("text");
        // The last digit picks the form: 1 is singular, 2 to 4 take the second form, the rest the
        // third. The teens are the exception, so 112 is judged by its last two digits, 12, and
        // takes the third form although it ends in 2.
        QTest::newRow("1") << 1 << "1 приложение";
        QTest::newRow("21") << 21 << "21 приложение";
        QTest::newRow("3") << 3 << "3 приложения";
        QTest::newRow("22") << 22 << "22 приложения";
        QTest::newRow("5") << 5 << "5 приложений";
        QTest::newRow("11") << 11 << "11 приложений";
        QTest::newRow("12") << 12 << "12 приложений";
        QTest::newRow("112") << 112 << "112 приложений";
        QTest::newRow("0") << 0 << "0 приложений";
    }
    void appCount()
    {
        QFETCH(int, n);
        QFETCH(QString, text);
        QCOMPARE(appCountText(n), text);
    }

    void splitSummary()
    {
        // The mode picks the prefix and the count follows in the same plural forms as above. A
        // count of 0 becomes words instead of a number, and with splitting off the count is
        // ignored, as the 4 here shows.
        QCOMPARE(splitAppsSummary(SplitMode::include, 0), QStringLiteral("Только через VPN: пока никто"));
        QCOMPARE(splitAppsSummary(SplitMode::include, 2), QStringLiteral("Только через VPN: 2 приложения"));
        QCOMPARE(splitAppsSummary(SplitMode::exclude, 0), QStringLiteral("Мимо VPN: пока никто"));
        QCOMPARE(splitAppsSummary(SplitMode::exclude, 1), QStringLiteral("Мимо VPN: 1 приложение"));
        QCOMPARE(splitAppsSummary(SplitMode::off, 4), QStringLiteral("Все через VPN"));
    }

    void interval_data()
    {
        QTest::addColumn<int>("hours");
        QTest::addColumn<QString>("text");
        // Zero and negative hours both read as no automatic update.
        QTest::newRow("0") << 0 << "Не обновлять автоматически";
        QTest::newRow("-1") << -1 << "Не обновлять автоматически";
        QTest::newRow("1") << 1 << "Каждый час";
        QTest::newRow("3") << 3 << "Каждые 3 часа";
        QTest::newRow("24") << 24 << "Каждые 24 часа";
        QTest::newRow("6") << 6 << "Каждые 6 часов";
        QTest::newRow("12") << 12 << "Каждые 12 часов";
        // The wording without a number is kept for exactly 1. 21 keeps the plural "Каждые" and its
        // number, while the noun alone follows the last digit.
        QTest::newRow("21") << 21 << "Каждые 21 час";
        QTest::newRow("11") << 11 << "Каждые 11 часов";
    }
    void interval()
    {
        QFETCH(int, hours);
        QFETCH(QString, text);
        QCOMPARE(subscriptionIntervalText(hours), text);
    }

    void rows_data()
    {
        QTest::addColumn<int>("sdk");
        QTest::addColumn<bool>("advanced");
        QTest::addColumn<bool>("killSwitch");
        QTest::addColumn<bool>("liveUpdate");
        QTest::addColumn<bool>("systemLock");
        // 35 and 36 pin both sides of the threshold for the live update row. The rows at 34 vary
        // the two flags: the system lock row needs advanced mode and the kill switch together, and
        // either one alone leaves it hidden.
        QTest::newRow("sdk 35") << 35 << false << false << false << false;
        QTest::newRow("sdk 36") << 36 << false << false << true << false;
        QTest::newRow("advanced, kill switch off") << 34 << true << false << false << false;
        QTest::newRow("advanced, kill switch on") << 34 << true << true << false << true;
        QTest::newRow("kill switch on, advanced off") << 34 << false << true << false << false;
    }
    void rows()
    {
        QFETCH(int, sdk);
        QFETCH(bool, advanced);
        QFETCH(bool, killSwitch);
        QFETCH(bool, liveUpdate);
        QFETCH(bool, systemLock);
        AppController& c = m_fx.make();
        c.setAndroidSdk(sdk);
        c.settings().setAdvancedMode(advanced);
        c.settings().setKillSwitch(killSwitch);
        SettingsTabState tab;
        tab.setController(&c);
        QCOMPARE(tab.showLiveUpdate(), liveUpdate);
        // The value does not depend on the row being shown: at SDK 35 the row is hidden and the
        // setting still reads as on.
        QVERIFY(tab.liveUpdate()); // on by default
        QCOMPARE(tab.advancedMode(), advanced);
        QCOMPARE(tab.showSystemLock(), systemLock);
        // Follows the kill switch alone, so the last data row expects the blocking text even with
        // advanced mode off.
        QCOMPARE(tab.killSwitchSubtitle(),
            killSwitch ? QStringLiteral("Без VPN интернет блокирован до переподключения")
                       : QStringLiteral("Не пускать трафик мимо VPN, если он упал"));
    }

    void supportRow()
    {
        AppController& c = m_fx.make();
        SettingsTabState tab;
        tab.setController(&c);
        QCOMPARE(tab.supportSubtitle(), QStringLiteral("Ответим в Telegram"));
        // The tab is not given the controller again after this write, so its getters have to read
        // the current settings and not a copy taken in setController().
        c.settings().setSubscriptionUrl(QStringLiteral("https://s.vorn-link.net/sub/abc"));
        QCOMPARE(tab.supportSubtitle(), QStringLiteral("Чат прямо в приложении"));
        QCOMPARE(tab.subscriptionUrl(), QStringLiteral("https://s.vorn-link.net/sub/abc"));
    }

    // Keep-awake on asks for the exemption before the reconnect; off reconnects without it.
    void keepAwake()
    {
        RecordingDriver* driver = nullptr;
        AppController& c = running(driver);
        // Stays at -1 if the host is not asked at all. The answer callback records how many starts
        // existed at that moment, so 0 proves the request came before the reconnect; the reverse
        // order would give 1.
        int startsAtExemption = -1;
        m_fx.host().setAnswer(kVpn, QStringLiteral("batteryExemption"), [&](const QVariant&) {
            startsAtExemption = int(driver->starts.size());
            return QVariant();
        });
        SettingsTabState tab;
        tab.setController(&c);
        QSignalSpy notified(&c, &AppController::changed);
        QCoro::waitFor(tab.changeKeepAwake(true));
        QVERIFY(c.settings().keepAwake());
        QCOMPARE(startsAtExemption, 0);
        QCOMPARE(driver->starts.size(), 1);
        QVERIFY(notified.size() >= 1);

        // Clears the host's call log so that the empty list below speaks for the second change
        // alone. The driver's starts are not cleared, which is why the next count is 2 and not 1.
        m_fx.host().clearCalls();
        QCoro::waitFor(tab.changeKeepAwake(false));
        QVERIFY(m_fx.host().callsTo(kVpn, QStringLiteral("batteryExemption")).isEmpty());
        QCOMPARE(driver->starts.size(), 2);
        QCOMPARE(tab.keepAwakeSubtitle(), QStringLiteral("Если VPN отключается во сне"));
    }

    void killSwitchReconnects()
    {
        RecordingDriver* driver = nullptr;
        AppController& c = running(driver);
        SettingsTabState tab;
        tab.setController(&c);
        QCoro::waitFor(tab.changeKillSwitch(true));
        QVERIFY(c.settings().killSwitch());
        QCOMPARE(driver->starts.size(), 1);
    }

    void mtu_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("stored"); // 0: nothing stored
        // Whole numbers are trimmed and then clamped to 1280..9000, so " 20000 " is stored as
        // 9000. Text that is not a whole number is refused, and "1400.5" is not rounded.
        QTest::newRow("500") << "500" << 1280;
        QTest::newRow("20000") << " 20000 " << 9000;
        QTest::newRow("1400") << "1400" << 1400;
        QTest::newRow("letters") << "abc" << 0;
        QTest::newRow("fraction") << "1400.5" << 0;
    }
    void mtu()
    {
        QFETCH(QString, text);
        QFETCH(int, stored);
        RecordingDriver* driver = nullptr;
        AppController& c = running(driver);
        // Differs from every stored value in the table, so an accepted text is a real change and a
        // refused one is visible as 1500 left in place.
        c.settings().setMtu(1500);
        AllSettingsState all;
        all.setController(&c);
        // The verdict comes back at once, while the write and the reconnect are checked after
        // settle(). A refused text must not restart the tunnel.
        QCOMPARE(all.saveMtuText(text), stored != 0);
        settle();
        QCOMPARE(c.settings().mtu(), stored ? stored : 1500);
        QCOMPARE(driver->starts.size(), stored ? 1 : 0);
    }

    // What the dialog says under the field as it is typed.
    void mtuNote_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("note");
        // No note appears when the number would be stored as typed. Outside the range the note
        // names the clamped value, which has to match what mtu() expects to be stored; without a
        // number there is no value to name.
        QTest::newRow("in range") << "1400"
                                  << "";
        QTest::newRow("99999") << "99999"
                               << "MTU от 1280 до 9000: сохранится 9000";
        QTest::newRow("500") << "500"
                             << "MTU от 1280 до 9000: сохранится 1280";
        QTest::newRow("letters") << "abc"
                                 << "MTU — целое число от 1280 до 9000";
        QTest::newRow("empty") << ""
                               << "MTU — целое число от 1280 до 9000";
    }
    void mtuNote()
    {
        QFETCH(QString, text);
        QFETCH(QString, note);
        QCOMPARE(mtuInputNote(text), note);
    }

    void defaultMtu()
    {
        AppController& c = m_fx.make();
        c.settings().setMtu(1400);
        AllSettingsState all;
        all.setController(&c);
        QCOMPARE(all.mtuSubtitle(), QStringLiteral("1400"));
        // The maximum, 9000, is also the default. The suffix appears even though the value was
        // written explicitly, so it depends on the value and not on whether one was stored.
        QCoro::waitFor(all.applyMtu(kMaxMtu));
        QCOMPARE(all.mtuSubtitle(), QStringLiteral("9000 · по умолчанию"));
    }

    void lanSummary()
    {
        AppController& c = m_fx.make();
        QCOMPARE(lanProxySummary(c.settings()), QStringLiteral("Выкл"));
        c.settings().setLanProxyEnabled(true);
        c.settings().setSocksPort(1090);
        // 1090 was set above; the HTTP port was not touched, so 2081 is what a new controller
        // holds.
        QCOMPARE(lanProxySummary(c.settings()), QStringLiteral("Вкл · SOCKS5 1090, HTTP 2081"));
    }

    void behaviourReconnectsOnLeaving()
    {
        RecordingDriver* driver = nullptr;
        AppController& c = running(driver);
        BehaviourSettingsState behaviour;
        behaviour.setController(&c);
        // Leaving the screen reconnects without comparing settings, so one start is expected here
        // too.
        behaviour.left(); // nothing changed
        settle();
        QCOMPARE(driver->starts.size(), 1);
    }

    void pingSummary_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("text");
        // The target is added for the HTTP method; TCP and speed ignore it.
        QTest::newRow("tcp") << "tcp"
                             << "custom"
                             << "TCP пинг";
        QTest::newRow("http custom") << "http"
                                     << "custom"
                                     << "HTTP пинг через прокси · Свой URL";
        QTest::newRow("http default") << "http"
                                      << "google"
                                      << "HTTP пинг через прокси · Google (generate_204)";
        QTest::newRow("speed") << "speed"
                               << "google"
                               << "Тест скорости";
        // An unknown method falls back to the HTTP wording, and here no target follows it.
        QTest::newRow("unknown method") << "xyz"
                                        << "cloudflare"
                                        << "HTTP пинг через прокси";
    }
    void pingSummary()
    {
        QFETCH(QString, method);
        QFETCH(QString, target);
        QFETCH(QString, text);
        // The qualifier is needed because the test slot of the same name hides the free function.
        QCOMPARE(vorn::pingSummary(method, target), text);
    }

    void customPingUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        // The spaces around this address check the trimming. The refused rows cover a loopback
        // name, a private address and another scheme.
        QTest::newRow("public") << " https://example.com/ping " << true;
        QTest::newRow("localhost") << "http://localhost:8080/" << false;
        QTest::newRow("private network") << "http://192.168.1.10/" << false;
        QTest::newRow("not http") << "ftp://example.com/" << false;
    }
    void customPingUrl()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        AppController& c = m_fx.make();
        PingSettingsState ping;
        ping.setController(&c);
        // The return value is the error text, and an empty string means success.
        QCOMPARE(ping.saveCustomUrl(url), accepted ? QString() : kCustomUrlError);
        settle();
        // A refused address leaves both settings alone, so the target stays at google. An accepted
        // one is stored trimmed and also switches the target to custom.
        QCOMPARE(c.settings().pingCustomUrl(), accepted ? url.trimmed() : QString());
        QCOMPARE(ping.target(), accepted ? QStringLiteral("custom") : QStringLiteral("google"));
    }

    void debugModeAndDeviceId()
    {
        AppController& c = m_fx.make();
        AdvancedSettingsState advanced;
        advanced.setController(&c);
        QVERIFY(!advanced.debugMode());
        advanced.setDebugMode(true);
        settle();
        // Read from the controller's settings and not from the state object, so the write itself
        // is checked.
        QVERIFY(c.settings().debugMode());
        const QString id = advanced.copyDeviceId();
        QVERIFY(!id.isEmpty());
        QCOMPARE(advanced.copyDeviceId(), id); // stored once, then read
    }
};

// The class with Q_OBJECT lives in a .cpp file, so its moc output has to be included at the end of
// that same file, after the class is complete.
QTEST_MAIN(TestSettingsTabRules)
#include "tst_settingstabrules.moc"
