/*
 * Shows short messages one at a time and picks a tone and icon from the wording when the caller
 * names none. The host moves between idle, shown and leaving, driven by a single-shot timer. The
 * show calls meet in one queue step, which presents at once when idle, or else parks the message
 * in a one-place slot and sends the current one out. When the slide-out ends, the timer handler
 * presents the parked message or goes idle.
 */
#include "look/toast.h"

#include <QUrl>

#include "platform/clock.h"

#include <QQmlEngine>

namespace vorn {

namespace {
constexpr char32_t kIconCopy = 0xE14D;
constexpr char32_t kIconSuccess = 0xE668;
constexpr char32_t kIconError = 0xE645;
constexpr char32_t kIconInfo = 0xE88E;

// Expects text already in lower case, since the comparison is case-sensitive.
bool isCopyMessage(const QString& lower)
{
    return lower.contains(u"скопир") || lower.contains(u"copied");
}
} // namespace

QString snackToneName(SnackTone tone)
{
    switch (tone) {
    case SnackTone::success:
        return QStringLiteral("SnackTone.success");
    case SnackTone::error:
        return QStringLiteral("SnackTone.error");
    case SnackTone::info:
        break;
    }
    return QStringLiteral("SnackTone.info");
}

std::optional<SnackTone> snackToneFromText(const QString& text)
{
    if (text == u"success")
        return SnackTone::success;
    if (text == u"error")
        return SnackTone::error;
    if (text == u"info")
        return SnackTone::info;
    return std::nullopt;
}

// Error wording is tested first, so a failure that names its action still reads as an error:
// "Ошибка: файл не сохранен" contains "сохранен", but its first word has already decided. Text
// that matches neither set is info.
SnackTone guessSnackTone(const QString& message)
{
    const QString m = message.toLower();
    if (m.startsWith(u"не удалось") || m.startsWith(u"ошибка") || m.contains(u"failed") || m.contains(u"error")
        || m.startsWith(u"только") || m.contains(u"только ") || m.startsWith(u"сначала"))
        return SnackTone::error;
    static const char16_t* const kSuccessWords[] = { u"обновлен", u"добавлен", u"скопирован", u"сохранен",
        u"последняя версия", u"copied", u"saved", u"updated" };
    for (const char16_t* word : kSuccessWords) {
        if (m.contains(QStringView(word)))
            return SnackTone::success;
    }
    return SnackTone::info;
}

char32_t toastIcon(SnackTone tone, const QString& message)
{
    switch (tone) {
    case SnackTone::success:
        return isCopyMessage(message.toLower()) ? kIconCopy : kIconSuccess;
    case SnackTone::error:
        return kIconError;
    case SnackTone::info:
        break;
    }
    return kIconInfo;
}

ToastHost::ToastHost(QObject* parent)
    : QObject(parent)
{
    m_ownClock = std::make_unique<SystemClock>();
    setClock(m_ownClock.get());
}

ToastHost::~ToastHost() = default;

QString linkNotOpenedText(const QString& url)
{
    // Only a parsed host counts: a link without a scheme has an empty one and gets the general
    // wording.
    const QString host = QUrl(url.trimmed()).host().toLower();
    if (host == u"t.me" || host == u"telegram.me")
        return QStringLiteral("Не удалось открыть Telegram");
    return QStringLiteral("Не удалось открыть ссылку");
}

void sayLinkNotOpened(const QObject* viewObject, const QString& url)
{
    if (QQmlEngine* engine = viewObject ? qmlEngine(viewObject) : nullptr)
        ToastHost::of(*engine)->show(linkNotOpenedText(url), SnackTone::error);
}

ToastHost* ToastHost::of(QQmlEngine& engine)
{
    return engine.singletonInstance<ToastHost*>(qmlTypeId("Vorn.Look", 1, 0, "ToastHost"));
}

// May be called while a message is up: replacing the timer drops the old one with its connection,
// and the current phase starts over at full length. The caller keeps ownership of the clock.
void ToastHost::setClock(Clock* clock)
{
    m_clock = clock;
    m_timer = m_clock->createTimer();
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &ClockTimer::timeout, this, &ToastHost::onTimer);
    if (m_shown || m_leaving)
        m_timer->start(m_leaving ? kSlideOut : m_plain ? kSnackBarDuration : kDuration);
}

void ToastHost::showToast(const QString& message, const QString& tone)
{
    show(message, snackToneFromText(tone));
}

void ToastHost::show(const QString& message, std::optional<SnackTone> tone)
{
    queue(Pending { message, tone.value_or(guessSnackTone(message)) });
}

void ToastHost::showSnackBar(const QString& message)
{
    queue(Pending { message, SnackTone::info, true });
}

void ToastHost::queue(const Pending& message)
{
    if (!m_shown && !m_leaving) {
        present(message);
        return;
    }
    // With A shown, B starts A's 250 ms slide-out; if C comes 100 ms later it overwrites B, and
    // the running timer brings C in after the remaining 150 ms.
    m_next = message;
    if (m_shown)
        beginLeaving();
}

QString ToastHost::guessTone(const QString& message) const
{
    // Cuts the 10 characters of "SnackTone.", leaving "success", "error" or "info".
    return snackToneName(guessSnackTone(message)).mid(10);
}

QString ToastHost::iconFor(const QString& tone, const QString& message) const
{
    const char32_t icon = toastIcon(snackToneFromText(tone).value_or(guessSnackTone(message)), message);
    return QString::fromUcs4(&icon, 1);
}

QString ToastHost::toneText() const
{
    return snackToneName(m_tone).mid(10);
}

QString ToastHost::iconText() const
{
    const char32_t icon = toastIcon(m_tone, m_message);
    return QString::fromUcs4(&icon, 1);
}

void ToastHost::present(const Pending& toast)
{
    m_message = toast.message;
    m_tone = toast.tone;
    m_plain = toast.plain;
    // Changes even when the same text is shown twice, so a repeat can be told from the message
    // before it.
    ++m_serial;
    m_leaving = false;
    m_shown = true;
    Q_EMIT toastChanged();
    Q_EMIT shownChanged();
    m_timer->start(m_plain ? kSnackBarDuration : kDuration);
}

void ToastHost::beginLeaving()
{
    m_shown = false;
    m_leaving = true;
    Q_EMIT shownChanged();
    m_timer->start(kSlideOut);
}

void ToastHost::onTimer()
{
    if (m_shown) {
        beginLeaving();
        return;
    }
    m_leaving = false;
    if (m_next) {
        // Copied out and the slot emptied before presenting: present emits signals, and a message
        // queued by a listener must not be wiped by a later reset.
        const Pending next = *m_next;
        m_next.reset();
        present(next);
    }
}

} // namespace vorn
