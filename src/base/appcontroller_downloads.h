#pragma once

#include "service/httperror.h"
#include "service/serviceendpoints.h"

#include <QUrl>

#include <qcorotask.h>

#include <exception>
#include <functional>

namespace vorn {

// Runs the operation on each download address candidate in turn. The first
// success puts its host first among the download hosts; when all fail, the
// first failure is raised.
template <typename T>
QCoro::Task<T> withDownloadHostFallback(
    ServiceEndpoints& endpoints, QUrl uri, std::function<QCoro::Task<T>(QUrl)> operation)
{
    const QList<QUrl> candidates = endpoints.downloadUrlCandidates(uri);
    if (candidates.isEmpty())
        throw HttpError(HttpError::Kind::unavailable, QStringLiteral("Нет доступных адресов загрузки vorn"));
    std::exception_ptr first;
    for (const QUrl& candidate : candidates) {
        try {
            T result = co_await operation(candidate);
            endpoints.promoteDownloadHost(candidate.host());
            co_return result;
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    std::rethrow_exception(first);
}

} // namespace vorn
