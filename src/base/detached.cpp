#include "base/detached.h"

#include "store/applog.h"

#include <exception>

namespace vorn {

Detached fireAndForget(QCoro::Task<> task, QString tag, QString what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        AppLog::error(tag, what + QStringLiteral(" failed"), QString::fromUtf8(e.what()));
    } catch (...) {
        AppLog::error(tag, what + QStringLiteral(" failed"), QStringLiteral("unknown error"));
    }
}

} // namespace vorn
