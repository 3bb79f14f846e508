#pragma once

#include "core/appcontroller.h"
#include "store/applog.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class ClockTimer;
class PlatformHost;
class SystemShare;

using namespace std::chrono_literals;

// The journal's sources, in this order.
enum class JournalSource { app, native };

QString journalSourceTitle(JournalSource source);
QString journalSourceSubtitle(JournalSource source);

// "Без проблем", or the count with its Russian plural of "проблема".
QString problemCountText(int count);
// A problem is an entry above info.
int problemCount(const QList<LogEntry>& entries);

// A journal line split for its row: the time up to the seconds and the rest
// after the level tag; a line without the usual prefix is shown whole.
struct JournalLineParts {
    QString time;
    QString message;
};
JournalLineParts splitJournalLine(const QString& line);

// The host's native journal parsed into entries, in order; blank lines skipped.
QList<LogEntry> parseNativeLog(const QString& text);

// Both sources, newest first, then the process-exit records when there are any.
QString fullJournalText(
    const QList<LogEntry>& appEntries, const QList<LogEntry>& nativeEntries, const QString& processExits);

// What the journal screens read from the host; each gives an empty result
// instead of failing.
class JournalSources {
public:
    explicit JournalSources(PlatformHost* host = nullptr, std::function<QString()> desktopCoreLog = {})
        : m_host(host)
        , m_desktopCoreLog(std::move(desktopCoreLog))
    {
    }
    QCoro::Task<QList<LogEntry>> readSourceLog(JournalSource source) const;
    QCoro::Task<QString> readNativeLog() const;
    QCoro::Task<QString> readProcessExits() const;
    QCoro::Task<QString> readCoreLog() const;
    QCoro::Task<> clearNativeLog() const;

private:
    QCoro::Task<QString> hostText(QString method) const;

    PlatformHost* m_host;
    std::function<QString()> m_desktopCoreLog;
};

// Writes the whole journal to a 0600 file in a private folder of the
// application and hands it to the share sheet; the file goes once shared.
// Throws the failure's text.
QCoro::Task<> shareJournalText(SystemShare& share, QString text, QString privateDir);

// "Журнал приложения": the counts per source, the process-exit records and
// the actions on the whole journal. Toasts go through the toast function.
class AppJournalState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorn::AppController* controller READ controller WRITE setController NOTIFY changed)
    Q_PROPERTY(QVariantList sources READ sources NOTIFY changed)
    Q_PROPERTY(QString processExits READ processExits NOTIFY changed)
public:
    explicit AppJournalState(QObject* parent = nullptr);
    ~AppJournalState() override;

    AppController* controller() const { return m_controller; }
    void setController(AppController* controller);
    void setSources(JournalSources sources) { m_read = std::move(sources); }
    void setShare(SystemShare* share) { m_share = share; }
    void setToast(std::function<void(QString, QString)> toast) { m_toast = std::move(toast); }
    void setClipboard(std::function<void(QString)> clipboard) { m_clipboard = std::move(clipboard); }
    void setPrivateDir(QString dir) { m_privateDir = std::move(dir); }

    // Per source: title, subtitle, icon, the count text (empty until known)
    // and whether it has problems.
    QVariantList sources() const;
    QString processExits() const { return m_processExits; }
    std::optional<int> count(JournalSource source) const;

    Q_INVOKABLE void reload();
    QCoro::Task<> load();
    QCoro::Task<QString> fullText();
    Q_INVOKABLE void copyWholeJournal();
    QCoro::Task<> copyNow();
    Q_INVOKABLE void shareJournalFile();
    QCoro::Task<> shareNow();
    // After the confirmation dialog: "Очистить" clears, anything else nothing.
    Q_INVOKABLE void clearConfirmed(bool confirmed);
    QCoro::Task<> clearNow(bool confirmed);

Q_SIGNALS:
    void changed();

private:
    void toast(const QString& text, const QString& tone = {});

    QPointer<AppController> m_controller;
    JournalSources m_read;
    SystemShare* m_share = nullptr;
    std::unique_ptr<SystemShare> m_ownShare;
    std::function<void(QString, QString)> m_toast;
    std::function<void(QString)> m_clipboard;
    QString m_privateDir;
    std::optional<int> m_counts[2];
    QString m_processExits;
};

// One source's entries, refreshed every 3 s while open, with the
// only-problems filter.
class SourceJournalState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorn::AppController* controller READ controller WRITE setController NOTIFY changed)
    Q_PROPERTY(int source READ sourceValue WRITE setSourceValue NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool onlyProblems READ onlyProblems WRITE setOnlyProblems NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool canCopy READ canCopy NOTIFY changed)
public:
    static constexpr std::chrono::milliseconds kRefresh = 3s;

    explicit SourceJournalState(QObject* parent = nullptr);
    ~SourceJournalState() override;

    AppController* controller() const { return m_controller; }
    // Opening: the first load and the refresh timer.
    void setController(AppController* controller);
    void setSources(JournalSources sources) { m_read = std::move(sources); }
    void setClipboard(std::function<void(QString)> clipboard) { m_clipboard = std::move(clipboard); }
    void setToast(std::function<void(QString)> toast) { m_toast = std::move(toast); }

    JournalSource source() const { return m_source; }
    int sourceValue() const { return int(m_source); }
    void setSourceValue(int source);
    QString title() const { return journalSourceTitle(m_source); }
    bool loaded() const { return m_entries.has_value(); }
    bool onlyProblems() const { return m_onlyProblems; }
    void setOnlyProblems(bool only);
    // Newest first: text, time, message, level ("info", "warning", "error").
    QVariantList rows() const;
    QList<LogEntry> visibleEntries() const;
    bool canCopy() const { return !visibleEntries().isEmpty(); }
    bool refreshing() const;

    Q_INVOKABLE void reload();
    QCoro::Task<> load();
    Q_INVOKABLE void copyVisible();
    Q_INVOKABLE void copyLine(const QString& line);
    // The screen closes: no more refreshes, late loads change nothing.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void changed();

private:
    void startTimer();

    QPointer<AppController> m_controller;
    JournalSources m_read;
    std::function<void(QString)> m_clipboard;
    std::function<void(QString)> m_toast;
    JournalSource m_source = JournalSource::app;
    std::optional<QList<LogEntry>> m_entries;
    bool m_onlyProblems = false;
    bool m_closed = false;
    std::unique_ptr<ClockTimer> m_timer;
};

// "Журнал ядра": the proxy core's log text.
class CoreJournalState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorn::AppController* controller READ controller WRITE setController NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
public:
    explicit CoreJournalState(QObject* parent = nullptr);
    AppController* controller() const { return m_controller; }
    void setController(AppController* controller);
    void setSources(JournalSources sources) { m_read = std::move(sources); }
    bool loaded() const { return m_text.has_value(); }
    // Loaded, with no line in it.
    bool empty() const { return m_text && m_text->isEmpty(); }
    // "Журнал пуст" for an empty log.
    QString text() const;
    Q_INVOKABLE void reload();
    QCoro::Task<> load();

Q_SIGNALS:
    void changed();

private:
    QPointer<AppController> m_controller;
    JournalSources m_read;
    std::optional<QString> m_text;
};

// The journal screens' helpers for QML: the problem count text and the
// process-exit lines with their level.
class JournalTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static QString problemCount(int count) { return problemCountText(count); }
    // Each line with "problem" true unless it parses as info.
    Q_INVOKABLE static QVariantList exitLines(const QString& text);
};

} // namespace vorn
