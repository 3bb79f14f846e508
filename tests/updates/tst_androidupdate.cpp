#include "updatefixture.h"
#include "updates/engine/androidupdate.h"
#include "updates/engine/releasefeed.h"
#include "updates/engine/updatehoststandin.h"

#include "platform/outsidejson.h"
#include "platform/platformflags.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vorn;
using namespace vorn::test;
using json = nlohmann::ordered_json;

namespace {

// One name ties the release together: the asset, its checksum line, the patch manifest and the
// patch all use it. It has to be a name that isPatchableApkName accepts, or no patch would be
// looked for.
const QString kApk = QStringLiteral("vorn-2.0.0-arm64-v8a.apk");

// True only when the whole content was taken. The file is flushed and closed as it goes out of
// scope.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A file that cannot be opened reads as empty, so a comparison with the expected package fails
// cleanly.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The package on the device and the release after it: mostly the same bytes,
// as two builds of one application are.
QByteArray installedPackage()
{
    return bytesOf(200000, 'a');
}

QByteArray nextPackage()
{
    QByteArray next = installedPackage();
    // Replaces 5000 bytes from offset 1000 and then adds a tail, so a patch has to change bytes in
    // the middle and also make the file longer.
    next.replace(1000, 5000, bytesOf(5000, 'k'));
    next.append(bytesOf(3000, 'q'));
    return next;
}

} // namespace

class TestAndroidUpdate : public QObject {
    Q_OBJECT

    std::unique_ptr<UpdateFixture> m_fx;
    std::unique_ptr<QTemporaryDir> m_device;
    std::unique_ptr<UpdateHostStandIn> m_host;
    // Made once in initTestCase and then served unchanged; tests alter the manifest or the device
    // around it instead.
    QByteArray m_patch;

    QString cacheDir() const { return m_device->filePath(QStringLiteral("cache")); }

    // The release with its checksum list, package and, when asked, a patch
    // from the installed package with its manifest.
    void publish(bool withPatch, json manifestPatches = json(), bool listed = true)
    {
        const QByteArray next = nextPackage();
        m_fx->releases().publishFeed(json::array({ ReleasePeer::release(QStringLiteral("2.0.0"),
            json::array({ ReleasePeer::asset(kApk, ReleasePeer::fileUrl(kApk), next.size()) }), {}) }));
        // When not listed, the checksum list is published empty: the package is offered, but
        // nothing vouches for its bytes.
        m_fx->releases().publishChecksums(listed ? ReleasePeer::checksumLine(next, kApk) : QByteArray());
        FileScript full;
        full.body = next;
        m_fx->releases().serveFile(ReleasePeer::downloadHost(), u'/' + kApk, full);
        if (!withPatch)
            return;
        const QString from = ReleasePeer::sha256(installedPackage());
        // A null value, the default, means a correct manifest with one entry for the installed
        // package. Another value replaces the entries, while the target size and checksum stay
        // right, so a refusal can be traced to the entries.
        if (manifestPatches.is_null())
            manifestPatches = json::array({ { { "fromSha256", from.toStdString() },
                { "sha256", ReleasePeer::sha256(m_patch).toStdString() }, { "size", m_patch.size() } } });
        m_fx->releases().servePatchManifest(kApk,
            { { "format", 1 }, { "targetSize", next.size() },
                { "targetSha256", ReleasePeer::sha256(next).toStdString() }, { "patches", manifestPatches } });
        // The patch is stored under the checksum of the package it starts from, which is how a
        // device finds the one that fits it.
        m_fx->releases().servePatch(kApk, from, m_patch);
    }

    std::optional<AppUpdate> check() { return awaitTask(m_fx->controller->checkForUpdate()); }

    // Hidden folders are included so that no leftover working folder is missed. Tests that apply
    // or attempt a patch expect this list to be empty afterwards.
    QStringList otaFolders() const
    {
        return QDir(cacheDir()).entryList({ QStringLiteral("vorn_ota_*") }, QDir::Dirs | QDir::Hidden);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The flag belongs to the process, not to the fixture. It is set before the fixture is
        // made and taken back in cleanupTestCase.
        PlatformFlags::setAndroid(true);
        m_fx = std::make_unique<UpdateFixture>();
        QVERIFY2(m_fx->standIn.isReady(), qPrintable(m_fx->standIn.problem()));
        m_patch = ReleasePeer::makePatch(installedPackage(), nextPackage());
        QVERIFY2(!m_patch.isEmpty(), "xdelta3 and gzip make the patch");
        // The patch must be clearly smaller than the package, because one of the package's size is
        // refused, as noPatch shows.
        QVERIFY(m_patch.size() < nextPackage().size() / 4);
    }
    void cleanupTestCase() { PlatformFlags::setAndroid(false); }

    void init()
    {
        m_fx->make();
        m_device = std::make_unique<QTemporaryDir>();
        QDir().mkpath(cacheDir());
        const QString installed = m_device->filePath(QStringLiteral("base.apk"));
        QVERIFY(writeFile(installed, installedPackage()));
        // The old host is destroyed before its successor is built. Plain assignment would build
        // the new one first, and the old one's destructor would then take away the answers just
        // put in place.
        m_host.reset();
        m_host = std::make_unique<UpdateHostStandIn>(m_fx->host, cacheDir(), installed);
    }

    void packageNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("patchable");
        QTest::newRow("release") << "vorn-1.4.0-arm64-v8a.apk" << true;
        // Extra text between the version and the architecture is allowed.
        QTest::newRow("build suffix") << "vorn-1.4.0-beta.2-arm64-v8a.apk" << true;
        QTest::newRow("32-bit") << "vorn-1.4.0-armeabi-v7a.apk" << true;
        QTest::newRow("another architecture") << "vorn-1.4.0-x86_64.apk" << false;
        // The version needs three number fields; 1.4 has two.
        QTest::newRow("two fields") << "vorn-1.4-arm64-v8a.apk" << false;
    }
    void packageNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, patchable);
        QCOMPARE(isPatchableApkName(name), patchable);
    }

    void patchFoundAndApplied()
    {
        publish(true);
        const auto update = check();
        QVERIFY(update);
        QCOMPARE(update->assetName, QString());
        QCOMPARE(update->fileName, kApk);
        QVERIFY(update->patch);
        QCOMPARE(update->patch->size, m_patch.size());
        QCOMPARE(update->patch->targetSha256, ReleasePeer::sha256(nextPackage()));
        // The address is made of the package name and the checksum of the installed package, so
        // each older package would have a patch of its own.
        QVERIFY(update->patch->url.endsWith(
            QStringLiteral("/android-ota/%1.%2.gfb.gz").arg(kApk, ReleasePeer::sha256(installedPackage()))));

        QList<double> progress;
        // The change signal also fires when no download is under way. The progress is optional,
        // and moments without a value are skipped.
        connect(m_fx->controller.get(), &AppController::changed, this, [&] {
            if (m_fx->controller->updateProgress())
                progress.append(*m_fx->controller->updateProgress());
        });
        // An empty optional means success; a failure carries the text to show.
        QCOMPARE(awaitTask(m_fx->controller->downloadUpdate()), std::optional<QString>());
        const QString target = QDir(cacheDir()).filePath(QStringLiteral("vorn-update.apk"));
        // Comparing the whole list checks both the path and that the install was asked for once.
        QCOMPARE(m_host->installs(), QStringList { target });
        QCOMPARE(readFile(target), nextPackage());
        QVERIFY(m_fx->journal().contains(
            QStringLiteral("patch applied: %1 of %2 bytes").arg(m_patch.size()).arg(nextPackage().size())));
        // Only the patch came down, not the package.
        QVERIFY(m_fx->standIn.requestsTo(ReleasePeer::downloadHost(), u'/' + kApk).isEmpty());
        QCOMPARE(progress.last(), 1.0);
        // The working folder for the patch must be gone once the package is in place.
        QVERIFY(otaFolders().isEmpty());
    }

    void noPatch_data()
    {
        QTest::addColumn<json>("patches");
        QTest::addColumn<QString>("installedApk");
        // Each entry names the installed package, has a checksum of the right form and a small
        // size. That leaves the list itself as the reason to refuse it.
        json seventeen = json::array();
        for (int i = 0; i < 17; ++i)
            seventeen.push_back({ { "fromSha256", ReleasePeer::sha256(installedPackage()).toStdString() },
                { "sha256", std::string(64, 'a') }, { "size", 10 } });
        QTest::newRow("17 entries") << seventeen << "";
        // The checksum has the right form but belongs to no package here, so the lookup finds
        // nothing.
        QTest::newRow("no entry for the installed package") << json::array(
            { { { "fromSha256", std::string(64, 'b') }, { "sha256", std::string(64, 'a') }, { "size", 10 } } })
                                                            << "";
        // Such a patch would save nothing over the full download, so it is not offered.
        QTest::newRow("patch as large as the package")
            << json::array({ { { "fromSha256", ReleasePeer::sha256(installedPackage()).toStdString() },
                   { "sha256", std::string(64, 'a') }, { "size", nextPackage().size() } } })
            << "";
        // The null value makes publish() serve its correct manifest, so the missing installed
        // package is the one thing that stands in the way.
        QTest::newRow("host knows no installed package") << json() << "none";
    }
    void noPatch()
    {
        QFETCH(json, patches);
        QFETCH(QString, installedApk);
        publish(true, patches);
        if (installedApk == u"none") {
            m_host.reset(); // its answers go with it
            m_host = std::make_unique<UpdateHostStandIn>(m_fx->host, cacheDir(), QString());
        }
        const auto update = check();
        QVERIFY(update);
        QVERIFY(!update->patch);
        // The full package still installs.
        QCOMPARE(awaitTask(m_fx->controller->downloadUpdate()), std::optional<QString>());
        // The same file name and content as on the patch route: what gets installed does not
        // depend on how it came down.
        QCOMPARE(readFile(QDir(cacheDir()).filePath(QStringLiteral("vorn-update.apk"))), nextPackage());
        QCOMPARE(m_host->installs().size(), 1);
    }

    // A manifest that fits everything else but has no usable target checksum,
    // or nests too deep to read, gives no patch; the package still comes.
    void unusableManifest_data()
    {
        QTest::addColumn<QByteArray>("manifest"); // "@" stands for the manifest's patches
        QTest::newRow("no targetSha256") << QByteArray(R"({"format":1,"targetSize":@size,"patches":@patches})");
        QTest::newRow("targetSha256 not text")
            << QByteArray(R"({"format":1,"targetSize":@size,"targetSha256":7,"patches":@patches})");
        // The brackets alone reach kMaxJsonDepth, and the object around them adds one more level,
        // which takes the text just past the limit.
        QTest::newRow("nested too deep") << QByteArray(R"({"format":1,"targetSize":@size,"patches":@patches,"x":)")
                + QByteArray(kMaxJsonDepth, '[') + QByteArray(kMaxJsonDepth, ']') + "}";
    }
    void unusableManifest()
    {
        QFETCH(QByteArray, manifest);
        // This serves a correct manifest first. The answer registered further down is for the same
        // address and has to come after it to take its place.
        publish(true);
        // The same entry that publish() would write, so the entries give no reason to refuse and
        // the fields around them decide.
        const json patches = json::array({ { { "fromSha256", ReleasePeer::sha256(installedPackage()).toStdString() },
            { "sha256", ReleasePeer::sha256(m_patch).toStdString() }, { "size", m_patch.size() } } });
        manifest.replace("@size", QByteArray::number(nextPackage().size()));
        manifest.replace("@patches", QByteArray::fromStdString(patches.dump()));
        m_fx->standIn.on(ReleasePeer::downloadHost(), "GET", QStringLiteral("/android-ota/%1.ota.json").arg(kApk),
            StandInReply::text(200, manifest, "application/json"));
        const auto update = check();
        QVERIFY(update);
        // The bad manifest costs only the patch: the update itself must still be found.
        QVERIFY(!update->patch);
        QCOMPARE(awaitTask(m_fx->controller->downloadUpdate()), std::optional<QString>());
        QCOMPARE(readFile(QDir(cacheDir()).filePath(QStringLiteral("vorn-update.apk"))), nextPackage());
    }

    void brokenPatchFallsBackToThePackage()
    {
        publish(true);
        const auto update = check();
        // The check has to run while the installed file is intact, since the patch is picked by
        // its checksum. Cutting the file from 200000 to 190000 bytes beforehand would leave no
        // matching entry, and the fallback would not be reached.
        QVERIFY(update && update->patch);
        // The host now rebuilds from another package: the result does not match.
        QVERIFY(writeFile(m_host->installedApk(), installedPackage().left(190000)));
        QList<double> progress;
        connect(m_fx->controller.get(), &AppController::changed, this, [&] {
            if (m_fx->controller->updateProgress())
                progress.append(*m_fx->controller->updateProgress());
        });
        QCOMPARE(awaitTask(m_fx->controller->downloadUpdate()), std::optional<QString>());
        const QStringList journal = m_fx->journal();
        QVERIFY(std::any_of(journal.begin(), journal.end(),
            [](const QString& line) { return line.startsWith(QStringLiteral("patch could not be applied: ")); }));
        QCOMPARE(readFile(QDir(cacheDir()).filePath(QStringLiteral("vorn-update.apk"))), nextPackage());
        // Exactly one request: the full package is fetched after the patch fails, and not
        // alongside it.
        QCOMPARE(m_fx->standIn.requestsTo(ReleasePeer::downloadHost(), u'/' + kApk).size(), 1);
        // Progress starts again at 0 for the full package.
        bool restarted = false;
        // Looks for a drop to zero between neighbours. With 0, 0.6, 0, 0.5 the second pair sets
        // the flag; a list that only rises, or has fewer than two values, leaves it false.
        for (qsizetype i = 1; i < progress.size(); ++i)
            restarted = restarted || (progress[i - 1] > 0 && progress[i] == 0.0);
        QVERIFY(restarted);
        QVERIFY(otaFolders().isEmpty());
    }

    void fullPackageCheckedBeforeInstalling_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("matching");
        // Holds the part after the common opening of the message; empty means the install is
        // expected to go through.
        QTest::addColumn<QString>("error");
        QTest::newRow("listed and matching") << true << true << "";
        // The bytes are right here, but a package that cannot be checked is treated as a failure
        // and not installed.
        QTest::newRow("not in the checksum list") << false << true << "не удалось проверить обновление";
        QTest::newRow("different bytes") << true << false << "файл обновления повреждён";
    }
    void fullPackageCheckedBeforeInstalling()
    {
        QFETCH(bool, listed);
        QFETCH(bool, matching);
        QFETCH(QString, error);
        publish(false, json(), listed);
        const auto update = check();
        QVERIFY(update && !update->patch);
        if (!matching) {
            FileScript other;
            // The installed package padded with 'z' to the length of the new one. The sizes agree,
            // so the difference has to be found by checksum.
            other.body = installedPackage().left(nextPackage().size());
            other.body.append(QByteArray(nextPackage().size() - other.body.size(), 'z'));
            m_fx->releases().serveFile(ReleasePeer::downloadHost(), u'/' + kApk, other);
        }
        const auto failure = awaitTask(m_fx->controller->downloadUpdate());
        const QString target = QDir(cacheDir()).filePath(QStringLiteral("vorn-update.apk"));
        if (error.isEmpty()) {
            QCOMPARE(failure, std::optional<QString>());
            QCOMPARE(m_host->installs(), QStringList { target });
        } else {
            QCOMPARE(failure.value_or(QString()), QStringLiteral("Не удалось скачать обновление: ") + error);
            QVERIFY(m_host->installs().isEmpty());
            // A rejected download must not stay under the name an install would use.
            QVERIFY(!QFileInfo::exists(target));
        }
    }

    void emptyCacheFolderIsADownloadError()
    {
        publish(false);
        QVERIFY(check());
        // Emptied after the check, so the update is already known and the download is the step
        // that fails.
        m_host->setCacheDir(QString());
        const auto failure = awaitTask(m_fx->controller->downloadUpdate());
        QCOMPARE(failure.value_or(QString()), QStringLiteral("Не удалось скачать обновление: нет папки для загрузки"));
        QVERIFY(m_host->installs().isEmpty());
        // An empty folder joined with the file name would point at the root of the file system, so
        // nothing may have been written there.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/vorn-update.apk")));
    }
};

// The update logic runs without a window, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestAndroidUpdate)
#include "tst_androidupdate.moc"
