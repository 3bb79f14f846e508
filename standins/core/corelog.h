#pragma once

#include <QByteArray>
#include <QString>

namespace vorn::standin {

enum class LogLevel { Off, Error, Warn, Info, Debug, Trace };

// The level named by a RUST_LOG-style text ("info", "vorn=debug,warn"): the
// last bare level word wins; anything unreadable means info.
LogLevel logLevelFromText(const QByteArray& text);

// Lines on standard error, as the manager captures them.
class CoreLog {
public:
    explicit CoreLog(LogLevel level = LogLevel::Info)
        : m_level(level)
    {
    }

    void error(const QString& line) const { write(LogLevel::Error, line); }
    void warn(const QString& line) const { write(LogLevel::Warn, line); }
    void info(const QString& line) const { write(LogLevel::Info, line); }
    void debug(const QString& line) const { write(LogLevel::Debug, line); }

private:
    void write(LogLevel level, const QString& line) const;

    LogLevel m_level;
};

} // namespace vorn::standin
