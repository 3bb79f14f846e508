#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "peers/settingsfixture.h"
#include "platform/filepanels.h"
#include "platform/keyvaluestore.h"
#include "platform/systemshare.h"
#include "settings/backup.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vorn;
using namespace vorn::test;
using json = nlohmann::ordered_json;

namespace {

// A store with one key of each section and of each kind.
void fill(SettingsStore& s)
{
    s.setSplitMode(SplitMode::include);
    s.setSplitApps({ QStringLiteral("org.telegram"), QStringLiteral("com.bank") });
    s.setSubscriptionUrl(QStringLiteral("https://s.vorn-link.net/sub/abc"));
    s.setSelectedLocation(QStringLiteral("Германия"));
    s.setPinned({ QStringLiteral("Германия") });
    // An integer, a boolean and a fraction follow, so that roundTrip() can tell whether each keeps
    // its kind.
    s.setMtu(1400);
    s.setHaptics(false);
    s.setUiScale(1.25);
    s.setPingCustomUrl(QStringLiteral("https://example.com/ping"));
    // Written by raw key. The device id is no part of a backup, and roundTrip() needs it in the
    // source store to show that it does not travel.
    s.keyValues().setString(QStringLiteral("vorn_hwid"), QStringLiteral("device-1"));
    s.keyValues().setString(QStringLiteral("vorn_window_bounds"), QStringLiteral("{}"));
}

// Keeps the order of the document, since ordered_json does not sort its keys. Comparing the result
// with a list therefore checks the order of the export as well as its content.
QStringList keysOf(const json& values)
{
    QStringList out;
    for (const auto& [key, value] : values.items())
        out << QString::fromStdString(key);
    return out;
}

// Builds a file in the current layout without the "vorn_backup" marker, so {"vorn2_mtu":1300}
// becomes {"values":{"vorn2_mtu":1300}}. An import of it has to recognise the layout by "values"
// alone.
QByteArray current(const json& values)
{
    return QByteArray::fromStdString(json({ { "values", values } }).dump());
}

} // namespace

// Export and import of the settings, both file formats, against real stores.
class TestSettingsBackup : public QObject {
    Q_OBJECT

    SettingsFixture m_from;
    // A second store, so that an imported value can only have come through the file.
    SettingsFixture m_to;

private Q_SLOTS:
    void sections_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("section");
        QTest::newRow("split mode") << "vorn2_split_mode" << int(BackupSection::splitTunneling);
        QTest::newRow("split apps") << "vorn2_split_apps" << int(BackupSection::splitTunneling);
        QTest::newRow("link") << "vorn2_subscription_url" << int(BackupSection::subscription);
        QTest::newRow("body") << "vorn2_subscription_body" << int(BackupSection::subscription);
        QTest::newRow("selected") << "vorn2_selected_location" << int(BackupSection::subscription);
        QTest::newRow("aliases") << "vorn2_aliases" << int(BackupSection::subscription);
        QTest::newRow("pinned") << "vorn2_pinned" << int(BackupSection::subscription);
        QTest::newRow("hidden") << "vorn2_hidden" << int(BackupSection::subscription);
        QTest::newRow("mtu") << "vorn2_mtu" << int(BackupSection::appSettings);
        QTest::newRow("proxies") << "vorn2_proxies" << int(BackupSection::appSettings);
    }
    void sections()
    {
        QFETCH(QString, key);
        QFETCH(int, section);
        QCOMPARE(int(backupSectionOf(key)), section);
        // The flags stand for split tunnelling, subscription and application settings, in that
        // order. With all three off, no key of the table may be selected.
        BackupSelection none { false, false, false };
        QVERIFY(!none.selects(key));
        // Even the default selection, which takes all three sections, leaves the device id out.
        QVERIFY(!BackupSelection().selects(QStringLiteral("vorn_hwid")));
    }

    void exportSections_data()
    {
        QTest::addColumn<bool>("split");
        QTest::addColumn<bool>("subscription");
        QTest::addColumn<bool>("app");
        QTest::addColumn<QStringList>("keys");
        // Only keys that are really stored are exported: fill() sets the link, the selected
        // location and the pinned list, so the body, aliases and hidden keys of the same section
        // do not appear. The names are expected in alphabetical order.
        QTest::newRow("subscription only")
            << false << true << false
            << QStringList { "vorn2_pinned", "vorn2_selected_location", "vorn2_subscription_url" };
        // With nothing ticked the document still has a "values" object, just an empty one.
        QTest::newRow("none") << false << false << false << QStringList {};
        QTest::newRow("split only") << true << false << false << QStringList { "vorn2_split_apps", "vorn2_split_mode" };
    }
    void exportSections()
    {
        QFETCH(bool, split);
        QFETCH(bool, subscription);
        QFETCH(bool, app);
        QFETCH(QStringList, keys);
        SettingsStore& s = m_from.fresh();
        fill(s);
        const json document = json::parse(backupDocument(m_from.kv(), { split, subscription, app }).toStdString());
        QVERIFY(document["vorn_backup"] == 1);
        QVERIFY(document["values"].is_object());
        QCOMPARE(keysOf(document["values"]), keys);
    }

    // Exported on one store, imported into a fresh one: values and kinds kept.
    void roundTrip()
    {
        SettingsStore& from = m_from.fresh();
        fill(from);
        const QByteArray file = backupDocument(m_from.kv(), {});
        // The file is indented by two spaces, so it stays readable as text.
        QVERIFY(file.contains("\n  \"values\""));
        SettingsStore& to = m_to.fresh();
        // The result tells the layout, not success: false for a current file, true for a legacy
        // one. A refusal is thrown as BackupRefused.
        QVERIFY(!importBackupBytes(to, file, {}));
        QCOMPARE(to.splitMode(), SplitMode::include);
        QCOMPARE(to.splitApps(), from.splitApps());
        QCOMPARE(to.subscriptionUrl(), from.subscriptionUrl());
        QCOMPARE(to.mtu(), 1400);
        QVERIFY(!to.haptics());
        QCOMPARE(to.uiScale(), 1.25);
        // Looks at the stored variant itself, because mtu() and uiScale() could return the right
        // number even if the integer had been stored as a fraction.
        QCOMPARE(m_to.kv().value(QStringLiteral("vorn2_mtu")).typeId(), int(QMetaType::LongLong));
        QCOMPARE(m_to.kv().value(QStringLiteral("vorn2_ui_scale")).typeId(), int(QMetaType::Double));
        QVERIFY(!m_to.kv().contains(QStringLiteral("vorn_hwid")));
        QVERIFY(collectStoredSettings(m_to.kv()) == collectStoredSettings(m_from.kv()));
    }

    void importCurrent_data()
    {
        QTest::addColumn<QByteArray>("values");
        QTest::addColumn<bool>("app");
        QTest::addColumn<bool>("split");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored"); // invalid: not written
        QTest::newRow("haptics without vorn_backup")
            << QByteArray(R"({"vorn2_haptics":false})") << true << true << "vorn2_haptics" << QVariant(false);
        // Items of a list are turned into text one by one, so the number 1 becomes "1" and a null
        // inside the list becomes "null".
        QTest::newRow("list with null") << QByteArray("{\"vorn2_proxies\":[1,\"socks5://a:1\",null]}") << true << true
                                        << "vorn2_proxies" << QVariant(QStringList { "1", "socks5://a:1", "null" });
        // Outside a list a null is not turned into text: the key stays unwritten, as it does for
        // an object.
        QTest::newRow("null skipped") << QByteArray(R"({"vorn2_sort_x":null})") << true << true << "vorn2_sort_x"
                                      << QVariant();
        QTest::newRow("object skipped") << QByteArray(R"({"vorn2_thing":{"a":1}})") << true << true << "vorn2_thing"
                                        << QVariant();
        QTest::newRow("device id skipped")
            << QByteArray(R"({"vorn_hwid":"other"})") << true << true << "vorn_hwid" << QVariant();
        QTest::newRow("unticked split skipped")
            << QByteArray(R"({"vorn2_split_mode":"exclude"})") << true << false << "vorn2_split_mode" << QVariant();
        // A key need not be known to be imported; its kind is then taken from the JSON value.
        QTest::newRow("unknown fraction kept")
            << QByteArray(R"({"vorn2_new_ratio":0.5})") << true << true << "vorn2_new_ratio" << QVariant(0.5);
        // A number out of range does not refuse the file but is brought to the nearest limit, here
        // from 100000 to 9000.
        QTest::newRow("mtu clamped") << QByteArray(R"({"vorn2_mtu":100000})") << true << true << "vorn2_mtu"
                                     << QVariant(qint64(9000));
    }
    void importCurrent()
    {
        QFETCH(QByteArray, values);
        QFETCH(bool, app);
        QFETCH(bool, split);
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        SettingsStore& to = m_to.fresh();
        // The selection wants split tunnelling first, while the table lists the application column
        // before it. The result is not checked here, only what reached the store.
        importBackupBytes(to, current(json::parse(values.toStdString())), { split, true, app });
        // A key that was not written reads as an invalid QVariant, which is what the skipping rows
        // expect.
        QCOMPARE(m_to.kv().value(key), stored);
    }

    // A refused file changes nothing, also the values before the bad one.
    void refusedFilesWriteNothing_data()
    {
        QTest::addColumn<QByteArray>("file");
        // The valid haptics value stands before the bad one, so an import that wrote while still
        // checking would be caught having changed it.
        QTest::newRow("private ping address")
            << current(json::parse("{\"vorn2_haptics\":false,\"vorn2_ping_custom_url\":\"http://192.168.0.1/\"}"));
        // A number given as text is refused rather than converted.
        QTest::newRow("wrong kind") << current(json::parse(R"({"vorn2_haptics":false,"vorn2_mtu":"1400"})"));
        QTest::newRow("fraction for an integer")
            << current(json::parse(R"({"vorn2_haptics":false,"vorn2_mtu":1400.5})"));
        QTest::newRow("no values") << QByteArray(R"({"vorn_backup":1})");
        QTest::newRow("values not an object") << QByteArray(R"({"values":[]})");
        QTest::newRow("not json") << QByteArray("vorn2_haptics=false");
        // The byte 0xff never occurs in UTF-8. The row is given as raw bytes because json::parse,
        // used in the rows above, would already throw while the table is being built.
        QTest::newRow("bad utf-8") << QByteArray("{\"values\":{\"vorn2_font\":\"\xff\"}}");
        // The file holds nothing but a subscription, and the test below leaves that section
        // unticked, so nothing is left to import.
        QTest::newRow("legacy with nothing ticked in it") << QByteArray(
            "{\"format\":\"vorn_backup\",\"data\":{\"subscriptions\":[{\"url\":\"https://s.vorn-link.net/sub/x\"}]}}");
    }
    void refusedFilesWriteNothing()
    {
        QFETCH(QByteArray, file);
        SettingsStore& to = m_to.fresh();
        // The opposite of the false in the files, so that a partial write shows up.
        to.setHaptics(true);
        const json before = collectStoredSettings(m_to.kv());
        const QStringList keysBefore = m_to.kv().keys();
        QVERIFY_THROWS_EXCEPTION(BackupRefused, importBackupBytes(to, file, { true, false, true }));
        QVERIFY(collectStoredSettings(m_to.kv()) == before);
        // The raw keys are counted too, which catches a stray key that the collected settings
        // might not include.
        QCOMPARE(m_to.kv().keys().size(), keysBefore.size());
    }

    void legacyRoutesOnly()
    {
        SettingsStore& to = m_to.fresh();
        // The old routing has no "direct" in it, so finding that word at the end proves that the
        // text was rebuilt from the imported routes.
        to.setRoutingText(QStringLiteral("{\"mode\":\"all\"}"));
        // Both flags start out set. If the import left them alone, the migrations would count as
        // done and the new routes would never become the routing.
        to.setFlag(QStringLiteral("vorn2_routing_migrated"), true);
        to.setFlag(QStringLiteral("vorn2_routes_migrated"), true);
        const QByteArray file
            = R"({"format":"vorn_backup","data":{"routes":[{"target":"direct","content":"allTraffic"}]}})";
        // Only the application settings are ticked, and the routes are taken, so they belong to
        // that section.
        QVERIFY(importBackupBytes(to, file, { false, false, true }));
        // The routes are kept under their legacy key as compact JSON text, and the migration reads
        // them from there.
        QCOMPARE(m_to.kv().getString(QStringLiteral("vorn_routes")),
            std::optional<QString>(QStringLiteral(R"([{"target":"direct","content":"allTraffic"}])")));
        // The migrations ran again: their flags are back and the routes became the routing.
        QVERIFY(to.flag(QStringLiteral("vorn2_routing_migrated")));
        QVERIFY(to.flag(QStringLiteral("vorn2_routes_migrated")));
        QVERIFY(to.routingText().has_value());
        QVERIFY(to.routingText()->contains(QStringLiteral("direct")));
    }

    void legacySections()
    {
        // The store starts with another link and another split mode than the file brings, so the
        // checks below cannot pass on old values.
        SettingsStore& to = m_to.fresh();
        to.setSubscriptionUrl(QStringLiteral("https://s.vorn-link.net/sub/old"));
        to.setSplitMode(SplitMode::exclude);
        to.setFlag(QStringLiteral("vorn2_migrated"), true);
        const QByteArray file
            = "{\"format\":\"vorn_backup\",\"data\":{\n"
              "            \"splitTunneling\":{\"includePackages\":[\"org.telegram\",5],\"excludePackages\":null},\n"
              "            \"subscriptions\":[{\"name\":\"x\"},{\"url\":\"https://s.vorn-link.net/sub/new\"}],\n"
              "            \"servers\":{\"items\":[{\"id\":\"a\",\"customName\":\"Дом\"}],\"activeServerId\":\"a\"},\n"
              "            \"appSettings\":{\"themePresetId\":\"ocean\"}}}";
        QVERIFY(importBackupBytes(to, file, {}));
        // The first subscription has no address and is passed over; the link comes from the
        // second.
        QCOMPARE(to.subscriptionUrl(), std::optional<QString>(QStringLiteral("https://s.vorn-link.net/sub/new")));
        // The active server is given by id "a", and the location is selected by the custom name
        // found under that id.
        QCOMPARE(to.selectedLocationId(), std::optional<QString>(QStringLiteral("Дом")));
        // The list of included packages decides the mode, and its number 5 is stored as the text
        // "5".
        QCOMPARE(to.splitMode(), SplitMode::include);
        QCOMPARE(to.splitApps(), (QStringList { "org.telegram", "5" }));
        // A null list is stored as an empty one, not left out.
        QCOMPARE(m_to.kv().getStringList(QStringLiteral("vorn_exclude_packages")),
            std::optional<QStringList>(QStringList()));
        // The theme preset of the legacy file is not turned into a palette.
        QVERIFY(!m_to.kv().contains(QStringLiteral("vorn2_palette")));
        QVERIFY(to.flag(QStringLiteral("vorn2_migrated")));
    }

    // The screen: the export's file is owner-only in the application's own
    // folder and gone after the share; an import while connected reconnects.
    void screenExportAndImport()
    {
        ControllerFixture fx;
        AppController& c = fx.make();
        RecordingDriver& driver = fx.useRecordingDriver();
        c.setLocations({ socksLocation(QStringLiteral("Финляндия")) });
        c.settings().setSelectedLocation(QStringLiteral("Финляндия"));
        fill(c.settings());
        QTemporaryDir dir;
        BackupScreenState screen;
        screen.setController(&c);
        screen.setExportDirectory(dir.filePath(QStringLiteral("export")));
        auto share = std::make_unique<RecordingSystemShare>();
        // The screen takes ownership of the share below, so this plain pointer is kept for reading
        // its records and is valid only while the screen holds that share.
        RecordingSystemShare* shares = share.get();
        screen.setShare(std::move(share));
        // Unticked so that the exported bytes can be searched for a subscription key that must not
        // be there.
        screen.setSubscription(false);
        QCoro::waitFor(screen.exportToFile());
        QCOMPARE(shares->shares().size(), 1);
        QCOMPARE(shares->shares().first().subject, QStringLiteral("Резервная копия vorn"));
        QCOMPARE(shares->shares().first().text, QString());
        // The record keeps the path, permissions and bytes as they were when shared, since the
        // file itself is already deleted when the export returns.
        const auto& file = shares->shares().first().files.first();
        QVERIFY(file.path.startsWith(dir.filePath(QStringLiteral("export/vorn-backup-"))));
        // The test's own folder may itself lie under the temporary directory, so this only rules
        // out a file placed directly in its root.
        QVERIFY(!file.path.startsWith(QDir::tempPath() + QStringLiteral("/vorn-backup")));
        // Masks the read and write bits of the group and of others; an empty result means that
        // none of the four is set.
        QCOMPARE(file.permissions
                & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
            QFileDevice::Permissions());
        QVERIFY(file.permissions & QFileDevice::ReadOwner);
        QVERIFY(!QFileInfo::exists(file.path));
        QVERIFY(!file.bytes.contains("vorn2_subscription_url"));
        QVERIFY(file.bytes.contains("vorn2_split_mode"));

        // Import it back while connected.
        const QString saved = dir.filePath(QStringLiteral("saved.json"));
        QFile out(saved);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(R"({"values":{"vorn2_mtu":1300}})");
        out.close();
        // Reports a running tunnel without starting one, which makes the import below happen while
        // connected.
        c.vpn()->applyStatus(QVariantMap { { "status", "running" }, { "server", "Финляндия" } });
        StandInFilePanels panels;
        panels.setPick([saved] { return std::optional<QString>(saved); });
        screen.setFilePanels(&panels);
        QSignalSpy toasts(&screen, &BackupScreenState::toastShown);
        QCoro::waitFor(screen.importFromFile());
        // The reconnect shows up as one recorded start. It is waited for because it may follow
        // after the import has finished.
        VORN_TRY_COMPARE(driver.starts.size(), 1);
        QCOMPARE(c.settings().mtu(), 1300);
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().first().toString(), QStringLiteral("Восстановлено из файла"));

        // Overwrites the same path, so the picker set above now hands out a file that is no
        // backup.
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write("not a backup");
        out.close();
        QCoro::waitFor(screen.importFromFile());
        QCOMPARE(toasts.last().first().toString(), QStringLiteral("Это не резервная копия vorn"));
        // Still the one start from before: a refused file shows its toast but does not reconnect.
        QCOMPARE(driver.starts.size(), 1);
    }
};

QTEST_MAIN(TestSettingsBackup)
#include "tst_settingsbackup.moc"
