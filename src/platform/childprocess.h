#pragma once

#include <QProcess>

#include <unistd.h>

namespace vorn {

// Starts the child in a process group of its own: Ctrl+C in the terminal
// then reaches the application alone, which stops the child in its own order
// (the system's settings given back first) instead of finding it gone.
inline void useOwnProcessGroup(QProcess& process)
{
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

} // namespace vorn
