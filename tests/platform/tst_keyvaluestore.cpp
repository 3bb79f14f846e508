/*
 * Exercises the settings store through its public calls and through the files it leaves on disk.
 * Some tests write values, flush them or let the event loop do it, and then open a second
 * KeyValueStore on the same path, which plays the part of a restart and shows what really reached
 * the disk. Others put a damaged or older file in place first and check which entries survive,
 * what lastOpenProblem() says and whether a broken-* file appears. Large texts get files of their
 * own, and inodeOf() tells whether such a file was replaced or left alone. The tests share no
 * state: each store lives in a QTemporaryDir made for that test.
 */
#include "peers/eventwait.h"
#include "peers/testdirs.h"
#include "platform/keyvaluestore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace vorn;

namespace {

// Identifies the file behind a path, so that a test can tell a replaced file from an untouched
// one. This works because the store puts a new file in the place of the old: writing into the
// existing file would keep its inode and go unnoticed here. 0 means that stat() failed.
ino_t inodeOf(const QString& path)
{
    // The word struct is needed, because the function stat() hides the type of the same name.
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

// Qt Test calls the private slots in the order of declaration. A slot ending in _data is no test
// itself: it fills the table for the slot it is named after, which then runs once per row.
class TestKeyValueStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTripAcrossRestart()
    {
        QTemporaryDir dir;
        // The folder "sub" does not exist yet, so the flush below succeeds only if the store
        // creates it.
        const QString path = dir.filePath(QStringLiteral("sub/settings.json"));
        {
            // The inner scope destroys the first store before the second one opens the file, as a
            // restart would.
            KeyValueStore store(path);
            store.setBool(QStringLiteral("b"), true);
            // Too large for 32 bits, so a store that narrows integers on the way would fail here.
            store.setInt(QStringLiteral("i"), 1'767'225'600'123LL);
            // A double without a fraction must still come back as a double, although JSON could
            // write it like an integer.
            store.setDouble(QStringLiteral("d"), 1.0);
            store.setString(QStringLiteral("s"), QStringLiteral("привет \"x\""));
            // The empty string in the middle must keep its place: the list is expected to have
            // three items after the restart, not two.
            store.setStringList(QStringLiteral("l"), {QStringLiteral("a"), QString(), QStringLiteral("в")});
            store.setString(QStringLiteral("gone"), QStringLiteral("x"));
            store.remove(QStringLiteral("gone"));
            QVERIFY(store.flush());
        }
        // Only the bits of group and others are compared, since settings may hold secrets that
        // other accounts must not read or change. The owner's bits are left out of the check.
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
        // Ten changes in a row without a return to the event loop must end in one write that
        // carries the last value, 9.
        for (int i = 0; i < 10; ++i)
            store.setInt(QStringLiteral("n"), i);
        // The event loop has not run since the first change, so there can be no file yet.
        QVERIFY(!QFile::exists(path));
        VORN_TRY_COMPARE(writes, 1);
        // The temporary store reads the file anew, so this checks the disk and not the memory of
        // the store above.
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
        // The leftover file must neither be loaded in place of the real one nor be reported as a
        // problem.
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
        // The damaged file was renamed, not copied, so its path stays free until the next write.
        // The one broken-* file in the folder is the original.
        QVERIFY(!QFile::exists(path));
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("settings.json.broken-*")}).size(), 1);
        // After starting empty, the store must still be usable: the next write creates a good file
        // at the old path.
        store.setBool(QStringLiteral("x"), true);
        QVERIFY(store.flush());
        QCOMPARE(KeyValueStore(path).getBool(QStringLiteral("x")), std::optional<bool>(true));
    }

    // A file that is not a JSON object as a whole still starts empty. The
    // journal line names the place of the damage, never the bytes around it,
    // which may be part of a password.
    void wholeFileUnreadable_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        // Positions count bytes from zero. This text is 30 bytes long, so byte 30 is its end,
        // where the rest of "true" was expected.
        QTest::newRow("truncated") << QByteArray(R"({"a":{"kind":"bool","value":tr)")
                                   << "(not JSON at byte 30, after the key \"a\")";
        // This is valid JSON of the wrong shape, so there is no damaged place and the reason names
        // neither a byte nor a key.
        QTest::newRow("not an object") << QByteArray(R"([{"kind":"bool","value":true}])") << "(not an object)";
        // The opening quote of the value is byte 30, so the position is that of the first bad
        // byte, 0xff at 31.
        QTest::newRow("invalid UTF-8") << QByteArray("{\"a\":{\"kind\":\"string\",\"value\":\"\xff\xfe\"}}")
                                       << "(not JSON at byte 31, after the key \"a\")";
        // The cut-off value begins at byte 65 and the text ends at 70. The reason may name the key
        // "pw" but must not quote "strin".
        QTest::newRow("password cut off")
            << QByteArray("{\"a\":{\"kind\":\"bool\",\"value\":true},\"pw\":{\"kind\":\"string\",\"value\":\"strin")
            << "(not JSON at byte 70, after the key \"pw\")";
        // The outer object is level 1 and the first bracket, at byte 38, is level 2. Level 257 is
        // therefore the 256th bracket, at byte 38 + 255 = 293.
        QTest::newRow("nested too deep") << QByteArray(R"({"a":{"kind":"bool","value":true},"b":)")
                + QByteArray(300, '[') + QByteArray(300, ']') + "}"
                                         << "(nested deeper than 256 levels at byte 293, after the key \"b\")";
        // The damage comes before a key was read, so the part about the key is left out.
        QTest::newRow("no key yet") << QByteArray("{,") << "(not JSON at byte 1)";
    }

    void wholeFileUnreadable()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        KeyValueStore store(path);
        // Nothing is salvaged from a file that does not parse as a whole, not even the complete
        // entry "a" that some rows have before the damage.
        QVERIFY(store.keys().isEmpty());
        // Only the end is compared, because the message also says that the file was moved.
        QVERIFY2(store.lastOpenProblem().endsWith(reason), qPrintable(store.lastOpenProblem()));
        // Checked for all rows, and not only for the password: the kind "string" contains these
        // letters too, so a message that quoted that part of the file would fail as well.
        QVERIFY(!store.lastOpenProblem().contains(QStringLiteral("strin")));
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
        // The store gets a copy, so the committed fixture stays as it is. The bytes are kept to
        // compare them with the file set aside.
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
            // A damaged entry must be absent, not present with some default value, and the problem
            // text must name its key.
            QVERIFY2(!store.contains(QString::fromLatin1(key)), key);
            QVERIFY2(store.lastOpenProblem().contains(QString::fromLatin1(key)), qPrintable(store.lastOpenProblem()));
        }
        // The whole original stays aside, and the store file itself is still in place.
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("settings.json.broken-*")});
        QCOMPARE(aside.size(), 1);
        QFile kept(dir.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
        // Here the original is kept as an extra copy, whereas a file unreadable as a whole is
        // moved and leaves its path empty.
        QVERIFY(QFile::exists(path));
    }

    // A large text has a file of its own, written only when it changes, so
    // that every other change writes a small file.
    void largeTextIsWrittenOnlyWhenItChanges()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        // One repeat is 24 characters or 32 bytes of UTF-8, so the text takes 640,000 bytes. The
        // main file can stay under 1024 bytes only if the text is not in it.
        const QString body = QStringLiteral("[{\"remarks\":\"Германия\"}]").repeated(20000);
        KeyValueStore store(path);
        store.setString(QStringLiteral("vorn2_subscription_body"), body);
        store.setBool(QStringLiteral("vorn2_haptics"), true);
        QVERIFY(store.flush());
        const QString large = store.largeValuePath(QStringLiteral("vorn2_subscription_body"));
        QVERIFY(QFileInfo(path).size() < 1024);
        QFile file(large);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file holds the plain text in UTF-8, without quotes, escapes or a JSON entry around
        // it.
        QCOMPARE(QString::fromUtf8(file.readAll()), body);
        file.close();
        // Stricter than a check of group and others alone: with the owner's read and write bits
        // masked out, nothing may remain, execute bits included. Qt reports the current user's
        // rights as separate bits, so those are masked too.
        QCOMPARE(QFile::permissions(large) & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                               | QFileDevice::WriteUser),
                 QFileDevice::Permissions());
        const ino_t written = inodeOf(large);
        // Written, the text is read back from its file, in this store too.
        QCOMPARE(store.getString(QStringLiteral("vorn2_subscription_body")), std::optional(body));
        QCOMPARE(store.value(QStringLiteral("vorn2_subscription_body")).toString(), body);

        // Other changes, and the same text again, leave the large file alone.
        store.setBool(QStringLiteral("vorn2_haptics"), false);
        // Setting an equal text must not count as a change, or the inode compared below would
        // differ.
        store.setString(QStringLiteral("vorn2_subscription_body"), body);
        QVERIFY(store.flush());
        QCOMPARE(inodeOf(large), written);
        QVERIFY(QFileInfo(path).size() < 1024);
        QCOMPARE(KeyValueStore(path).getString(QStringLiteral("vorn2_subscription_body")), std::optional(body));

        // A new text replaces it; a removed or small one leaves no file behind.
        store.setString(QStringLiteral("vorn2_subscription_body"), body + QStringLiteral("x"));
        QVERIFY(store.flush());
        QVERIFY(inodeOf(large) != written);
        QCOMPARE(KeyValueStore(path).getString(QStringLiteral("vorn2_subscription_body")), std::optional(body + QStringLiteral("x")));
        // A short text goes back into the main file, and the large file must go with the same
        // flush, or it would stay behind without an entry that refers to it.
        store.setString(QStringLiteral("vorn2_subscription_body"), QStringLiteral("[]"));
        QVERIFY(store.flush());
        QVERIFY(!QFile::exists(large));
        QCOMPARE(KeyValueStore(path).getString(QStringLiteral("vorn2_subscription_body")), std::optional(QStringLiteral("[]")));
        // Set and removed before one flush: the text must not reach the disk at all, or at least
        // leave no file there.
        store.setString(QStringLiteral("vorn2_subscription_body"), body);
        store.remove(QStringLiteral("vorn2_subscription_body"));
        QVERIFY(store.flush());
        QVERIFY(!QFile::exists(large));
        QVERIFY(!KeyValueStore(path).contains(QStringLiteral("vorn2_subscription_body")));
    }

    // What a reader derived from a value stays good exactly while the key's
    // revision stays the same.
    void revisionFollowsEachChangeOfItsKey()
    {
        QTemporaryDir dir;
        KeyValueStore store(dir.filePath(QStringLiteral("settings.json")));
        const QString key = QStringLiteral("body");
        const QString large = QStringLiteral("y").repeated(KeyValueStore::kLargeValue);
        // 0 is the revision of a key that was never set, so a reader can use it for "nothing seen
        // yet".
        QCOMPARE(store.revision(key), quint64(0));
        store.setString(key, large);
        const quint64 first = store.revision(key);
        QVERIFY(first != 0);
        store.setBool(QStringLiteral("other"), true);
        store.setString(key, large); // the same large text: not a change
        QCOMPARE(store.revision(key), first);
        // Removing is a change too. Setting the same text again afterwards must give a third
        // number: with a return to the first one, a reader could not tell that the key had been
        // gone in between.
        store.remove(key);
        const quint64 removed = store.revision(key);
        QVERIFY(removed != first);
        store.setString(key, large);
        QVERIFY(store.revision(key) != removed && store.revision(key) != first);
    }

    // A file written before large texts had their own files still loads, and
    // moves the text out at its next write; a missing large file costs its entry alone.
    void olderFileWithTheTextInsideStillLoads()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        // One character past kLargeValue, so the text belongs in a file of its own although the
        // older file has it inside.
        const QString body = QStringLiteral("x").repeated(KeyValueStore::kLargeValue + 1);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"b\":{\"kind\":\"string\",\"value\":\"" + body.toUtf8() + "\"},\"n\":{\"kind\":\"int\",\"value\":3}}");
        file.close();
        {
            KeyValueStore store(path);
            QCOMPARE(store.getString(QStringLiteral("b")), std::optional(body));
            QVERIFY(store.lastOpenProblem().isEmpty());
            // Changing "n" alone is enough to move "b" out, because the write covers the whole
            // main file.
            store.setInt(QStringLiteral("n"), 4);
            QVERIFY(store.flush());
            QVERIFY(QFileInfo(path).size() < 1024);
            QVERIFY(QFile::exists(store.largeValuePath(QStringLiteral("b"))));
        }
        KeyValueStore again(path);
        QCOMPARE(again.getString(QStringLiteral("b")), std::optional(body));
        // From here on the main file refers to a large file that is no longer there.
        QVERIFY(QFile::remove(again.largeValuePath(QStringLiteral("b"))));
        // Gone while the store is open: the text reads as absent, a new one is written.
        QCOMPARE(again.getString(QStringLiteral("b")), std::nullopt);
        // The same text as before, but its file is gone, so this has to count as a change. If it
        // were skipped as equal, the text would stay lost.
        again.setString(QStringLiteral("b"), body);
        QVERIFY(again.flush());
        QCOMPARE(KeyValueStore(path).getString(QStringLiteral("b")), std::optional(body));
        QVERIFY(QFile::remove(again.largeValuePath(QStringLiteral("b"))));
        // Opened with the large file missing, the store drops "b" and reports it, while "n" keeps
        // the 4 written earlier.
        KeyValueStore without(path);
        QVERIFY(!without.contains(QStringLiteral("b")));
        QCOMPARE(without.getInt(QStringLiteral("n")), std::optional<qint64>(4));
        QVERIFY(without.lastOpenProblem().contains(QStringLiteral("b")));
    }
};

QTEST_GUILESS_MAIN(TestKeyValueStore)
#include "tst_keyvaluestore.moc"
