/*
 * Reads a log level from a text and writes the lines that this level admits to standard error,
 * each stamped with the UTC time.
 */
#include "standins/core/corelog.h"

#include <QDateTime>

#include <cstdio>

namespace vorn::standin {

LogLevel logLevelFromText(const QByteArray& text)
{
    LogLevel level = LogLevel::Info;
    for (const QByteArray& piece : text.split(',')) {
        // A piece such as "vorn=trace" matches no word and leaves the level alone, so
        // "debug,vorn=trace" gives Debug.
        const QByteArray word = piece.trimmed().toLower();
        if (word == "off")
            level = LogLevel::Off;
        else if (word == "error")
            level = LogLevel::Error;
        else if (word == "warn")
            level = LogLevel::Warn;
        else if (word == "info")
            level = LogLevel::Info;
        else if (word == "debug")
            level = LogLevel::Debug;
        else if (word == "trace")
            level = LogLevel::Trace;
    }
    return level;
}

void CoreLog::write(LogLevel level, const QString& line) const
{
    // Levels grow with detail: at Warn (2) an Info line (3) is dropped and an Error line (1)
    // passes.
    if (level > m_level || m_level == LogLevel::Off)
        return;
    // Indexed by the enum's value, so the order must follow LogLevel.
    static constexpr const char* kNames[] = { "", "ERROR", "WARN", "INFO", "DEBUG", "TRACE" };
    const QByteArray stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8();
    std::fprintf(
        stderr, "%s %5s vorn: %s\n", stamp.constData(), kNames[static_cast<int>(level)], line.toUtf8().constData());
    std::fflush(stderr);
}

} // namespace vorn::standin
