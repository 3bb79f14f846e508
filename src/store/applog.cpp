#include "store/applog.h"

#include "platform/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace vorn {

namespace {

constexpr Millis kFlushDelay{2000};

AppLog* g_current = nullptr;

} // namespace

AppLog::AppLog(Clock* clock, QString filePath, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_filePath(std::move(filePath))
{
    g_current = this;
}

AppLog::~AppLog()
{
    if (m_flushTimer && m_flushTimer->isActive())
        flush();
    if (g_current == this)
        g_current = nullptr;
}

AppLog* AppLog::current() { return g_current; }

QString AppLog::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/app.log");
}

void AppLog::info(const QString& tag, const QString& message)
{
    if (g_current)
        g_current->append(u'I', tag, message);
}

void AppLog::warning(const QString& tag, const QString& message)
{
    if (g_current)
        g_current->append(u'W', tag, message);
}

void AppLog::error(const QString& tag, const QString& message, const std::optional<QString>& errorText)
{
    if (g_current)
        g_current->append(u'E', tag, errorText ? message + QStringLiteral(": ") + *errorText : message);
}

QString AppLog::redact(const QString& text)
{
    // Addresses: keep scheme, host and port; mask user information and
    // everything from the path, query or fragment on. Schemes match in any
    // letter case, and vorn: links are masked with or without "//", because
    // their query carries the subscription link. A host may be an IPv6
    // address in brackets and a port need not be a number; user information
    // runs to the last "@" before the host, since a password may hold one.
    // A backslash parts the path as a slash does (browsers read it so), and
    // an address without a scheme ("//host/path") is masked alike.
    static const QRegularExpression address(
        QStringLiteral(
            R"(((?:https?|vorn)://|vorn:|(?<![^\s"'(<\[=,;])//)([^/\\\s]*@)?(\[[^\]\s/\\]*\]|[^/\\\s:@?#\[]*)(:[^/\\\s?#@]*)?([/\\?#])\S*)"),
        QRegularExpression::CaseInsensitiveOption);
    // Any other scheme with user information before the host.
    static const QRegularExpression userInfo(QStringLiteral(R"(([a-z0-9]+://)[^/\s]*@)"),
                                             QRegularExpression::CaseInsensitiveOption);
    // A login before a host without any scheme: "user:password@host:port".
    static const QRegularExpression bareUserInfo(QStringLiteral(R"((^|[\s"'(<\[=,;])[^\s"'/:@]+:(?!//)[^\s"']*@)"));
    // A proxy directive's login: "PROXY user:password@host:port".
    static const QRegularExpression proxyDirective(QStringLiteral(R"(\b(PROXY\s+)[^\s;]*@)"));
    // A Basic credential in a header.
    static const QRegularExpression basicCredential(QStringLiteral(R"(\b((?:proxy-)?authorization:\s*basic\s+)\S+)"),
                                                    QRegularExpression::CaseInsensitiveOption);
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    for (auto it = address.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += m.captured(1);
        if (m.capturedLength(2) > 0)
            out += QStringLiteral("…@");
        out += m.captured(3) + m.captured(4) + m.captured(5) + QStringLiteral("…");
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    out.replace(userInfo, QStringLiteral("\\1…@"));
    out.replace(proxyDirective, QStringLiteral("\\1…@"));
    out.replace(bareUserInfo, QStringLiteral("\\1…@"));
    out.replace(basicCredential, QStringLiteral("\\1…"));
    return out;
}

void AppLog::append(QChar level, const QString& tag, const QString& message)
{
    const QDateTime now = m_clock->now().toLocalTime();
    const QString line = QStringLiteral("%1-%2-%3 %4 %5/%6: %7")
                             .arg(now.date().year())
                             .arg(now.date().month(), 2, 10, QChar(u'0'))
                             .arg(now.date().day(), 2, 10, QChar(u'0'))
                             .arg(now.time().toString(QStringLiteral("HH:mm:ss.zzz")))
                             .arg(level)
                             .arg(tag, redact(message));
    m_lines.append(line);
    if (m_lines.size() > kMaxLines)
        m_lines.remove(0, m_lines.size() - kMaxLines);
    // A journal without a file (the tests') has nothing to flush.
    if (m_filePath.isEmpty()) {
        Q_EMIT linesChanged();
        return;
    }
    if (!m_flushTimer) {
        m_flushTimer = m_clock->createTimer();
        m_flushTimer->setSingleShot(true);
        connect(m_flushTimer.get(), &ClockTimer::timeout, this, &AppLog::flush);
    }
    // A pending flush is not pushed back: the file lags at most one delay.
    if (!m_flushTimer->isActive())
        m_flushTimer->start(kFlushDelay);
    Q_EMIT linesChanged();
}

QCoro::Task<> AppLog::ready()
{
    load();
    co_return;
}

void AppLog::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    if (m_filePath.isEmpty())
        return;
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QStringList stored = QString::fromUtf8(file.readAll()).split(u'\n');
    if (!stored.isEmpty() && stored.last().isEmpty())
        stored.removeLast();
    if (stored.size() > kMaxLines)
        stored.remove(0, stored.size() - kMaxLines);
    m_lines = stored + m_lines;
    Q_EMIT linesChanged();
}

void AppLog::flush()
{
    if (m_flushTimer)
        m_flushTimer->stop();
    if (m_filePath.isEmpty())
        return;
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write((m_lines.join(u'\n') + u'\n').toUtf8());
    file.commit();
}

void AppLog::clear()
{
    m_lines.clear();
    flush();
    Q_EMIT linesChanged();
}

QList<LogEntry> AppLog::entries() const
{
    QList<LogEntry> out;
    out.reserve(m_lines.size());
    for (const QString& line : m_lines)
        out << parseLogEntry(line);
    return out;
}

LogEntry parseLogEntry(const QString& line)
{
    static const QRegularExpression prefix(QStringLiteral(R"(^\S+ \S+ ([IWE])/)"));
    const QRegularExpressionMatch m = prefix.match(line);
    LogLevel level = LogLevel::info;
    if (m.hasMatch()) {
        if (m.captured(1) == u"E")
            level = LogLevel::error;
        else if (m.captured(1) == u"W")
            level = LogLevel::warning;
    }
    return {level, line};
}

} // namespace vorn
