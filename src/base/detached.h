#pragma once

#include <QString>

#include <qcorotask.h>

#include <coroutine>

namespace vorn {

// A coroutine nobody awaits: it starts at once and frees itself when done.
struct Detached {
    struct promise_type {
        Detached get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept {}
    };
};

// Runs a task without waiting for it; a failure goes to the journal as an
// error line with the tag and what was being done.
Detached fireAndForget(QCoro::Task<> task, QString tag, QString what);

} // namespace vorn
