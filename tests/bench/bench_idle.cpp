// Idle benchmark: starts the application on a generated settings store (one
// location; 5,000 locations), lets each screen settle, and measures the CPU
// time of the whole process and of its main thread over 5 s in which nothing
// happens: the desktop home, the settings window over it, the phone home and
// the TV home, and the desktop and phone windows unmapped (hidden). Beside
// them a bare Qt Quick window running one full-window animation, the floor of
// continuous drawing on this renderer, and the same window hidden. Each figure
// is printed with its ratio to the floor.
//
//   bench_idle [--bin DIR] [--seconds N] [--only TEXT] [--shots FOLDER] [--profile FOLDER]
//
// DIR holds vorn-app and vorn-phone (a Release build's bin/ by preference);
// bare-window is taken from beside this program. With --shots each case's
// screen is saved (ImageMagick's import) when its measuring starts; --only
// runs the cases whose name holds TEXT; --profile records each case's idle
// span with perf into FOLDER (the figures then include perf's own cost).
#include "benchsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>

using namespace vorn::bench;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kSettle = 4s;
constexpr std::chrono::milliseconds kWindowLimit = 30s;
// The settings button of the desktop status pane in the default 1040 × 700
// window placed at the screen's origin.
constexpr int kSettingsX = 986;
constexpr int kSettingsY = 86;

// CPU time in ns: the whole process (every thread, living or ended) and its
// main thread.
struct CpuTime {
    qint64 process = 0;
    qint64 main = 0;
};

qint64 ticksToNs(qint64 ticks)
{
    return ticks * 1'000'000'000 / sysconf(_SC_CLK_TCK);
}

CpuTime cpuTime(qint64 pid)
{
    CpuTime out;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        // Fields after the command's closing parenthesis; utime and stime are
        // the 14th and 15th of the whole line.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 13)
            out.process = ticksToNs(fields[11].toLongLong() + fields[12].toLongLong());
    }
    QFile schedstat(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
    if (schedstat.open(QIODevice::ReadOnly))
        out.main = schedstat.readAll().split(' ').value(0).toLongLong();
    return out;
}

QString run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

enum class Action { none, openSettings, hide };

struct Case {
    QString name;
    QString program;
    QStringList arguments;
    QString settingsFile; // relative to the data folder; none for the bare window
    int locations = 0;
    Action action = Action::none;
    bool expectWindow = true;
};

struct Figures {
    double processMs = -1;
    double mainMs = -1;
    double residentMiB = -1;
};

struct Options {
    std::chrono::milliseconds span = 5s;
    QString shots;
    QString profiles;
};

QString fileName(const Case& c)
{
    return QString(c.name).replace(QLatin1String(", "), QLatin1String("-")).replace(QLatin1Char(' '), QLatin1Char('_'));
}

Figures measure(const Case& c, const QProcessEnvironment& base, const Options& options)
{
    QTemporaryDir home;
    QProcessEnvironment environment = base;
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    if (!c.settingsFile.isEmpty())
        writeSubscriptionSettings(
            home.filePath(QStringLiteral("data/vorn/vorn/") + c.settingsFile), subscriptionBody(c.locations));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(c.program, c.arguments);
    Figures out;
    if (!process.waitForStarted(5000))
        return out;
    const QString pid = QString::number(process.processId());
    QString window;
    if (c.expectWindow) {
        QElapsedTimer clock;
        clock.start();
        while (window.isEmpty() && clock.elapsed() < kWindowLimit.count() && process.state() == QProcess::Running) {
            window = run(QStringLiteral("xdotool"),
                { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid },
                environment)
                         .section(QLatin1Char('\n'), 0, 0);
            if (window.isEmpty())
                QThread::msleep(50);
        }
    }
    QThread::msleep(kSettle.count());
    switch (c.action) {
    case Action::openSettings:
        run(QStringLiteral("xdotool"),
            { QStringLiteral("mousemove"), QString::number(kSettingsX), QString::number(kSettingsY),
                QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("mousemove"), QStringLiteral("1500"),
                QStringLiteral("950") },
            environment);
        QThread::msleep(kSettle.count());
        break;
    case Action::hide:
        if (!window.isEmpty())
            run(QStringLiteral("xdotool"), { QStringLiteral("windowunmap"), window }, environment);
        QThread::msleep(2000);
        break;
    case Action::none:
        break;
    }
    if (!options.shots.isEmpty())
        run(QStringLiteral("import"),
            { QStringLiteral("-window"), QStringLiteral("root"),
                QDir(options.shots).filePath(fileName(c) + QStringLiteral(".png")) },
            environment);
    if (process.state() == QProcess::Running) {
        const CpuTime before = cpuTime(process.processId());
        if (options.profiles.isEmpty()) {
            QThread::msleep(options.span.count());
        } else {
            QProcess perf;
            perf.start(QStringLiteral("perf"),
                { QStringLiteral("record"), QStringLiteral("-F"), QStringLiteral("499"), QStringLiteral("-g"),
                    QStringLiteral("-p"), pid, QStringLiteral("-o"),
                    QDir(options.profiles).filePath(fileName(c) + QStringLiteral(".data")), QStringLiteral("--"),
                    QStringLiteral("sleep"), QString::number(double(options.span.count()) / 1000) });
            perf.waitForFinished(int(options.span.count()) + 20000);
        }
        const CpuTime after = cpuTime(process.processId());
        out.processMs = double(after.process - before.process) / 1e6;
        out.mainMs = double(after.main - before.main) / 1e6;
        out.residentMiB = double(residentKiB(process.processId())) / 1024.0;
    }
    process.kill();
    process.waitForFinished(5000);
    return out;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString here = QCoreApplication::applicationDirPath();
    QString bin = here;
    Options options;
    QString only;
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--bin"))
            bin = arguments[i + 1];
        else if (arguments[i] == QLatin1String("--seconds"))
            options.span = std::chrono::milliseconds(qMax(1, arguments[i + 1].toInt()) * 1000);
        else if (arguments[i] == QLatin1String("--shots"))
            options.shots = arguments[i + 1];
        else if (arguments[i] == QLatin1String("--profile"))
            options.profiles = arguments[i + 1];
        else if (arguments[i] == QLatin1String("--only"))
            only = arguments[i + 1];
    }
    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    std::optional<QProcess> xvfb;
    if (!base.contains(QStringLiteral("DISPLAY"))) {
        xvfb.emplace();
        xvfb->start(QStringLiteral("Xvfb"),
            { QStringLiteral(":98"), QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1920x1080x24"),
                QStringLiteral("-nolisten"), QStringLiteral("tcp") });
        if (!xvfb->waitForStarted(5000)) {
            std::fprintf(stderr, "bench_idle: no display and no Xvfb\n");
            return 1;
        }
        base.insert(QStringLiteral("DISPLAY"), QStringLiteral(":98"));
        // Ready once it answers.
        for (int i = 0;
             i < 100 && run(QStringLiteral("xdotool"), { QStringLiteral("getdisplaygeometry") }, base).isEmpty(); ++i)
            QThread::msleep(50);
        base.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    }
    base.remove(QStringLiteral("QT_QPA_PLATFORM"));

    const QString bare = here + QStringLiteral("/bare-window");
    const QString desktop = bin + QStringLiteral("/vorn-app");
    const QString phone = bin + QStringLiteral("/vorn-phone");
    const QString desktopStore = QStringLiteral("settings.json");
    const QString phoneStore = QStringLiteral("phone-settings.json");
    QList<Case> cases { { QStringLiteral("bare window, animating"), bare, { QStringLiteral("--animate") } },
        { QStringLiteral("bare window, hidden"), bare, { QStringLiteral("--animate"), QStringLiteral("--hidden") }, {},
            0, Action::none, false } };
    for (const int locations : { 1, 5000 }) {
        const QString n = QString::number(locations);
        cases << Case { QStringLiteral("desktop home, ") + n, desktop, {}, desktopStore, locations }
              << Case { QStringLiteral("settings window, ") + n, desktop, {}, desktopStore, locations,
                     Action::openSettings }
              << Case { QStringLiteral("phone home, ") + n, phone, {}, phoneStore, locations }
              << Case { QStringLiteral("TV home, ") + n, phone, { QStringLiteral("--tv") }, phoneStore, locations }
              << Case { QStringLiteral("desktop hidden, ") + n, desktop, {}, desktopStore, locations, Action::hide }
              << Case { QStringLiteral("phone hidden, ") + n, phone, {}, phoneStore, locations, Action::hide };
    }

    // The pointer rests outside every window.
    run(QStringLiteral("xdotool"), { QStringLiteral("mousemove"), QStringLiteral("1500"), QStringLiteral("950") },
        base);
    std::printf("idle CPU over %.0f s (process and main thread), beside the bare window animating\n",
        double(options.span.count()) / 1000);
    std::printf("%-26s %12s %8s %7s %12s %9s %13s\n", "", "process, ms", "% core", "ratio", "main, ms", "% core",
        "resident MiB");
    double floor = -1;
    for (const Case& c : cases) {
        // The floor is always measured: every ratio is to it.
        if (!only.isEmpty() && !c.name.contains(only) && floor >= 0)
            continue;
        const Figures f = measure(c, base, options);
        if (floor < 0)
            floor = f.processMs;
        const double seconds = double(options.span.count()) / 1000;
        std::printf("%-26s %12.1f %7.1f%% %6.2fx %12.1f %8.1f%% %13.1f\n", qPrintable(c.name), f.processMs,
            f.processMs / seconds / 10, floor > 0 ? f.processMs / floor : 0.0, f.mainMs, f.mainMs / seconds / 10,
            f.residentMiB);
        std::fflush(stdout);
    }
    if (xvfb) {
        xvfb->terminate();
        xvfb->waitForFinished(3000);
    }
    return 0;
}
