// Start-up benchmark: starts the application on a generated settings store
// (empty, and with a cached subscription of 5,000 locations), a bare Qt Quick
// window and the same window with one Rectangle and one Text, each several
// times with a fresh HOME, and prints the time from
// process start to the first frame swapped, the resident memory after 3 s, the
// ratios to the window with a Text, and the time a settings change takes beside the
// large subscription. Two moments of the first frame are taken from Qt's
// render-loop timing lines: the render thread's first pass, which at the
// window's first exposure finds it not ready and draws nothing, and the first
// frame actually drawn and swapped, after which the GUI thread reports the
// frame prepared. The same three starts follow with a cache folder kept from
// start to start, as a user's later starts find their shader caches.
#include "benchsettings.h"
#include "platform/keyvaluestore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace vorn;
using namespace vorn::bench;

namespace {

constexpr int kLocations = 5000;
constexpr int kMemoryAfterMs = 3000;
constexpr int kFirstFrameLimitMs = 30000;

struct Run {
    double firstFrameMs = -1;
    double firstDrawnMs = -1;
    double residentMiB = -1;
};

// One start: the time until the scene graph reports its first frame, and the
// resident memory 3 s after the start.
// A cache folder given is kept from start to start: the shader caches of a
// user's second and later starts.
Run runOnce(const QString& program, const QStringList& arguments, const QString& settingsBody,
    const QProcessEnvironment& base, const QString& cacheDir = {})
{
    QTemporaryDir home;
    QProcessEnvironment environment = base;
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(
        QStringLiteral("XDG_CACHE_HOME"), cacheDir.isEmpty() ? home.filePath(QStringLiteral("cache")) : cacheDir);
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.scenegraph.time.renderloop.debug=true"));
    if (!settingsBody.isEmpty())
        writeSubscriptionSettings(home.filePath(QStringLiteral("data/vorn/vorn/settings.json")), settingsBody);

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    Run run;
    QByteArray errors;
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return run;
    while (clock.elapsed() < kFirstFrameLimitMs && process.state() == QProcess::Running) {
        if (run.firstDrawnMs < 0) {
            process.waitForReadyRead(1);
            errors += process.readAllStandardError();
            const double now = double(clock.nsecsElapsed()) / 1e6;
            if (run.firstFrameMs < 0 && errors.contains("frame rendered"))
                run.firstFrameMs = now;
            if (errors.contains("Frame prepared"))
                run.firstDrawnMs = now;
        } else if (clock.elapsed() >= kMemoryAfterMs) {
            run.residentMiB = double(residentKiB(process.processId())) / 1024.0;
            break;
        } else {
            process.readAllStandardError();
            QThread::msleep(5);
        }
    }
    process.kill();
    process.waitForFinished(5000);
    return run;
}

double median(QList<double> values)
{
    values.removeAll(-1);
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The main thread's cost of one settings change beside the large body.
double settingsChangeMs(const QString& body)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    writeSubscriptionSettings(path, body);
    KeyValueStore store(path);
    QList<double> times;
    for (int i = 0; i < 21; ++i) {
        QElapsedTimer clock;
        clock.start();
        store.setBool(QStringLiteral("vorn2_haptics"), i % 2 == 0);
        store.flush();
        times.append(double(clock.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = qMax(1, app.arguments().value(1).toInt() > 0 ? app.arguments().value(1).toInt() : 5);
    const QString bin = QCoreApplication::applicationDirPath();
    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();

    // A display of its own when none is given: Xvfb with software GL.
    std::optional<QProcess> xvfb;
    if (!base.contains(QStringLiteral("DISPLAY")) && !base.contains(QStringLiteral("QT_QPA_PLATFORM"))) {
        xvfb.emplace();
        xvfb->start(QStringLiteral("Xvfb"), { QStringLiteral(":97"), QStringLiteral("-screen"), QStringLiteral("0"),
                                                 QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                                                 QStringLiteral("tcp") });
        if (!xvfb->waitForStarted(5000)) {
            std::fprintf(stderr, "bench_startup: no display and no Xvfb\n");
            return 1;
        }
        QThread::msleep(500);
        base.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
        base.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    }

    const QString body = subscriptionBody(kLocations);
    struct Case {
        const char* name;
        QString program;
        QString body;
        bool warmCaches = false;
        QStringList arguments = {};
    };
    const QString bare = bin + QStringLiteral("/bare-window");
    const QString vorn = bin + QStringLiteral("/vorn-app");
    const QStringList withText { QStringLiteral("--text") };
    // Each group: the bare window, the window with a Text (what the first
    // frames are compared with), then the application.
    const QList<Case> cases { { "bare Qt Quick window", bare, {} },
        { "bare, Rectangle + Text", bare, {}, false, withText }, { "vorn, empty settings", vorn, {} },
        { "vorn, 5000 locations", vorn, body }, { "bare, warm caches", bare, {}, true },
        { "bare + Text, warm caches", bare, {}, true, withText }, { "vorn empty, warm caches", vorn, {}, true },
        { "vorn 5000, warm caches", vorn, body, true } };
    constexpr qsizetype kGroup = 4;
    QList<Run> medians;
    for (const Case& c : cases) {
        QList<double> frames;
        QList<double> drawn;
        QList<double> memory;
        // Warm: one start fills the caches, the measured starts find them.
        QTemporaryDir caches;
        if (c.warmCaches)
            runOnce(c.program, c.arguments, c.body, base, caches.path());
        for (int i = 0; i < runs; ++i) {
            const Run run = runOnce(c.program, c.arguments, c.body, base, c.warmCaches ? caches.path() : QString());
            frames.append(run.firstFrameMs);
            drawn.append(run.firstDrawnMs);
            memory.append(run.residentMiB);
        }
        medians.append({ median(frames), median(drawn), median(memory) });
    }

    std::printf("start-up, median of %d runs (body %.1f MB)\n", runs, double(body.toUtf8().size()) / 1e6);
    std::printf("%-24s %16s %8s %16s %8s %15s %10s\n", "", "first pass, ms", "vs Text", "first drawn, ms", "vs Text",
        "resident, MiB", "over bare");
    // Each row beside the bare windows started the same way: first frames
    // against the one with a Text, memory against the bare one.
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Run& run = medians[i];
        const qsizetype group = i / kGroup * kGroup;
        const Run& bareRun = medians[group];
        const Run& textRun = medians[group + 1];
        std::printf("%-24s %16.1f %7.2fx %16.1f %7.2fx %15.1f %+10.1f\n", cases[i].name, run.firstFrameMs,
            run.firstFrameMs / textRun.firstFrameMs, run.firstDrawnMs, run.firstDrawnMs / textRun.firstDrawnMs,
            run.residentMiB, run.residentMiB - bareRun.residentMiB);
    }
    std::printf("settings change beside 5000 locations: %.2f ms (median of 21)\n", settingsChangeMs(body));
    if (xvfb) {
        xvfb->terminate();
        xvfb->waitForFinished(3000);
    }
    return 0;
}
