#include "base/errorhooks.h"

#include "store/applog.h"

#include <QStringList>
#include <QtGlobal>

#include <cstdlib>
#include <exception>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define VORN_HAS_BACKTRACE 1
#endif

namespace vorn {

namespace {

const QString kViewTag = QStringLiteral("Qt");
const QString kRuntimeTag = QStringLiteral("C++");
constexpr int kStackLines = 6;

QtMessageHandler g_previousHandler = nullptr;
std::terminate_handler g_previousTerminate = nullptr;
// A journal write may itself produce a toolkit message; do not loop.
thread_local bool g_inHook = false;

void onViewError(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const bool isError = type == QtCriticalMsg || type == QtFatalMsg
        || (type == QtWarningMsg && context.file && QByteArray(context.file).endsWith(".qml"));
    if (isError && !g_inHook && AppLog::current()) {
        g_inHook = true;
        AppLog::error(kViewTag, message, stackSummary());
        if (type == QtFatalMsg)
            AppLog::current()->flush();
        g_inHook = false;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

QString exceptionText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

void onPlatformError()
{
    if (!g_inHook && AppLog::current()) {
        g_inHook = true;
        const auto error = std::current_exception();
        AppLog::error(kRuntimeTag, error ? exceptionText(error) : QStringLiteral("terminate called"), stackSummary());
        AppLog::current()->flush(); // the default handling that follows ends the process
        g_inHook = false;
    }
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}

} // namespace

std::optional<QString> stackSummary()
{
#ifdef VORN_HAS_BACKTRACE
    void* frames[kStackLines + 3];
    const int count = backtrace(frames, kStackLines + 3);
    // Skip this function and the hook that called it.
    constexpr int kSkipped = 2;
    if (count <= kSkipped)
        return std::nullopt;
    char** symbols = backtrace_symbols(frames + kSkipped, count - kSkipped);
    if (!symbols)
        return std::nullopt;
    QStringList lines;
    for (int i = 0; i < count - kSkipped && lines.size() < kStackLines; ++i)
        lines << QString::fromLocal8Bit(symbols[i]).trimmed();
    std::free(symbols);
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(QStringLiteral(" | "));
#else
    return std::nullopt;
#endif
}

void installErrorHooks()
{
    g_previousHandler = qInstallMessageHandler(onViewError);
    g_previousTerminate = std::set_terminate(onPlatformError);
}

void reportUncaughtError(const std::exception& error)
{
    AppLog::error(kRuntimeTag, QString::fromUtf8(error.what()), stackSummary());
}

} // namespace vorn
