#include "updatefixture.h"
#include "updates/engine/macinstall.h"
#include "updates/engine/updatedownload.h"

#include "service/serviceendpoints.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace vorn;
using namespace vorn::test;
using json = nlohmann::ordered_json;

namespace {

// The same name has to appear in the feed's asset, in the path the hosts serve and in the checksum
// list, so it is kept in one place.
const QString kDmg = QStringLiteral("vorn-2.0.0-macos.dmg");

// The environment variable wins over the path compiled in, so the test data can lie elsewhere
// without a rebuild.
QString dataDir()
{
    return qEnvironmentVariable("VORN_TEST_DATA", QStringLiteral(VORN_TEST_DATA_DEFAULT)) + QStringLiteral("/updates");
}

MacUpdateTools standInTools()
{
    // The shell is left at its default: the swap script runs in the real one, and just the tools
    // it is handed are replaced.
    MacUpdateTools tools;
    tools.hdiutil = dataDir() + QStringLiteral("/hdiutil");
    tools.ditto = dataDir() + QStringLiteral("/ditto");
    tools.open = dataDir() + QStringLiteral("/open");
    tools.xattr = dataDir() + QStringLiteral("/xattr");
    return tools;
}

bool writeFile(const QString& path, const QByteArray& content)
{
    // Creates the parent folders first, because QFile does not make them; this is what lets
    // makeBundle write straight to Contents/MacOS.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString& path)
{
    // A missing file reads as empty, just like an empty one. toolLog relies on this before any
    // tool has run.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A bundle with its executable holding the given text.
bool makeBundle(const QString& path, const QByteArray& executable)
{
    return writeFile(path + QStringLiteral("/Contents/MacOS/vorn"), executable);
}

// A stand-in disk image: a tar archive of the folder's content.
QByteArray makeDiskImage(const QString& work, bool withApp)
{
    // Both the folder and the archive are put under work, so they go away with the test's
    // temporary folder.
    const QString root = work + QStringLiteral("/image");
    if (withApp)
        makeBundle(root + QStringLiteral("/vorn.app"), "new version");
    else
        writeFile(root + QStringLiteral("/README"), "nothing");
    const QString archive = work + QStringLiteral("/image.tar");
    QProcess tar;
    // With -C and "." the entries are relative to the root folder, which puts vorn.app at the top
    // of the image and keeps the work path out of it.
    tar.start(
        QStringLiteral("tar"), { QStringLiteral("-cf"), archive, QStringLiteral("-C"), root, QStringLiteral(".") });
    tar.waitForFinished();
    return readFile(archive);
}

// Polls until the condition holds or ms have passed. The condition is tested before the clock, so
// one that already holds succeeds at once.
bool waitFor(const std::function<bool()>& condition, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        // qWait runs the event loop, without which sockets, timers and coroutines in this process
        // would stand still during the wait.
        QTest::qWait(20);
    }
    return true;
}

// An empty error means the download succeeded; progress holds each reported value in order of
// arrival.
struct DownloadOutcome {
    QString error;
    QList<double> progress;
};

} // namespace

// One fixture serves the whole class, while init() renews the state around it for every test and
// every data row.
class TestMacUpdate : public QObject {
    Q_OBJECT

    std::unique_ptr<UpdateFixture> m_fx;
    // Replacing the pointer deletes the previous test's folder with everything in it.
    std::unique_ptr<QTemporaryDir> m_work;
    // Lies inside m_work, so each test starts with no log at all.
    QString m_log;

    // One entry per logged line. Skipping empty parts drops the piece after the final newline, so
    // size() is the number of lines and a missing log gives an empty list.
    QStringList toolLog() const { return QString::fromUtf8(readFile(m_log)).split(u'\n', Qt::SkipEmptyParts); }

    // Runs one download to its end and turns an exception into text, so a test can compare success
    // and failure in the same way. The URL and the size stand for what the feed announced; the
    // hosts may serve something else.
    DownloadOutcome download(const QUrl& url, qint64 size, const QString& file)
    {
        DownloadOutcome outcome;
        auto* access = m_fx->controller->serviceAccess();
        try {
            awaitTask(downloadUpdateFile(access->endpoints(), DownloadContext { &m_fx->clock, access->transport() },
                url, size, file, [&](double p) { outcome.progress.append(p); }));
        } catch (const std::exception& e) {
            outcome.error = QString::fromUtf8(e.what());
        }
        return outcome;
    }

private Q_SLOTS:
    // A failed check here makes Qt Test skip the test functions, so none of them runs against a
    // service that is not up.
    void initTestCase()
    {
        m_fx = std::make_unique<UpdateFixture>();
        QVERIFY2(m_fx->standIn.isReady(), qPrintable(m_fx->standIn.problem()));
    }
    void init()
    {
        m_fx->make();
        m_work = std::make_unique<QTemporaryDir>();
        m_log = m_work->filePath(QStringLiteral("tools.log"));
        // Child processes inherit the environment, including the detached swap script and the
        // tools it calls, so they all find this test's log.
        qputenv("VORN_TOOL_LOG", m_log.toLocal8Bit());
        // The "copy fails" row sets this for the whole process; left in place it would break the
        // staging tests that run later.
        qunsetenv("VORN_DITTO_FAIL");
    }

    void downloadRules_data()
    {
        // feedSize is what the feed declares and bodySize what the host really sends; the rows
        // vary one against the other.
        QTest::addColumn<qint64>("feedSize");
        QTest::addColumn<int>("bodySize");
        QTest::addColumn<bool>("noLength");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("as declared") << qint64(70000) << 70000 << false << 200 << "";
        QTest::newRow("feed size 0: the answer's length") << qint64(0) << 5000 << false << 200 << "";
        // With neither a declared size nor a length in the answer there is nothing to check the
        // body against, so the download is refused.
        QTest::newRow("feed size 0 and no length") << qint64(0) << 5000 << true << 200 << "неверный размер файла";
        // The body is just 10 bytes, so the refusal must come from the declared size and not from
        // what arrives.
        QTest::newRow("above the limit") << kDiskImageMaxBytes + 1 << 10 << false << 200 << "неверный размер файла";
        // This row and the next sit one byte either side of the declared 5000, so an off-by-one in
        // the size check would show.
        QTest::newRow("one byte more") << qint64(5000) << 5001 << false << 200 << "файл больше заявленного";
        QTest::newRow("one byte less") << qint64(5000) << 4999 << false << 200 << "файл скачался не целиком";
        QTest::newRow("refused") << qint64(5000) << 5000 << false << 404 << "HTTP 404";
    }
    void downloadRules()
    {
        QFETCH(qint64, feedSize);
        QFETCH(int, bodySize);
        QFETCH(bool, noLength);
        QFETCH(int, status);
        QFETCH(QString, error);
        FileScript script;
        script.status = status;
        script.body = bytesOf(bodySize);
        script.noLength = noLength;
        // A body of 70000 bytes goes out as four full chunks and a rest of 4464, one of 5000 bytes
        // as a single chunk.
        script.chunkSize = 16384;
        script.pause = 10ms; // separate reads, so progress comes chunk by chunk
        // Every host gets the same script, so in the failing rows the second host cannot rescue
        // the download.
        for (const QString& host : ServiceEndpoints::builtInDownloadHosts())
            m_fx->releases().serveFile(host, u'/' + kDmg, script);
        const QString file = m_work->filePath(QStringLiteral("image.dmg"));
        const DownloadOutcome outcome = download(QUrl(ReleasePeer::fileUrl(kDmg)), feedSize, file);
        QCOMPARE(outcome.error, error);
        if (error.isEmpty()) {
            QCOMPARE(readFile(file), script.body);
            QCOMPARE(outcome.progress.first(), 0.0);
            QCOMPARE(outcome.progress.last(), 1.0);
            QVERIFY(std::is_sorted(outcome.progress.begin(), outcome.progress.end()));
            // The small body needs at least the 0.0 at the start and the 1.0 at the end; the one
            // of 70000 bytes must also report something in between.
            QVERIFY(outcome.progress.size() > (bodySize > 16384 ? 2 : 1)); // after every chunk
        } else {
            // Every host was tried before giving up, the first one's error kept.
            QCOMPARE(m_fx->standIn.requestsTo(ReleasePeer::downloadHost(1)).size(), 1);
        }
    }

    // The first host answers 404 and the second has the file. The download must succeed without an
    // error, and the host that worked must then head the list, so later downloads try it first.
    void secondHostServesAndGoesFirst()
    {
        FileScript missing;
        missing.status = 404;
        FileScript good;
        good.body = bytesOf(3000);
        m_fx->releases().serveFile(ReleasePeer::downloadHost(0), u'/' + kDmg, missing);
        m_fx->releases().serveFile(ReleasePeer::downloadHost(1), u'/' + kDmg, good);
        const QString file = m_work->filePath(QStringLiteral("image.dmg"));
        QCOMPARE(download(QUrl(ReleasePeer::fileUrl(kDmg)), 3000, file).error, QString());
        QCOMPARE(readFile(file), good.body);
        QCOMPARE(m_fx->controller->serviceAccess()->endpoints().downloadHosts().first(), ReleasePeer::downloadHost(1));
    }

    void noAddressOffTheDownloadHosts()
    {
        const QString file = m_work->filePath(QStringLiteral("image.dmg"));
        // No file is served in this test: the address itself is refused, first for a foreign host
        // and then for a known host over plain http.
        QCOMPARE(download(QUrl(QStringLiteral("https://elsewhere.example/") + kDmg), 10, file).error,
            QStringLiteral("Нет доступных адресов загрузки vorn"));
        QCOMPARE(download(QUrl(ReleasePeer::fileUrl(kDmg).replace(QStringLiteral("https"), QStringLiteral("http"))), 10,
                     file)
                     .error,
            QStringLiteral("Нет доступных адресов загрузки vorn"));
    }

    void stalledBodyTimesOut()
    {
        FileScript script;
        script.body = bytesOf(4000);
        script.chunkSize = 1000;
        // The body stops after 2000 of 4000 bytes, so progress stays at 0.5. The loop below uses
        // that value to know that a host has stalled.
        script.stallAfter = 2000;
        for (const QString& host : ServiceEndpoints::builtInDownloadHosts())
            m_fx->releases().serveFile(host, u'/' + kDmg, script);
        auto* access = m_fx->controller->serviceAccess();
        QString error;
        bool done = false;
        QList<double> progress;
        // Unlike download(), this must not block, since the test has to move the clock while the
        // transfer hangs. The lambda is a named local because its captures live in the lambda
        // object, which the coroutine still uses after it suspends.
        auto run = [&]() -> QCoro::Task<> {
            try {
                co_await downloadUpdateFile(access->endpoints(), DownloadContext { &m_fx->clock, access->transport() },
                    QUrl(ReleasePeer::fileUrl(kDmg)), 4000, m_work->filePath(QStringLiteral("image.dmg")),
                    [&](double p) { progress.append(p); });
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
            done = true;
        };
        auto task = run();
        // Each host stalls in the same way, so the timeout has to be played through once per host
        // before the download gives up.
        for (int host = 0; host < ServiceEndpoints::builtInDownloadHosts().size() && !done; ++host) {
            QVERIFY(waitFor([&] { return !progress.isEmpty() && progress.last() >= 0.5; }));
            // Stops one millisecond short of the limit; the short wait after it gives a timeout
            // that fires too early the chance to show up in done.
            m_fx->clock.advance(kDownloadChunkTimeout - 1ms);
            QTest::qWait(50);
            QVERIFY(!done);
            // Must come before the clock moves on. Otherwise the next round would take this host's
            // 0.5 for the next host's progress, or the clearing could wipe out what the next host
            // had already reported.
            progress.clear();
            m_fx->clock.advance(1ms); // the 20 s between chunks are up
            QTest::qWait(50);
        }
        QVERIFY(waitFor([&] { return done; }));
        QCOMPARE(error, QStringLiteral("No data in time"));
    }

    void swapScriptWaitsSwapsAndOpens()
    {
        // Spaces, an apostrophe and double quotes in the paths break any script that does not
        // quote its arguments properly.
        const QString apps = m_work->filePath(QStringLiteral("Apps dir/it's \"here\""));
        const QString target = apps + QStringLiteral("/My \"vorn\" app's.app");
        const QString staged = apps + QStringLiteral("/.vorn-update-1 2.app");
        QVERIFY(makeBundle(target, "old"));
        QVERIFY(makeBundle(staged, "new"));
        // A backup left from an earlier swap; it must neither stop the old bundle from being moved
        // aside nor remain afterwards.
        QVERIFY(makeBundle(target + QStringLiteral(".old"), "stale"));
        QProcess old;
        // Plays the running app, whose exit the script has to wait for.
        old.start(QStringLiteral("sleep"), { QStringLiteral("30") });
        QVERIFY(old.waitForStarted());
        const MacUpdateTools tools = standInTools();
        // With -c, the argument after the script text becomes $0, so "vorn-update" is merely a
        // name. The process id is $1, followed by staged, target, xattr and open as $2 to $5.
        QVERIFY(QProcess::startDetached(tools.shell,
            { QStringLiteral("-c"), swapScript(), QStringLiteral("vorn-update"), QString::number(old.processId()),
                staged, target, tools.xattr, tools.open }));
        QTest::qWait(500);
        QCOMPARE(readFile(target + QStringLiteral("/Contents/MacOS/vorn")), QByteArray("old")); // still waiting
        QVERIFY(toolLog().isEmpty());
        old.kill();
        // Collects the killed child. Until its parent does so, a dead process still holds its id
        // and can look alive to the script.
        old.waitForFinished();
        QVERIFY(waitFor([&] { return toolLog().size() >= 2; }));
        QCOMPARE(readFile(target + QStringLiteral("/Contents/MacOS/vorn")), QByteArray("new"));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".old")));
        QVERIFY(!QFileInfo::exists(staged));
        // The quarantine mark has to be removed before the app is opened, so the order of the two
        // lines matters.
        QCOMPARE(toolLog(),
            (QStringList {
                QStringLiteral("xattr -dr com.apple.quarantine ") + target, QStringLiteral("open ") + target }));
    }

    void swapScriptRollsBack()
    {
        const QString target = m_work->filePath(QStringLiteral("A p p.app"));
        const QString staged = m_work->filePath(QStringLiteral(".vorn-update-9.app")); // never made: the rename fails
        QVERIFY(makeBundle(target, "old"));
        const MacUpdateTools tools = standInTools();
        // The process id is far above what the system hands out, so there is nothing to wait for
        // and the script goes straight to the swap.
        QVERIFY(QProcess::startDetached(tools.shell,
            { QStringLiteral("-c"), swapScript(), QStringLiteral("vorn-update"), QStringLiteral("999999999"), staged,
                target, tools.xattr, tools.open }));
        QVERIFY(waitFor([&] { return toolLog().size() >= 2; }));
        // The old bundle is back under its own name, with no backup beside it, and is opened
        // again, so a failed swap still leaves the user with a running app.
        QCOMPARE(readFile(target + QStringLiteral("/Contents/MacOS/vorn")), QByteArray("old"));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".old")));
        QCOMPARE(toolLog().last(), QStringLiteral("open ") + target);
    }

    void replaceableBundle()
    {
        QVERIFY(!canReplaceAppBundle(QStringLiteral("/Volumes/vorn/vorn.app")));
        QVERIFY(!canReplaceAppBundle(QStringLiteral("/private/var/folders/x/AppTranslocation/y/vorn.app")));
        // The parent folder decides: where it is missing the answer is no, while the next line
        // gets a yes although vorn.app itself was never created there.
        QVERIFY(!canReplaceAppBundle(m_work->filePath(QStringLiteral("missing folder/vorn.app"))));
        QVERIFY(canReplaceAppBundle(m_work->filePath(QStringLiteral("vorn.app"))));
        QVERIFY(QDir(m_work->path()).entryList(QDir::Hidden | QDir::Files).isEmpty()); // the probe is gone
        QVERIFY(!runningAppBundlePath()); // a test executable lives in no bundle
    }

    void stagingFallsBackToOpeningTheImage_data()
    {
        // kind chooses what is set up to go wrong. An empty warning marks the rows where the
        // bundle is ruled out as not replaceable, which is journalled with a different message.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("warning");
        QTest::newRow("no bundle") << "none"
                                   << "";
        QTest::newRow("on a mounted image") << "volumes"
                                            << "";
        QTest::newRow("not a disk image") << "garbage"
                                          << "hdiutil attach: attach failed: not a disk image";
        QTest::newRow("no vorn.app inside") << "empty"
                                            << "no vorn.app inside the DMG";
        QTest::newRow("copy fails") << "ditto"
                                    << "ditto: ditto: no space left";
    }
    void stagingFallsBackToOpeningTheImage()
    {
        QFETCH(QString, kind);
        QFETCH(QString, warning);
        const QString dmg = m_work->filePath(QStringLiteral("vorn-update.dmg"));
        // "garbage" is no archive at all, "empty" is a valid one holding just a README, and the
        // other kinds get a proper image, so their failure has to come from elsewhere.
        QVERIFY(
            writeFile(dmg, kind == u"garbage" ? QByteArray("junk") : makeDiskImage(m_work->path(), kind != u"empty")));
        const QString bundle = m_work->filePath(QStringLiteral("Apps/vorn.app"));
        QVERIFY(makeBundle(bundle, "old"));
        if (kind == u"ditto")
            qputenv("VORN_DITTO_FAIL", "1");
        UpdateOptions options;
        options.tools = standInTools();
        // For "none" the path stays unset, and a test executable is in no bundle that could be
        // found instead.
        if (kind == u"volumes")
            options.appBundlePath = QStringLiteral("/Volumes/vorn/vorn.app");
        else if (kind != u"none")
            options.appBundlePath = bundle;
        bool exited = false;
        // Records the call instead of ending the process, which here is the test itself.
        options.exitProcess = [&] { exited = true; };
        const bool staged = awaitTask(stageMacUpdate(options, {}, dmg));
        QVERIFY(!staged);
        QVERIFY(!exited);
        // Whatever went wrong, the last tool call hands the image to the user, and the installed
        // bundle stays untouched.
        QCOMPARE(toolLog().last(), QStringLiteral("open ") + dmg);
        QCOMPARE(readFile(bundle + QStringLiteral("/Contents/MacOS/vorn")), QByteArray("old"));
        // Hidden entries are listed on purpose: the staged copy's name begins with a dot and would
        // otherwise go unnoticed.
        QVERIFY(QDir(m_work->filePath(QStringLiteral("Apps")))
                    .entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot)
            == QStringList { QStringLiteral("vorn.app") }); // no staged copy left
        if (warning.isEmpty()) {
            QVERIFY(m_fx->journal().last().contains(QStringLiteral("is not replaceable, opening the DMG")));
        } else {
            QCOMPARE(m_fx->journal().last(),
                QStringLiteral("macOS update could not be staged, opening the DMG: ") + warning);
            const QStringList calls = toolLog();
            const bool detached = std::any_of(calls.begin(), calls.end(),
                [](const QString& line) { return line.startsWith(QStringLiteral("hdiutil detach ")); });
            QCOMPARE(detached, kind != u"garbage"); // detached whenever it was attached
        }
    }

    void staleStagedCopyReplaced()
    {
        const QString dmg = m_work->filePath(QStringLiteral("vorn-update.dmg"));
        QVERIFY(writeFile(dmg, makeDiskImage(m_work->path(), true)));
        const QString bundle = m_work->filePath(QStringLiteral("Apps/vorn.app"));
        QVERIFY(makeBundle(bundle, "old"));
        // The name carries the test's own process id, not the one from options.processId, so this
        // is exactly the folder the staging is going to use.
        const QString staged
            = m_work->filePath(QStringLiteral("Apps/.vorn-update-%1.app").arg(QCoreApplication::applicationPid()));
        QVERIFY(makeBundle(staged, "stale"));
        // The image has no such file, so it would survive if the new copy were merely merged into
        // the stale folder.
        QVERIFY(writeFile(staged + QStringLiteral("/leftover"), "x"));
        QProcess old;
        old.start(QStringLiteral("sleep"), { QStringLiteral("30") });
        QVERIFY(old.waitForStarted());
        UpdateOptions options;
        options.tools = standInTools();
        options.appBundlePath = bundle;
        // The swap script waits for this process instead of the test, which has to live on to
        // check the result.
        options.processId = [&] { return old.processId(); };
        options.exitDelay = 0ms;
        bool exited = false;
        bool stopped = false;
        options.exitProcess = [&] { exited = true; };
        StopCallback stop = [&]() -> QCoro::Task<> {
            stopped = true;
            co_return;
        };
        QVERIFY(awaitTask(stageMacUpdate(options, stop, dmg)));
        QVERIFY(stopped);
        QVERIFY(exited);
        // Checked while the old process still runs and holds the swap back. After the swap the
        // staged folder is gone, and the check would pass whatever the copy had done.
        QVERIFY(!QFileInfo::exists(staged + QStringLiteral("/leftover")));
        old.kill();
        old.waitForFinished();
        // The log already holds lines from the staging, so the wait looks for the script's final
        // call and not for a line count.
        QVERIFY(waitFor([&] { return toolLog().last().startsWith(QStringLiteral("open ")); }));
        QCOMPARE(toolLog().last(), QStringLiteral("open ") + bundle);
        QCOMPARE(readFile(bundle + QStringLiteral("/Contents/MacOS/vorn")), QByteArray("new version"));
    }

    // A found release offered, downloaded, verified and installed through
    // the controller, against the stand-in service and the stand-in tools.
    void controllerInstallsEndToEnd_data()
    {
        // listed says whether the checksum list names the file, matching whether its sum is that
        // of the served image. Both failures must leave the old bundle in place.
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("matching");
        QTest::addColumn<QString>("error");
        QTest::newRow("verified and swapped") << true << true << "";
        QTest::newRow("not in the checksum list") << false << true << "не удалось проверить обновление";
        QTest::newRow("checksum mismatch deletes the file") << true << false << "файл обновления повреждён";
    }
    void controllerInstallsEndToEnd()
    {
        QFETCH(bool, listed);
        QFETCH(bool, matching);
        QFETCH(QString, error);
        AppController& c = *m_fx->controller;
        const QByteArray image = makeDiskImage(m_work->path(), true);
        // A tag that tries to climb out of the download folder.
        const QString tag = QStringLiteral("9.9.9/../../x");
        m_fx->releases().publishFeed(json::array({ ReleasePeer::release(
            tag, json::array({ ReleasePeer::asset(kDmg, ReleasePeer::fileUrl(kDmg), image.size()) })) }));
        // Upper-case digits match too: the comparison is in lower case.
        m_fx->releases().publishChecksums(listed
                ? ReleasePeer::sha256(matching ? image : QByteArray("other")).toUpper().toLatin1() + "  "
                    + kDmg.toUtf8()
                : QByteArray());
        FileScript file;
        file.body = image;
        m_fx->releases().serveFile(ReleasePeer::downloadHost(), u'/' + kDmg, file);

        const QString bundle = m_work->filePath(QStringLiteral("Applications/vorn.app"));
        QVERIFY(makeBundle(bundle, "old"));
        QProcess old;
        old.start(QStringLiteral("sleep"), { QStringLiteral("30") });
        QVERIFY(old.waitForStarted());
        // Taken by reference, so the settings below reach the controller's own options; a copy
        // would leave it with the real tools and the real exit.
        UpdateOptions& options = UpdateSetup::of(c).options;
        options.tools = standInTools();
        options.appBundlePath = bundle;
        options.processId = [&] { return old.processId(); };
        options.exitDelay = 0ms;
        bool exited = false;
        options.exitProcess = [&] { exited = true; };

        // The check has to come first: downloadUpdate does nothing until a release has been found.
        // The tag comes back unchanged, dots and slashes included.
        QCOMPARE(awaitTask(c.checkForUpdate())->version, tag);
        QList<double> progress;
        connect(&c, &AppController::changed, this, [&] {
            if (c.updateProgress())
                progress.append(*c.updateProgress());
        });
        const QDir temp = QDir::temp();
        // The system's temporary folder is shared and may hold such folders already; taking the
        // earlier names out leaves those this run created.
        const QStringList before = temp.entryList({ QStringLiteral("vorn-update-*") }, QDir::Dirs);
        const std::optional<QString> failure = awaitTask(c.downloadUpdate());
        // Progress has a value just while a download runs, and must be cleared after success and
        // failure alike.
        QVERIFY(!c.updateProgress());
        QStringList created = temp.entryList({ QStringLiteral("vorn-update-*") }, QDir::Dirs);
        for (const QString& name : before)
            created.removeAll(name);
        // Needed in the failing rows too, where no script waits for the process but it would go on
        // sleeping.
        old.kill();
        old.waitForFinished();
        if (error.isEmpty()) {
            QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
            QVERIFY(exited);
            QCOMPARE(progress.first(), 0.0);
            QCOMPARE(progress.last(), 1.0);
            // The log is tested for content first, because last() must not be called on an empty
            // list.
            QVERIFY(
                waitFor([&] { return !toolLog().isEmpty() && toolLog().last() == QStringLiteral("open ") + bundle; }));
            QCOMPARE(readFile(bundle + QStringLiteral("/Contents/MacOS/vorn")), QByteArray("new version"));
            // The image went to a fixed name in a private folder of its own.
            QCOMPARE(created.size(), 1);
            const QString folder = temp.filePath(created.first());
            QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList { QStringLiteral("vorn-update.dmg") });
            // Neither the group nor others may read the folder; the masked permissions must come
            // out as no flags at all.
            QCOMPARE(
                QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFileDevice::Permissions());
            // The image stays after the install, because opening it is the fallback, so the test
            // clears the folder itself.
            QDir(folder).removeRecursively();
            // Joined into a folder name under /tmp, the tag would give
            // /tmp/vorn-update-9.9.9/../../x, which resolves to /x.
            QVERIFY(!QFileInfo::exists(QStringLiteral("/x")));
        } else {
            // The user sees one fixed opening followed by the reason, and the controller keeps
            // that same text as its last error.
            QCOMPARE(failure.value_or(QString()), QStringLiteral("Не удалось скачать обновление: ") + error);
            QCOMPARE(c.lastErrorText(), *failure);
            QCOMPARE(m_fx->journal().last().left(15), QStringLiteral("download failed"));
            QVERIFY(!exited);
            QCOMPARE(readFile(bundle + QStringLiteral("/Contents/MacOS/vorn")), QByteArray("old"));
            for (const QString& name : created) // a mismatched file does not stay
                QVERIFY(QDir(temp.filePath(name)).entryList(QDir::Files).isEmpty());
            // A loop of its own, so the folders are removed after all of them have been checked.
            for (const QString& name : created)
                QDir(temp.filePath(name)).removeRecursively();
        }
    }

    void oneDownloadAtATime()
    {
        AppController& c = *m_fx->controller;
        // A finished install also returns an empty optional, so the progress and the journal are
        // checked as well to show that nothing ran.
        QCOMPARE(awaitTask(c.downloadUpdate()), std::optional<QString>()); // nothing found: nothing happens
        QVERIFY(!c.updateProgress());
        QVERIFY(m_fx->journal().isEmpty());
    }
};

// The tests need an event loop but no windows, so a QCoreApplication is enough and no display is
// required.
QTEST_GUILESS_MAIN(TestMacUpdate)
#include "tst_macupdate.moc"
