/*
 * Checks how the privileged helper gets installed, from quoting text for the shell and AppleScript
 * up to the decision whether an installation is needed. External programs are replaced by small
 * shell scripts written into a temporary directory, and the privileged step by a ScriptedRunner
 * that records its arguments and may act out an installation. ensureHelper() ties the parts
 * together: it reads the bundled version, compares it and the installed file with what is running,
 * calls the runner if they differ, then polls until the new helper answers. Directory and log are
 * made anew around each test row.
 */
#include "peers/eventwait.h"
#include "store/applog.h"
#include "core/helperinstall.h"
#include "peers/desktoppathsfixture.h"
#include "peers/fakehelper.h"
#include "peers/testdirs.h"
#include "platform/clock.h"
#include "platform/privilegedrunner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace vorn;
using namespace std::chrono_literals;

namespace {

// A missing or unreadable file gives empty bytes, the same as an empty file, so callers that care
// must check for that themselves.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content, bool executable = false)
{
    // Dropping the last path section leaves the parent folder: "/tmp/a/b" becomes "/tmp/a".
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile f(path);
    // QVERIFY returns from this function only, so after a failure here the calling test is marked
    // as failed but carries on.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    // Closing comes first because a script still open for writing may be refused when it is
    // executed, and its bytes might not be on disk yet.
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

// The text an AppleScript string literal stands for.
QString unescapeAppleScript(const QString& literal)
{
    QString out;
    for (qsizetype i = 0; i < literal.size(); ++i) {
        // A backslash is skipped and the character after it is taken as it is, so two backslashes
        // give one. A lone backslash at the very end has nothing to protect and is kept.
        if (literal.at(i) == u'\\' && i + 1 < literal.size())
            ++i;
        out += literal.at(i);
    }
    return out;
}

// Installs by copying the bundled core into place and, when asked, starting
// the scripted helper.
class ScriptedRunner final : public PrivilegedRunner {
public:
    int calls = 0;
    HelperInstallPlan lastPlan;
    QString lastScript;
    // When left empty, an installation is only counted and changes nothing, which is how the
    // polling test gets a helper that never updates.
    std::function<void(const HelperInstallPlan&)> action;

    // Script and plan are taken by value, so they live in the coroutine frame. An exception thrown
    // by the action leaves through the returned task, as a failed installation would.
    QCoro::Task<> installHelper(QString script, HelperInstallPlan plan) override
    {
        ++calls;
        lastPlan = plan;
        lastScript = script;
        if (action)
            action(plan);
        co_return;
    }
};

} // namespace

class TestHelperInstall : public QObject {
    Q_OBJECT

    SystemClock m_clock;
    std::unique_ptr<AppLog> m_log;
    std::unique_ptr<QTemporaryDir> m_dir;

    DesktopPaths paths() const
    {
        DesktopPaths p = test::desktopPathsUnder(m_dir->path());
        // The blank in the folder name sends a path that needs quoting through the script and the
        // tools.
        p.resourcesDir = m_dir->path() + QStringLiteral("/Res ources");
        return p;
    }

    // The bundled core is a shell script that prints this text whatever arguments it gets. The
    // text sits between single quotes, so it must not contain one.
    void writeCore(const QByteArray& version)
    {
        writeFile(paths().resourceCorePath(), "#!/bin/sh\necho '" + version + "'\n", true);
    }

private Q_SLOTS:
    void init()
    {
        // Qt Test calls init() before each data row as well, so a helper file installed by one row
        // cannot affect the next.
        m_log = std::make_unique<AppLog>(&m_clock, QString());
        m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/vi-XXXXXX"));
    }
    void cleanup()
    {
        m_dir.reset();
        m_log.reset();
    }

    void shellQuote_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "abc"
                               << "'abc'";
        QTest::newRow("empty") << ""
                               << "''";
        QTest::newRow("blank") << "a b"
                               << "'a b'";
        // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped
        // quote is added and the word is opened again.
        QTest::newRow("quote") << "it's"
                               << "'it'\\''s'";
        // Each of the two quotes becomes the four characters '\'' and one more quote goes at
        // either end, ten characters in all.
        QTest::newRow("only quotes") << "''"
                                     << "''\\'''\\'''";
        // The shell expands nothing between single quotes, so these characters need no escaping.
        // The value is later passed to a real shell, so the surrounding quotes are what keeps the
        // command in it from running.
        QTest::newRow("shell specials") << "$(rm -rf ~);`x` \"y\"\\"
                                        << "'$(rm -rf ~);`x` \"y\"\\'";
    }
    void shellQuote()
    {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        // The slot has the same name as the function under test and hides it, hence the explicit
        // namespace.
        QCOMPARE(vorn::shellQuote(text), quoted);
        // The shell reads it back as the one word it was.
        QProcess sh;
        // printf with %s adds no newline and leaves backslashes alone, so the output can be
        // compared with the text exactly.
        sh.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("printf %s ") + quoted });
        QVERIFY(sh.waitForFinished());
        QCOMPARE(QString::fromUtf8(sh.readAllStandardOutput()), text);
    }

    void escapeAppleScriptString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain") << "echo hi"
                               << "echo hi";
        QTest::newRow("backslash") << "a\\b"
                                   << "a\\\\b";
        QTest::newRow("double quote") << "say \"hi\""
                                      << "say \\\"hi\\\"";
        // Both characters of the input need a backslash. Backslashes have to be doubled before
        // quotes are escaped; the other way round, the backslash added for the quote would be
        // doubled too.
        QTest::newRow("escaped quote") << "\\\""
                                       << "\\\\\\\"";
        // Shell quoting happens before AppleScript escaping, so single quotes pass unchanged and
        // only the backslash is doubled.
        QTest::newRow("shell quote") << "'it'\\''s'"
                                     << "'it'\\\\''s'";
    }
    void escapeAppleScriptString()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(vorn::escapeAppleScriptString(text), escaped);
        QCOMPARE(unescapeAppleScript(escaped), text);
    }

    void goldenTexts()
    {
        DesktopPaths defaults;
        defaults.resourcesDir = QString::fromUtf8(readAll(test::dataFile(QStringLiteral("helper/resources-path.txt"))));
        // Guards the comparison below: without a quote and a blank in the path, the stored texts
        // would not exercise the quoting. A missing path file reads as empty and stops here too.
        QVERIFY(defaults.resourcesDir.contains(u'\'') && defaults.resourcesDir.contains(u' '));
        // The user id 501 is written into the stored files, and the remaining paths are the
        // built-in defaults, so changing a default path that these texts use means updating the
        // files.
        QCOMPARE(helperLaunchdPlist(defaults, 501),
            QString::fromUtf8(readAll(test::dataFile(QStringLiteral("helper/launchd-501.plist")))));
        QCOMPARE(helperInstallScript(defaults, 501),
            QString::fromUtf8(readAll(test::dataFile(QStringLiteral("helper/install-script-501.sh")))));
    }

    void runPrivilegedScript_data()
    {
        QTest::addColumn<QByteArray>("tool");
        QTest::addColumn<QString>("failure");
        QTest::newRow("done") << QByteArray("exit 0") << "";
        // A cancelled password dialog gets its own message, though the tool exits with 1 just as
        // for other failures; only the error text tells them apart.
        QTest::newRow("cancelled") << QByteArray("echo '0:1: execution error: User canceled. (-128)' >&2; exit 1")
                                   << "установка помощника отменена";
        // The tool's own error text is trimmed at both ends and appended to the general message.
        QTest::newRow("failed") << QByteArray("echo '  install: /Library: Read-only file system ' >&2; exit 1")
                                << "не удалось поставить помощник vorn: install: /Library: Read-only file system";
    }
    void runPrivilegedScript()
    {
        QFETCH(QByteArray, tool);
        QFETCH(QString, failure);
        DesktopPaths p = paths();
        p.osascript = m_dir->filePath(QStringLiteral("osascript"));
        const QString argsFile = m_dir->filePath(QStringLiteral("args"));
        writeFile(p.osascript,
            "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + argsFile.toUtf8() + "'\nprintf '%s' \"$2\" >> '"
                + argsFile.toUtf8() + "'\n" + tool + "\n",
            true);
        // Combines double quotes, a shell-quoted apostrophe and two backslashes, so a mistake in
        // the escaping would change the script read back below.
        const QString script = QStringLiteral("echo \"quoted\" 'it'\\''s' \\\\back");
        const HelperInstaller installer(p, &m_clock);
        try {
            test::finish(installer.runPrivilegedScript(script));
            // Reached when no exception came, which is right only for the row that expects no
            // failure.
            QVERIFY2(failure.isEmpty(), "no failure");
        } catch (const HelperError& e) {
            QCOMPARE(e.message(), failure);
            QCOMPARE(e.detail(), QString());
        }
        const QString args = QString::fromUtf8(readAll(argsFile));
        QCOMPARE(args.section(u'\n', 0, 0), QStringLiteral("-e"));
        // Keeps everything after the first newline, even if the AppleScript itself had several
        // lines.
        const QString appleScript = args.section(u'\n', 1);
        const QString head = QStringLiteral("do shell script \"");
        const QString middle = QStringLiteral("\" with prompt \"");
        const QString tail = QStringLiteral("\" with administrator privileges");
        QVERIFY(appleScript.startsWith(head));
        QVERIFY(appleScript.endsWith(tail));
        const qsizetype at = appleScript.indexOf(middle);
        // The shell script lies between the opening words and the prompt clause; once unescaped it
        // must equal what was passed in.
        QCOMPARE(unescapeAppleScript(appleScript.mid(head.size(), at - head.size())), script);
        QCOMPARE(appleScript.mid(at + middle.size()).chopped(tail.size()),
            QStringLiteral("vorn ставит помощник для режима VPN. Пароль спросим один раз."));
    }

    void currentUserId()
    {
        // This first call uses the id tool from the test paths and must agree with the process's
        // real user id.
        QCOMPARE(test::finish(HelperInstaller(paths(), &m_clock).currentUserId()), int(::getuid()));
        DesktopPaths p = paths();
        p.idTool = m_dir->filePath(QStringLiteral("id"));
        // Output that is not a number counts as a failure and is not read as user 0.
        writeFile(p.idTool, "#!/bin/sh\necho nobody\n", true);
        try {
            test::finish(HelperInstaller(p, &m_clock).currentUserId());
            QFAIL("no failure");
        } catch (const HelperError& e) {
            QCOMPARE(e.text(), QStringLiteral("не удалось узнать uid"));
        }
    }

    void resourceCoreVersion_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("version");
        // Blanks around and between the words do not matter, and the leading program name is
        // dropped from the result.
        QTest::newRow("version") << QByteArray("echo '  vorn  2.0.0-test  '") << "2.0.0-test";
        // The first word must be the expected program name; a version printed by another program
        // is no version.
        QTest::newRow("other program") << QByteArray("echo 'core 2.0.0'") << "";
        QTest::newRow("silent") << QByteArray("exit 0") << "";
        QTest::newRow("missing") << QByteArray() << "";
    }
    void resourceCoreVersion()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, version);
        if (!script.isEmpty())
            writeFile(paths().resourceCorePath(), "#!/bin/sh\n" + script + "\n", true);
        const std::optional<QString> got = test::finish(HelperInstaller(paths(), &m_clock).resourceCoreVersion());
        QCOMPARE(got.value_or(QString()), version);
        // With the line above this shows that a silent, foreign or missing core gives an empty
        // optional, not an empty string.
        QCOMPARE(got.has_value(), !version.isEmpty());
    }

    void installedHelperMatches_data()
    {
        QTest::addColumn<QByteArray>("installed");
        QTest::addColumn<bool>("matches");
        QTest::newRow("same") << QByteArray("#!/bin/sh\necho 'vorn 1'\n") << true;
        // The length is unchanged here, so comparing file sizes would not notice the difference.
        QTest::newRow("one byte differs") << QByteArray("#!/bin/sh\necho 'vorn 2'\n") << false;
        QTest::newRow("longer") << QByteArray("#!/bin/sh\necho 'vorn 1'\n\n") << false;
        QTest::newRow("missing") << QByteArray() << false;
    }
    void installedHelperMatches()
    {
        QFETCH(QByteArray, installed);
        QFETCH(bool, matches);
        writeCore("vorn 1");
        // The file is written without the executable bit, since the match depends on its bytes.
        if (!installed.isEmpty())
            writeFile(paths().installedHelper, installed);
        QCOMPARE(test::finish(HelperInstaller(paths(), &m_clock).installedHelperMatches()), matches);
    }

    void ensureHelperWithoutCore()
    {
        try {
            // No core was written, so the call must fail on the bundled file before it gets as far
            // as installing anything.
            test::finish(HelperInstaller(paths(), &m_clock).ensureHelper());
            QFAIL("no failure");
        } catch (const HelperError& e) {
            QCOMPARE(e.text(), QStringLiteral("в приложении нет ядра: ") + paths().resourceCorePath());
        }
    }

    void ensureHelperInstallsWhenNeeded_data()
    {
        QTest::addColumn<QString>("runningVersion"); // empty: no helper listening
        QTest::addColumn<bool>("sameFile");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("current") << "1.2.3" << true << "";
        // A matching version is not enough when the file differs, and the next row shows that a
        // matching file is not enough when the running version differs.
        QTest::newRow("file differs by one byte")
            << "1.2.3" << false << "I/macOS: macOS helper: running=1.2.3 bundled=1.2.3, installing";
        QTest::newRow("older version") << "1.2.2" << true
                                       << "I/macOS: macOS helper: running=1.2.2 bundled=1.2.3, installing";
        QTest::newRow("no helper") << "" << false << "I/macOS: macOS helper: running=none bundled=1.2.3, installing";
    }
    void ensureHelperInstallsWhenNeeded()
    {
        QFETCH(QString, runningVersion);
        QFETCH(bool, sameFile);
        QFETCH(QString, logLine);
        writeCore("vorn 1.2.3");
        QByteArray installed = readAll(paths().resourceCorePath());
        // The script ends in "1.2.3", a quote and a newline, so the third byte from the end is the
        // last digit. Turning 3 into 4 keeps the length.
        if (!sameFile)
            installed[installed.size() - 3] = '4';
        writeFile(paths().installedHelper, installed, true);

        test::FakeHelper helper(paths().helperSocket);
        helper.answerVersion(runningVersion);
        // With no version to report the peer stays closed until the runner's action opens it.
        if (!runningVersion.isEmpty())
            QVERIFY(helper.listen());

        ScriptedRunner runner;
        runner.action = [&](const HelperInstallPlan& plan) {
            // QFile::copy() refuses to overwrite an existing file, so the old helper has to go
            // first.
            QFile::remove(plan.installedHelper);
            QFile::copy(plan.sourceExecutable, plan.installedHelper);
            // From here on the peer reports the bundled version, which ends the polling after the
            // installation. Rows with a running helper are already listening, so the result of
            // listen() is ignored.
            helper.answerVersion(QStringLiteral("1.2.3"));
            helper.listen();
        };
        test::finish(HelperInstaller(paths(), &m_clock, &runner).ensureHelper());
        QCOMPARE(runner.calls, logLine.isEmpty() ? 0 : 1);
        QCOMPARE(m_log->lines().size(), logLine.isEmpty() ? 0 : 1);
        if (!logLine.isEmpty()) {
            QVERIFY2(m_log->lines().first().endsWith(logLine), qPrintable(m_log->lines().first()));
            // The plan must carry the user id of this process, because the installed helper is set
            // up for that user.
            QCOMPARE(runner.lastPlan.uid, int(::getuid()));
            QCOMPARE(runner.lastPlan.socketPath, paths().helperSocket);
            QCOMPARE(runner.lastScript, helperInstallScript(paths(), int(::getuid())));
        }
    }

    void ensureHelperGivesUpAfterThirtyPolls()
    {
        FakeClock clock;
        writeCore("vorn 1.2.3");
        test::FakeHelper helper(paths().helperSocket);
        helper.answerVersion(QStringLiteral("1.0"));
        QVERIFY(helper.listen());
        // Without an action the peer keeps answering 1.0, so the wanted version never shows up.
        ScriptedRunner runner; // installs nothing
        const qint64 before = clock.nowMs();
        try {
            test::finish(HelperInstaller(paths(), &clock, &runner).ensureHelper(), &clock, 100ms);
            QFAIL("no failure");
        } catch (const HelperError& e) {
            QCOMPARE(e.text(), QStringLiteral("помощник vorn не запустился после установки"));
        }
        QCOMPARE(runner.calls, 1);
        // One question decides that an installation is needed, then thirty polls follow it, which
        // makes 31.
        QCOMPARE(helper.ops().count(QStringLiteral("version")), 31);
        // Thirty pauses of 300 ms are 9000 ms of fake time; finish() moves the clock on in steps
        // of 100 ms.
        QVERIFY(clock.nowMs() - before >= 30 * 300);
    }

    void installFailureBecomesHelperError()
    {
        writeCore("vorn 1.2.3");
        ScriptedRunner runner;
        // A plain standard exception from the runner must reach the caller as a HelperError with
        // its text appended.
        runner.action = [](const HelperInstallPlan&) { throw std::runtime_error("disk full"); };
        try {
            test::finish(HelperInstaller(paths(), &m_clock, &runner).ensureHelper());
            QFAIL("no failure");
        } catch (const HelperError& e) {
            QCOMPARE(e.text(), QStringLiteral("не удалось поставить помощник vorn: disk full"));
        }
    }

    void localRunnerPutsHelperInPlace()
    {
        const DesktopPaths p = paths();
        const QString argsFile = m_dir->filePath(QStringLiteral("helper-args"));
        // This core writes its arguments one per line, then exec replaces the shell with sleep, so
        // the process the runner started stays alive under the same id.
        writeFile(p.resourceCorePath(),
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + argsFile.toUtf8() + "'\nexec sleep 30\n", true);
        // Only one of the two geo files exists; the missing one is expected to be skipped without
        // an error.
        writeFile(p.resourcesDir + QStringLiteral("/geoip.dat"), "geo");
        LocalPrivilegedRunner runner;
        HelperInstallPlan plan;
        plan.sourceExecutable = p.resourceCorePath();
        plan.resourcesDir = p.resourcesDir;
        plan.installedHelper = p.installedHelper;
        plan.geoDir = p.geoDir;
        plan.socketPath = p.helperSocket;
        plan.coreLog = p.helperCoreLog;
        plan.errorLog = p.helperErrorLog;
        // A made-up id shows that the value comes from the plan and not from the current process.
        plan.uid = 1234;
        // The script may be empty because the local runner works from the plan alone.
        test::finish(runner.installHelper(QString(), plan));
        QCOMPARE(readAll(p.installedHelper), readAll(p.resourceCorePath()));
        QVERIFY(QFile::permissions(p.installedHelper) & QFileDevice::ExeOwner);
        QCOMPARE(readAll(p.geoDir + QStringLiteral("/geoip.dat")), QByteArray("geo"));
        QVERIFY(!QFile::exists(p.geoDir + QStringLiteral("/geosite.dat")));
        VORN_TRY_VERIFY(QFile::exists(argsFile));
        // The shell creates the file before printf fills it, so its existence is not enough and
        // the content is polled too.
        VORN_TRY_VERIFY(readAll(argsFile).contains("--uid\n1234\n"));
        QVERIFY(runner.helperProcess() && runner.helperProcess()->state() == QProcess::Running);
        // A second installation replaces the running helper.
        const qint64 firstPid = runner.helperProcess()->processId();
        test::finish(runner.installHelper(QString(), plan));
        QVERIFY(runner.helperProcess()->processId() != firstPid);
    }
};

QTEST_GUILESS_MAIN(TestHelperInstall)
#include "tst_helperinstall.moc"
