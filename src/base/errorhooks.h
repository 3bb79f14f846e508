#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace vorn {

// The first six lines of the current call stack joined by " | "; none when
// the platform gives no stack.
std::optional<QString> stackSummary();

// Installs the two process-wide error hooks: the toolkit's message handler
// (the previous handler still runs afterwards) and the handler of exceptions
// nothing caught (the default handling continues after the journal line).
void installErrorHooks();

// Writes the journal line of the runtime hook for an error that was caught at
// an event boundary (a signal handler) and must not end the process.
void reportUncaughtError(const std::exception& error);

} // namespace vorn
