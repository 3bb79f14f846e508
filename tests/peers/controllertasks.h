#pragma once

#include <QString>

#include <qcorotask.h>

#include <exception>
#include <optional>

namespace vorn::test {

// The failure text of a task, none when it succeeds. The task is awaited
// inside a coroutine so that a throw before its first suspension is caught
// too (QCoro::waitFor does not return from such a task).
template <typename T> QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

} // namespace vorn::test
