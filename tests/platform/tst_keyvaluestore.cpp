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
};

QTEST_GUILESS_MAIN(TestKeyValueStore)
#include "tst_keyvaluestore.moc"
