/*
 * Gathers the application's log, the host's native log, the reasons for process exits and the VPN
 * core's log, and prepares them for the journal screens. Each screen state gets a JournalSources
 * from its controller and reads through it in coroutines started with fireAndForget. After a read
 * they check that the state still exists before they store the result and emit changed. One state
 * counts problems and copies, shares or clears the whole journal, one lists a single source and
 * refreshes it on a timer, and one shows the core log as plain text.
 */
#include "settings/journalscreens.h"

#include "core/appcontroller.h"
#include "base/detached.h"
#include "core/vpnconnection.h"
#include "look/toast.h"
#include "platform/channels.h"
#include "platform/clock.h"
#include "platform/platformflags.h"
#include "platform/systemshare.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVariantMap>

namespace vorn {

namespace {

const QString kJournalTag = QStringLiteral("Journal");
const QString kVpnChannel = QStringLiteral("vorn/vpn");

QString levelName(LogLevel level)
{
    switch (level) {
    case LogLevel::error:
        return QStringLiteral("error");
    case LogLevel::warning:
        return QStringLiteral("warning");
    case LogLevel::info:
        break;
    }
    // Reached for info and for any value outside the enum.
    return QStringLiteral("info");
}

// Entries are kept oldest first, so they are walked backwards.
QString newestFirst(const QList<LogEntry>& entries)
{
    QStringList texts;
    for (auto it = entries.crbegin(); it != entries.crend(); ++it)
        texts.append(it->text);
    return texts.join(u'\n');
}

// A clipboard function that was set takes the place of the system clipboard. With neither of them
// the text is dropped silently.
void toClipboard(const std::function<void(QString)>& clipboard, const QString& text)
{
    if (clipboard)
        clipboard(text);
    else if (QGuiApplication::clipboard())
        QGuiApplication::clipboard()->setText(text);
}

// The journal goes to an application folder that only this user can read.
QString defaultPrivateDir()
{
    // This builds the path alone; shareJournalText() creates the folder and sets its permissions.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("share"));
}

// The host's channels and the desktop core's log of the controller's tunnel.
JournalSources journalSourcesOf(AppController& controller)
{
    VpnConnection* vpn = controller.vpn();
    // The QPointer lets this function outlive the connection: once that is gone, the core log
    // reads as empty.
    return JournalSources(vpn ? vpn->host() : nullptr, [vpn = QPointer<VpnConnection>(vpn)] {
        return vpn && vpn->desktopDriver() ? vpn->desktopDriver()->coreLogText() : QString();
    });
}

} // namespace

QString journalSourceTitle(JournalSource source)
{
    return source == JournalSource::app ? QStringLiteral("Приложение") : QStringLiteral("Нативная часть");
}

QString journalSourceSubtitle(JournalSource source)
{
    return source == JournalSource::app ? QStringLiteral("Интерфейс, подписки, подключение")
                                        : QStringLiteral("Служба VPN, плитка в шторке, виджет");
}

// Chooses the Russian plural by the last digits: 1 and 21 take "проблема", 3 and 24 take
// "проблемы", 5 and 20 take "проблем". 11 to 14 are exceptions and take "проблем" too, as do 111
// to 114, hence the test on the last two digits.
QString problemCountText(int count)
{
    if (count == 0)
        return QStringLiteral("Без проблем");
    const int last = count % 10;
    const int lastTwo = count % 100;
    QString word = QStringLiteral("проблем");
    if (last == 1 && lastTwo != 11)
        word = QStringLiteral("проблема");
    else if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        word = QStringLiteral("проблемы");
    return QString::number(count) + u' ' + word;
}

// Warnings and errors both count as problems.
int problemCount(const QList<LogEntry>& entries)
{
    return int(std::count_if(
        entries.begin(), entries.end(), [](const LogEntry& entry) { return entry.level != LogLevel::info; }));
}

// Splits "D 12:30:45.123 W/net: lost" into the time "12:30:45" and the message "net: lost". The
// first word, the fraction of a second and the level letter are dropped. A line of another form
// comes back whole with an empty time.
JournalLineParts splitJournalLine(const QString& line)
{
    static const QRegularExpression prefix(QStringLiteral("^\\S+ (\\S+) [IWE]/"));
    const QRegularExpressionMatch match = prefix.match(line);
    if (!match.hasMatch())
        return { QString(), line };
    return { match.captured(1).section(u'.', 0, 0), line.mid(match.capturedEnd()) };
}

QList<LogEntry> parseNativeLog(const QString& text)
{
    QList<LogEntry> entries;
    for (const QString& line : text.split(u'\n')) {
        // Trimming serves the blank test alone; the line is parsed with its indentation.
        if (!line.trimmed().isEmpty())
            entries.append(parseLogEntry(line));
    }
    return entries;
}

// Both logs keep their heading even when empty, while the exits block appears only if there is
// text for it. The logs run newest first; the exits stay in the order given.
QString fullJournalText(
    const QList<LogEntry>& appEntries, const QList<LogEntry>& nativeEntries, const QString& processExits)
{
    QStringList blocks {
        QStringLiteral("== ") + journalSourceTitle(JournalSource::app) + u'\n' + newestFirst(appEntries),
        QStringLiteral("== ") + journalSourceTitle(JournalSource::native) + u'\n' + newestFirst(nativeEntries),
    };
    if (!processExits.isEmpty())
        blocks.append(QStringLiteral("== Почему закрывалось приложение\n") + processExits);
    return blocks.join(QStringLiteral("\n\n"));
}

// A missing host or channel and a failed call all give an empty string, so callers never see an
// exception from the channel, but also cannot tell a failure from an empty log.
QCoro::Task<QString> JournalSources::hostText(QString method) const
{
    MethodChannel* channel = m_host ? m_host->methodChannel(kVpnChannel) : nullptr;
    if (!channel)
        co_return QString();
    QVariant answer;
    try {
        answer = co_await channel->invokeMethod(method);
    } catch (...) {
        co_return QString();
    }
    co_return answer.toString();
}

// The application's log is taken from memory, and is empty when no AppLog is current. The native
// one is fetched as text and parsed.
QCoro::Task<QList<LogEntry>> JournalSources::readSourceLog(JournalSource source) const
{
    if (source == JournalSource::app)
        co_return AppLog::current() ? AppLog::current()->entries() : QList<LogEntry>();
    co_return parseNativeLog(co_await readNativeLog());
}

QCoro::Task<QString> JournalSources::readNativeLog() const
{
    if (!PlatformFlags::isAndroid())
        co_return QString();
    co_return co_await hostText(QStringLiteral("nativeLog"));
}

// Asked on each platform, unlike the native log; a host that cannot answer yields an empty string.
QCoro::Task<QString> JournalSources::readProcessExits() const
{
    co_return co_await hostText(QStringLiteral("processExits"));
}

QCoro::Task<QString> JournalSources::readCoreLog() const
{
    if (PlatformFlags::isAndroid())
        co_return co_await hostText(QStringLiteral("coreLog"));
    co_return m_desktopCoreLog ? m_desktopCoreLog() : QString();
}

// The answer is ignored, so a host that fails to clear its log goes unnoticed here.
QCoro::Task<> JournalSources::clearNativeLog() const
{
    co_await hostText(QStringLiteral("clearNativeLog"));
}

// Writes the text to a file in a private folder and hands it to the share sheet. Each failure
// before the sheet is thrown as a runtime_error, which shareNow() turns into a toast. share is
// held by reference and must live until the task ends.
QCoro::Task<> shareJournalText(SystemShare& share, QString text, QString privateDir)
{
    if (!QDir().mkpath(privateDir))
        throw std::runtime_error("no folder for the journal");
    // Set on each share, so a folder that already existed is narrowed to its owner as well.
    QFile::setPermissions(privateDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A fresh folder of its own for each share, removed when the sheet is done.
    QTemporaryDir folder(QDir(privateDir).filePath(QStringLiteral("journal-XXXXXX")));
    if (!folder.isValid())
        throw std::runtime_error("no folder for the journal");
    const QString path = folder.filePath(QStringLiteral("vorn-log.txt"));
    QFile file(path);
    // NewOnly makes the open fail if the name is already taken, instead of writing over that file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw std::runtime_error(file.errorString().toStdString());
    // Narrowed before the first byte is written, so the text is never in a file with wider
    // permissions.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size())
        throw std::runtime_error(file.errorString().toStdString());
    // Closing flushes what is buffered; the receiver could otherwise read a shortened file.
    file.close();
    const QStringList files { path };
    // Awaited here because folder deletes itself and the file when this coroutine ends.
    co_await share.share(QStringLiteral("Журнал vorn"), files);
}

AppJournalState::AppJournalState(QObject* parent)
    : QObject(parent)
{
}

AppJournalState::~AppJournalState() = default;

void AppJournalState::setController(AppController* controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    if (controller) {
        // The sources must be in place before reload(), which copies them. A null controller
        // starts no load and leaves the counts as they were.
        m_read = journalSourcesOf(*controller);
        reload();
    }
    Q_EMIT changed();
}

QVariantList AppJournalState::sources() const
{
    QVariantList list;
    for (const JournalSource source : { JournalSource::app, JournalSource::native }) {
        // Until the first load the count is unknown, which shows as an empty text and not as "Без
        // проблем".
        const std::optional<int> known = count(source);
        list.append(QVariantMap {
            { QStringLiteral("source"), int(source) },
            { QStringLiteral("title"), journalSourceTitle(source) },
            { QStringLiteral("subtitle"), journalSourceSubtitle(source) },
            { QStringLiteral("icon"),
                source == JournalSource::app ? QStringLiteral("\ue8b8") : QStringLiteral("\ue1b1") },
            { QStringLiteral("countText"), known ? problemCountText(*known) : QString() },
            { QStringLiteral("problems"), known.value_or(0) > 0 },
        });
    }
    return list;
}

std::optional<int> AppJournalState::count(JournalSource source) const
{
    // The enum values serve as indexes here, so app and native must stay 0 and 1.
    return m_counts[int(source)];
}

void AppJournalState::reload()
{
    fireAndForget(load(), kJournalTag, QStringLiteral("journal reload"));
}

QCoro::Task<> AppJournalState::load()
{
    QPointer self(this);
    // A copy in the coroutine's frame, so the later reads still work if this object is destroyed
    // between them.
    const JournalSources read = m_read;
    // Collected locally and stored together at the end, so a view never sees one new count beside
    // an old one.
    std::optional<int> counts[2];
    for (const JournalSource source : { JournalSource::app, JournalSource::native })
        counts[int(source)] = problemCount(co_await read.readSourceLog(source));
    const QString exits = co_await read.readProcessExits();
    if (!self)
        co_return;
    m_counts[0] = counts[0];
    m_counts[1] = counts[1];
    m_processExits = exits;
    Q_EMIT changed();
}

// Reads all the sources afresh instead of using what load() stored. It touches no member after the
// first wait, which leaves the check for a destroyed object to its callers.
QCoro::Task<QString> AppJournalState::fullText()
{
    const JournalSources read = m_read;
    const QList<LogEntry> app = co_await read.readSourceLog(JournalSource::app);
    const QList<LogEntry> native = co_await read.readSourceLog(JournalSource::native);
    const QString exits = co_await read.readProcessExits();
    co_return fullJournalText(app, native, exits);
}

void AppJournalState::copyWholeJournal()
{
    fireAndForget(copyNow(), kJournalTag, QStringLiteral("journal copy"));
}

QCoro::Task<> AppJournalState::copyNow()
{
    QPointer self(this);
    const QString text = co_await fullText();
    if (!self)
        co_return;
    toClipboard(m_clipboard, text);
    toast(QStringLiteral("Скопировано"));
}

void AppJournalState::shareJournalFile()
{
    fireAndForget(shareNow(), kJournalTag, QStringLiteral("journal share"));
}

QCoro::Task<> AppJournalState::shareNow()
{
    QPointer self(this);
    const QString text = co_await fullText();
    if (!self)
        co_return;
    if (!m_share) {
        // With no share set, one is made and owned here, and later calls use it again.
        m_ownShare = std::make_unique<RecordingSystemShare>();
        m_share = m_ownShare.get();
    }
    // A named value: g++ 12 destroys temporaries of a co_await expression twice.
    const QString dir = m_privateDir.isEmpty() ? defaultPrivateDir() : m_privateDir;
    QString failure;
    try {
        co_await shareJournalText(*m_share, text, dir);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // Null means that nothing was thrown. An exception with an empty message gives an empty but
    // non-null string, so it is still reported.
    if (self && !failure.isNull())
        toast(QStringLiteral("Не удалось отправить: ") + failure, QStringLiteral("error"));
}

void AppJournalState::clearConfirmed(bool confirmed)
{
    fireAndForget(clearNow(confirmed), kJournalTag, QStringLiteral("journal clear"));
}

// Empties the application's log first, then the host's, and loads again so that the counts match
// before the toast appears. Without confirmation nothing is touched.
QCoro::Task<> AppJournalState::clearNow(bool confirmed)
{
    if (!confirmed)
        co_return;
    QPointer self(this);
    if (AppLog* journal = AppLog::current())
        journal->clear();
    co_await m_read.clearNativeLog();
    if (!self)
        co_return;
    co_await load();
    // load() also returns normally when this object was destroyed during it, so the check is
    // repeated.
    if (self)
        toast(QStringLiteral("Журнал очищен"));
}

// Uses the toast function if one was set, otherwise the host of the QML engine that owns this
// object. An object without an engine shows nothing.
void AppJournalState::toast(const QString& text, const QString& tone)
{
    if (m_toast) {
        m_toast(text, tone);
        return;
    }
    if (QQmlEngine* engine = qmlEngine(this))
        ToastHost::of(*engine)->showToast(text, tone);
}

SourceJournalState::SourceJournalState(QObject* parent)
    : QObject(parent)
{
}

SourceJournalState::~SourceJournalState() = default;

void SourceJournalState::setController(AppController* controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    if (controller) {
        m_read = journalSourcesOf(*controller);
        // Loaded at once, so that the first list does not wait for the timer's first tick.
        reload();
        startTimer();
    }
    Q_EMIT changed();
}

void SourceJournalState::setSourceValue(int source)
{
    // Any number other than that of native means the application's log.
    const JournalSource value = source == int(JournalSource::native) ? JournalSource::native : JournalSource::app;
    if (value == m_source)
        return;
    m_source = value;
    // Dropped at once, so the lines of the old source are not shown under the new one while it
    // loads.
    m_entries.reset();
    if (m_controller)
        reload();
    Q_EMIT changed();
}

void SourceJournalState::setOnlyProblems(bool only)
{
    if (m_onlyProblems == only)
        return;
    // The filter is applied when the rows are read, so no reload is needed.
    m_onlyProblems = only;
    Q_EMIT changed();
}

QList<LogEntry> SourceJournalState::visibleEntries() const
{
    QList<LogEntry> visible;
    for (const LogEntry& entry : m_entries.value_or(QList<LogEntry>())) {
        if (!m_onlyProblems || entry.level != LogLevel::info)
            visible.append(entry);
    }
    return visible;
}

// Gives the rows newest first. "text" is the whole line, while "message" lacks the prefix that
// splitJournalLine() cuts off.
QVariantList SourceJournalState::rows() const
{
    QVariantList rows;
    const QList<LogEntry> visible = visibleEntries();
    for (auto it = visible.crbegin(); it != visible.crend(); ++it) {
        const JournalLineParts parts = splitJournalLine(it->text);
        rows.append(QVariantMap { { QStringLiteral("text"), it->text }, { QStringLiteral("time"), parts.time },
            { QStringLiteral("message"), parts.message }, { QStringLiteral("level"), levelName(it->level) } });
    }
    return rows;
}

// Tells whether the periodic refresh is on, not whether a read is under way.
bool SourceJournalState::refreshing() const
{
    return m_timer && m_timer->isActive();
}

void SourceJournalState::reload()
{
    fireAndForget(load(), kJournalTag, QStringLiteral("journal source reload"));
}

QCoro::Task<> SourceJournalState::load()
{
    QPointer self(this);
    // Remembered so that a late answer can be dropped: if the user switches from app to native
    // during the read, the app's lines must not land in the native list. The switch has started a
    // load of its own.
    const JournalSource source = m_source;
    const QList<LogEntry> entries = co_await m_read.readSourceLog(source);
    // A load that ends after the screen closed changes nothing.
    if (!self || m_closed || source != m_source)
        co_return;
    m_entries = entries;
    Q_EMIT changed();
}

// Copies what the filter lets through, newest first. An empty list leaves the clipboard as it was
// and shows no toast.
void SourceJournalState::copyVisible()
{
    const QList<LogEntry> visible = visibleEntries();
    if (visible.isEmpty())
        return;
    toClipboard(m_clipboard, newestFirst(visible));
    if (m_toast)
        m_toast(QStringLiteral("Скопировано"));
    else if (QQmlEngine* engine = qmlEngine(this))
        ToastHost::of(*engine)->showToast(QStringLiteral("Скопировано"));
}

void SourceJournalState::copyLine(const QString& line)
{
    toClipboard(m_clipboard, line);
    if (m_toast)
        m_toast(QStringLiteral("Скопировано"));
    else if (QQmlEngine* engine = qmlEngine(this))
        ToastHost::of(*engine)->showToast(QStringLiteral("Скопировано"));
}

void SourceJournalState::close()
{
    // Stays set: startTimer() refuses from now on, and a load still running drops its result.
    m_closed = true;
    m_timer.reset();
}

void SourceJournalState::startTimer()
{
    if (m_closed || !m_controller || !m_controller->clock())
        return;
    m_timer = m_controller->clock()->createTimer();
    connect(m_timer.get(), &ClockTimer::timeout, this, &SourceJournalState::reload);
    m_timer->start(kRefresh);
}

CoreJournalState::CoreJournalState(QObject* parent)
    : QObject(parent)
{
}

void CoreJournalState::setController(AppController* controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    if (controller) {
        m_read = journalSourcesOf(*controller);
        reload();
    }
    Q_EMIT changed();
}

// Empty text means not read yet; a log that was read and found empty gives the placeholder
// instead.
QString CoreJournalState::text() const
{
    if (!m_text)
        return {};
    return m_text->isEmpty() ? QStringLiteral("Журнал пуст") : *m_text;
}

void CoreJournalState::reload()
{
    fireAndForget(load(), kJournalTag, QStringLiteral("core journal reload"));
}

QCoro::Task<> CoreJournalState::load()
{
    QPointer self(this);
    const QString text = co_await m_read.readCoreLog();
    if (!self)
        co_return;
    m_text = text;
    Q_EMIT changed();
}

// Keeps the order and the blank lines of the text, so an empty text still gives one empty row.
QVariantList JournalTexts::exitLines(const QString& text)
{
    QVariantList lines;
    for (const QString& line : text.split(u'\n')) {
        lines.append(QVariantMap { { QStringLiteral("text"), line },
            { QStringLiteral("problem"), parseLogEntry(line).level != LogLevel::info } });
    }
    return lines;
}

} // namespace vorn
