// A record of a core that an ended copy left: the process is stopped only
// when its pid still runs the recorded executable with the recorded
// argument, so a process that got the pid later is never killed.
#include "base/runfolder.h"
#include "peers/standincore.h"
#include "platform/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <qcorotask.h>

using namespace vorn;

class TestLeftoverProcess : public QObject {
    Q_OBJECT

    SystemClock m_clock;

private Q_SLOTS:
    void onlyTheRecordedProcessIsStopped_data()
    {
        QTest::addColumn<QString>("recordedExecutable"); // "own", "other"
        QTest::addColumn<QString>("recordedArgument"); // "own", "other"
        QTest::addColumn<bool>("stopped");
        QTest::newRow("same pid, executable and argument") << "own"
                                                           << "own" << true;
        QTest::newRow("same pid, another executable") << "other"
                                                      << "own" << false;
        QTest::newRow("same pid and executable, another argument") << "own"
                                                                   << "other" << false;
    }
    void onlyTheRecordedProcessIsStopped()
    {
        QFETCH(QString, recordedExecutable);
        QFETCH(QString, recordedArgument);
        QFETCH(bool, stopped);
        const QString shell = QStandardPaths::findExecutable(QStringLiteral("sh"));
        QVERIFY(!shell.isEmpty());
        QTemporaryDir dir(QStringLiteral("/tmp/vl-XXXXXX"));
        // The leftover's session folder, with its configuration.
        const QString session = dir.filePath(QStringLiteral("vorn_session_abc"));
        QVERIFY(QDir().mkpath(session));
        const QString config = session + QStringLiteral("/vorn-core.json");
        QFile(config).open(QIODevice::WriteOnly);

        // Any long-running process stands for the core: a shell loop with
        // the configuration's path among its arguments.
        QProcess process;
        process.start(
            shell, { QStringLiteral("-c"), QStringLiteral("while :; do sleep 1; done"), QStringLiteral("sh"), config });
        QVERIFY(process.waitForStarted());
        const QString executable = QFileInfo(shell).canonicalFilePath();
        const ProcessRecord record { process.processId(),
            recordedExecutable == u"own" ? executable : QFileInfo(test::coreExecutablePath()).canonicalFilePath(),
            recordedArgument == u"own" ? config : dir.filePath(QStringLiteral("vorn_session_x/vorn-core.json")) };
        const QString file = dir.filePath(QStringLiteral("run/core.json"));
        writeProcessRecord(file, record);
        QCOMPARE(readProcessRecord(file)->pid, record.pid);
        QCOMPARE(recordedProcessRuns(record), stopped);

        QCoro::waitFor(stopLeftoverProcess(file, &m_clock));
        if (stopped)
            process.waitForFinished(5000);
        else
            QTest::qWait(300);
        QCOMPARE(process.state() == QProcess::Running, !stopped);
        QVERIFY(!QFileInfo::exists(file)); // the record goes either way
        // The recorded run's folder held its credentials: it goes even when
        // the pid now belongs to another program.
        QCOMPARE(QFileInfo::exists(session), recordedArgument != u"own");
        process.kill();
        process.waitForFinished();
    }

    void aNewerRunsRecordStays()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("core.json"));
        writeProcessRecord(file, { 4242, QStringLiteral("/bin/x"), QStringLiteral("/tmp/a") });
        forgetProcessRecord(file, 4241);
        QVERIFY(QFileInfo::exists(file));
        forgetProcessRecord(file, 4242);
        QVERIFY(!QFileInfo::exists(file));
    }

    void unreadableRecordsAreDropped_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("not JSON") << QByteArray("pid=12");
        QTest::newRow("pid 1") << QByteArray(R"({"pid":1,"executable":"/sbin/init","argument":"x"})");
        QTest::newRow("no argument") << QByteArray(R"({"pid":1234,"executable":"/bin/x"})");
        QTest::newRow("pid as text") << QByteArray(R"({"pid":"1234","executable":"/bin/x","argument":"y"})");
    }
    void unreadableRecordsAreDropped()
    {
        QFETCH(QByteArray, text);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("core.json"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(text);
        out.close();
        QVERIFY(!readProcessRecord(file));
        QCoro::waitFor(stopLeftoverProcess(file, &m_clock));
        QVERIFY(!QFileInfo::exists(file));
    }
};

QTEST_GUILESS_MAIN(TestLeftoverProcess)
#include "tst_leftoverprocess.moc"
