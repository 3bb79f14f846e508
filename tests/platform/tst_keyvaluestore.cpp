#include "peers/testdirs.h"
#include "platform/keyvaluestore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vorn;

class TestKeyValueStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTripAcrossRestart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sub/settings.json"));
        {
            KeyValueStore store(path);
            store.setBool(QStringLiteral("b"), true);
            store.setInt(QStringLiteral("i"), 1'767'225'600'123LL);
            store.setDouble(QStringLiteral("d"), 1.0);
            store.setString(QStringLiteral("s"), QStringLiteral("привет \"x\""));
            store.setStringList(QStringLiteral("l"), {QStringLiteral("a"), QString(), QStringLiteral("в")});
            store.setString(QStringLiteral("gone"), QStringLiteral("x"));
            store.remove(QStringLiteral("gone"));
            QVERIFY(store.flush());
        }
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
        QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());
        KeyValueStore again(path);
        QCOMPARE(again.getBool(QStringLiteral("b")), std::optional<bool>(true));
        QCOMPARE(again.getInt(QStringLiteral("i")), std::optional<qint64>(1'767'225'600'123LL));
        QCOMPARE(again.getDouble(QStringLiteral("d")), std::optional<double>(1.0));
        QCOMPARE(again.getString(QStringLiteral("s")), std::optional<QString>(QStringLiteral("привет \"x\"")));
        QCOMPARE(again.getStringList(QStringLiteral("l"))->size(), 3);
        QVERIFY(!again.contains(QStringLiteral("gone")));
        // A value of another kind is not converted into text.
        QVERIFY(!again.getString(QStringLiteral("b")));
    }

    void writesAreCoalescedOnTheEventLoop()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        KeyValueStore store(path);
        int writes = 0;
        connect(&store, &KeyValueStore::persisted, this, [&] { ++writes; });
        for (int i = 0; i < 10; ++i)
            store.setInt(QStringLiteral("n"), i);
        QVERIFY(!QFile::exists(path));
        QTRY_COMPARE(writes, 1);
        QCOMPARE(KeyValueStore(path).getInt(QStringLiteral("n")), std::optional<qint64>(9));
    }

    void interruptedWriteLeavesOldContent()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        {
            KeyValueStore store(path);
            store.setString(QStringLiteral("k"), QStringLiteral("old"));
            store.flush();
        }
        // A crash mid-write leaves only a half-written temporary file beside the real one.
        QFile partial(path + QStringLiteral(".XyZ123"));
        QVERIFY(partial.open(QIODevice::WriteOnly));
        partial.write("{\"k\":{\"kind\":\"string\",\"val");
        partial.close();
        KeyValueStore store(path);
        QCOMPARE(store.getString(QStringLiteral("k")), std::optional<QString>(QStringLiteral("old")));
        QVERIFY(store.lastOpenProblem().isEmpty());
    }

    void unreadableFileIsMovedAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        QFile bad(path);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("{not json");
        bad.close();
        KeyValueStore store(path);
        QVERIFY(store.keys().isEmpty());
        QVERIFY(store.lastOpenProblem().contains(QStringLiteral("moved")));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("settings.json.broken-*")}).size(), 1);
        store.setBool(QStringLiteral("x"), true);
        QVERIFY(store.flush());
        QCOMPARE(KeyValueStore(path).getBool(QStringLiteral("x")), std::optional<bool>(true));
    }

    // A file that is not a JSON object as a whole still starts empty.
    void wholeFileUnreadable_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("truncated") << QByteArray(R"({"a":{"kind":"bool","value":tr)");
        QTest::newRow("not an object") << QByteArray(R"([{"kind":"bool","value":true}])");
        QTest::newRow("invalid UTF-8") << QByteArray("{\"a\":{\"kind\":\"string\",\"value\":\"\xff\xfe\"}}");
    }

    void wholeFileUnreadable()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        KeyValueStore store(path);
        QVERIFY(store.keys().isEmpty());
        QVERIFY(!store.lastOpenProblem().isEmpty());
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("settings.json.broken-*")}).size(), 1);
    }

    // Entries that do not read are set aside one by one; every other setting stays.
    void damagedEntriesCostOnlyThemselves()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        // Five damaged entries among good ones, one per way an entry can fail to read.
        QFile fixture(test::dataDir() + QStringLiteral("/settings/damaged-entries.json"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        const QByteArray content = fixture.readAll();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        KeyValueStore store(path);
        QCOMPARE(store.getString(QStringLiteral("vorn2_subscription_url")),
                 std::optional<QString>(QStringLiteral("https://s.example/sub/abc")));
        QCOMPARE(store.getStringList(QStringLiteral("vorn2_proxies")),
                 std::optional<QStringList>(QStringList{QStringLiteral("socks5://h:1080")}));
        QCOMPARE(store.getStringList(QStringLiteral("vorn2_pinned")),
                 std::optional<QStringList>(QStringList{QStringLiteral("Германия")}));
        QCOMPARE(store.getDouble(QStringLiteral("vorn2_ui_scale")), std::optional<double>(1.0));
        QCOMPARE(store.getBool(QStringLiteral("vorn2_haptics")), std::optional<bool>(false));
        for (const char* key : {"vorn2_mtu", "vorn2_no_kind", "vorn2_not_object", "vorn2_list_of_numbers",
                                "vorn2_unknown_kind"}) {
            QVERIFY2(!store.contains(QString::fromLatin1(key)), key);
            QVERIFY2(store.lastOpenProblem().contains(QString::fromLatin1(key)), qPrintable(store.lastOpenProblem()));
        }
        // The whole original stays aside, and the store file itself is still in place.
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("settings.json.broken-*")});
        QCOMPARE(aside.size(), 1);
        QFile kept(dir.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
        QVERIFY(QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestKeyValueStore)
#include "tst_keyvaluestore.moc"
