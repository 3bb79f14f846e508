/*
 * Prepares a release for the update sheet and shows that sheet, one at a time per process.
 * showUpdateDialog creates the state object, gives it to the presenter and releases it after the
 * await. Meanwhile the state mirrors the controller's download and asks for closing after a
 * successful download or a skip.
 */
#include "updates/screens/updatesheet.h"

#include "core/appcontroller.h"
#include "base/detached.h"
#include "look/sheetpresenter.h"
#include "updates/engine/updatelog.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>

#include <cmath>

namespace vorn {

namespace {

const QUrl kSheetUrl(QStringLiteral("qrc:/qt/qml/Vorn/Updates/UpdateDialog.qml"));

// One sheet at a time in the whole process.
bool g_sheetOpen = false;

} // namespace

QString cleanReleaseNotes(const QString& text)
{
    static const QRegularExpression lineBreakTag(
        QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    static const QRegularExpression heading(QStringLiteral("^#+\\s*"), QRegularExpression::MultilineOption);
    static const QRegularExpression bullet(QStringLiteral("^\\s*[-*]\\s+"), QRegularExpression::MultilineOption);
    static const QRegularExpression manyBreaks(QStringLiteral("\\n{3,}"));
    // The order matters: line-break tags must become breaks before the remaining tags are deleted,
    // and bullets are found while line starts are intact. "## New<br>- **Fast**" ends as "New"
    // and, on the next line, "• Fast".
    QString result = text;
    result.replace(lineBreakTag, QStringLiteral("\n"));
    result.remove(tag);
    result.remove(heading);
    result.replace(bullet, QStringLiteral("• "));
    result.remove(QStringLiteral("**"));
    result.replace(manyBreaks, QStringLiteral("\n\n"));
    return result.trimmed();
}

QString formatMegabytes(qint64 bytes)
{
    // Counts 1048576 bytes to the megabyte, so 5767168 bytes give 5.5.
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" МБ");
}

UpdateDialogState::UpdateDialogState(AppController& controller, AppUpdate update, QObject* parent)
    : QObject(parent)
    , m_controller(&controller)
    , m_update(std::move(update))
{
    connect(&controller, &AppController::changed, this, &UpdateDialogState::changed);
}

QString UpdateDialogState::currentVersion() const
{
    return m_controller ? m_controller->version() : QString();
}

QString UpdateDialogState::sizeText() const
{
    // When a patch exists its size is shown in place of the full package's; a size of 0 or less
    // gives an empty text.
    const qint64 size = m_update.patch ? m_update.patch->size : m_update.size;
    return size > 0 ? formatMegabytes(size) : QString();
}

bool UpdateDialogState::downloading() const
{
    return m_controller && m_controller->updateProgress().has_value();
}

double UpdateDialogState::progress() const
{
    return m_controller ? m_controller->updateProgress().value_or(0.0) : 0.0;
}

QString UpdateDialogState::progressText() const
{
    const double value = progress();
    if (value <= 0)
        return QStringLiteral("Скачиваем…");
    // Truncated, so 0.996 shows 99% and 100% appears only at the full value.
    return QString::number(int(std::trunc(value * 100))) + u'%';
}

void UpdateDialogState::install()
{
    fireAndForget(installNow(), updateTag(), QStringLiteral("update download"));
}

QCoro::Task<> UpdateDialogState::installNow()
{
    if (!m_controller || downloading())
        co_return;
    QPointer self(this);
    // Only this download's own failure keeps the sheet open, not an older
    // error of something else.
    const std::optional<QString> failure = co_await m_controller->downloadUpdate();
    // The sheet's state can be destroyed while the download runs, and then there is nothing left
    // to close.
    if (!self)
        co_return;
    if (!failure)
        Q_EMIT closeRequested();
}

void UpdateDialogState::skip()
{
    if (m_controller)
        m_controller->skipUpdateVersion(m_update.version);
    // Sent even when the controller is gone, so the sheet can still be dismissed.
    Q_EMIT closeRequested();
}

bool isUpdateDialogOpen()
{
    return g_sheetOpen;
}

QCoro::Task<> showUpdateDialog(QQuickItem* context, AppController& controller, AppUpdate update)
{
    if (g_sheetOpen)
        co_return;
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (!engine)
        co_return;
    // No await lies between the test above and this line, so a second call on the same thread
    // cannot slip in.
    g_sheetOpen = true;
    auto* state = new UpdateDialogState(controller, std::move(update));
    // The state has no parent, so without this the QML engine could take ownership and collect it
    // while it is still needed here.
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    QPointer<UpdateDialogState> guard(state);
    QVariantMap properties;
    properties.insert(QStringLiteral("state"), QVariant::fromValue<QObject*>(state));
    // A failure to present is swallowed so that the flag below is reset; left set, it would keep
    // later sheets from opening.
    try {
        co_await SheetPresenter::of(*engine)->present(context, kSheetUrl, properties);
    } catch (...) {
    }
    g_sheetOpen = false;
    // Deletion waits for the event loop, so a signal handler of the state that is still running
    // can finish first.
    if (guard)
        guard->deleteLater();
}

} // namespace vorn
