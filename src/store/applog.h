#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace vorn {

class Clock;
class ClockTimer;

enum class LogLevel { info, warning, error };

struct LogEntry {
    LogLevel level = LogLevel::info;
    QString text;
};

LogEntry parseLogEntry(const QString& line);

// The process-wide journal: short English lines with a level and a tag, the
// newest kMaxLines in memory, mirrored into app.log a little after the first
// unsaved line. main creates the one instance; the static writers reach it.
class AppLog : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 2000;

    // filePath empty: memory only until a file is known.
    AppLog(Clock* clock, QString filePath, QObject* parent = nullptr);
    ~AppLog() override;

    static AppLog* current();

    static void info(const QString& tag, const QString& message);
    static void warning(const QString& tag, const QString& message);
    static void error(const QString& tag, const QString& message, const std::optional<QString>& errorText = {});

    static QString redact(const QString& text);
    static QString defaultFilePath();

    void append(QChar level, const QString& tag, const QString& message);

    // Reads the stored journal in front of the lines already in memory; the
    // first call does the work, later calls return at once. Never fails.
    QCoro::Task<> ready();
    void load();
    void flush();
    void clear();

    QStringList lines() const { return m_lines; }
    QList<LogEntry> entries() const;
    QString filePath() const { return m_filePath; }

Q_SIGNALS:
    void linesChanged();

private:
    Clock* m_clock;
    QString m_filePath;
    QStringList m_lines;
    std::unique_ptr<ClockTimer> m_flushTimer;
    bool m_loaded = false;
};

} // namespace vorn
