/*
 * Drives the support chat screen. start() makes the client, begins the first load and starts the
 * poll; after that loads, sends, uploads and ratings are coroutines that await SupportApi and get
 * back a whole chat, which showChat puts in place of the old one. The object can be destroyed
 * while a coroutine waits, so each one that uses members after an await checks a QPointer first. A
 * SupportError becomes text: a toast for user actions, the error area for a load with no chat to
 * show. Changes to the shared flags are announced through notify().
 */
#include "support/screens/supportchatstate.h"

#include "core/appcontroller.h"
#include "base/detached.h"
#include "core/vpnconnection.h"
#include "look/haptics.h"
#include "look/toast.h"
#include "platform/channels.h"
#include "platform/clock.h"
#include "platform/filepanels.h"
#include "platform/platformflags.h"
#include "support/engine/supportapi.h"
#include "support/screens/supportimage.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlEngine>

namespace vorn {

namespace {

const QString kTag = QStringLiteral("Support");
const QString kUnavailable = QStringLiteral("Поддержка недоступна");

QString systemClipboardText()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

} // namespace

SupportChatScreenState::SupportChatScreenState(QObject* parent)
    : QObject(parent)
    , m_messages(new SupportMessageModel(this))
    , m_clipboardText(systemClipboardText)
{
}

SupportChatScreenState::~SupportChatScreenState()
{
    // The timer stops before the client closes, so no poll can start a request on a closed client.
    if (m_poll)
        m_poll->stop();
    if (m_api)
        m_api->close();
}

void SupportChatScreenState::setController(AppController* controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    Q_EMIT controllerChanged();
}

// The link is read once, when start() makes the client; a later change reaches the property but
// not that client.
void SupportChatScreenState::setSubscriptionUrl(const QString& url)
{
    if (m_subscriptionUrl == url)
        return;
    m_subscriptionUrl = url;
    Q_EMIT controllerChanged();
}

void SupportChatScreenState::start()
{
    if (m_started)
        return;
    // Set before the early exit below, so a second call does nothing even when the service was
    // unavailable.
    m_started = true;
    if (!m_controller || !m_controller->serviceAccess()) {
        m_loading = false;
        m_error = kUnavailable;
        notify();
        return;
    }
    m_api = std::make_unique<SupportApi>(*m_controller->serviceAccess(), m_subscriptionUrl);
    if (AppLifecycle* lifecycle = m_controller->lifecycle()) {
        // The signal reports only changes, so the present state has to be read once by hand.
        m_resumed = lifecycle->foreground();
        connect(lifecycle, &AppLifecycle::foregroundChanged, this, &SupportChatScreenState::onForeground);
    }
    fireAndForget(refresh(true), kTag, QStringLiteral("first load"));
    // Without a clock there is no poll; the chat is then read at the start, on resume and on
    // retry.
    if (Clock* clock = m_controller->clock()) {
        m_poll = clock->createTimer();
        connect(m_poll.get(), &ClockTimer::timeout, this, &SupportChatScreenState::onPoll);
        m_poll->start(kPollInterval);
    }
}

void SupportChatScreenState::onPoll()
{
    // Nothing is read in the background, nor during a send, whose own answer brings the whole
    // chat.
    if (m_resumed && !m_sending)
        fireAndForget(refresh(false), kTag, QStringLiteral("poll"));
}

void SupportChatScreenState::onForeground(bool foreground)
{
    m_resumed = foreground;
    notify();
    // Reads at once instead of waiting up to 4 seconds for the next poll.
    if (foreground)
        fireAndForget(refresh(false), kTag, QStringLiteral("read on resume"));
}

void SupportChatScreenState::notify()
{
    Q_EMIT changed();
    // canSendChanged goes out only when the value flips: typing "h" into an empty field announces
    // it, going on to "hi" does not.
    if (canSend() != m_lastCanSend) {
        m_lastCanSend = canSend();
        Q_EMIT canSendChanged();
    }
}

void SupportChatScreenState::setComposeText(const QString& text)
{
    if (m_composeText == text)
        return;
    m_composeText = text;
    Q_EMIT composeTextChanged();
    notify();
}

QString SupportChatScreenState::ratingNotice() const
{
    // hasTicket() has to come first, since the later checks dereference the chat and its ticket.
    // While a rating is still wanted, an earlier one is not mentioned.
    if (!hasTicket() || needsRating() || !m_chat->ticket->rating)
        return {};
    return *m_chat->ticket->rating == 1 ? QStringLiteral("Оценка отправлена 👍") : QStringLiteral("Оценка отправлена 👎");
}

QString SupportChatScreenState::closedNotice() const
{
    return ticketClosed() ? QStringLiteral("Обращение закрыто. Напиши, чтобы открыть новое.") : QString();
}

QString SupportChatScreenState::hint() const
{
    return ticketClosed() ? QStringLiteral("Новое обращение…") : QStringLiteral("Сообщение…");
}

QString SupportChatScreenState::area() const
{
    // The order sets the priority: loading hides an error, and an error hides the messages.
    if (m_loading)
        return QStringLiteral("loading");
    if (m_error)
        return QStringLiteral("error");
    if (!m_chat || m_chat->messages.isEmpty())
        return QStringLiteral("empty");
    return QStringLiteral("list");
}

void SupportChatScreenState::showChat(SupportChat chat)
{
    // The model takes the messages before the chat is moved from; the other way round it would
    // read a moved-from list.
    m_messages->update(chat.messages);
    m_chat = std::move(chat);
}

void SupportChatScreenState::setSending(bool sending)
{
    m_sending = sending;
    notify();
}

void SupportChatScreenState::toast(const QString& text)
{
    Q_EMIT toastShown(text);
    // qmlEngine() is null for an object that no QML engine created; then toastShown alone carries
    // the text.
    if (QQmlEngine* engine = qmlEngine(this))
        ToastHost::of(*engine)->showToast(text);
}

void SupportChatScreenState::hapticTap()
{
    if (QQmlEngine* engine = qmlEngine(this))
        Haptics::of(*engine)->hapticTap();
}

void SupportChatScreenState::hapticConfirm()
{
    if (QQmlEngine* engine = qmlEngine(this))
        Haptics::of(*engine)->hapticConfirm();
}

QCoro::Task<> SupportChatScreenState::refresh(bool initial)
{
    if (!m_api)
        co_return;
    QPointer<SupportChatScreenState> self(this);
    std::optional<SupportChat> next;
    std::optional<QString> failure;
    try {
        next = co_await m_api->fetchChat();
    } catch (const SupportError& error) {
        // Only noted here and acted on after the self check, because the members may be gone by
        // the time the await ends.
        failure = error.message();
    }
    if (!self)
        co_return;
    if (failure) {
        m_loading = false;
        // A failed poll leaves the shown chat as it is.
        if (!m_chat)
            m_error = failure;
        notify();
        co_return;
    }
    // Taken before showChat replaces m_chat. Any difference in count scrolls, so 6 messages after
    // 5 do and so do 5 after 6, while an edited text with the same count leaves the list where it
    // is.
    const qsizetype before = m_chat ? m_chat->messages.size() : 0;
    const bool grew = next->messages.size() != before;
    showChat(std::move(*next));
    m_error.reset();
    m_loading = false;
    notify();
    // The first load jumps to the end at once; later reads scroll there animated.
    if (initial || grew)
        Q_EMIT scrollToBottomRequested(!initial);
}

QCoro::Task<> SupportChatScreenState::send()
{
    const QString text = m_composeText.trimmed();
    if (text.isEmpty() || m_sending || !m_api)
        co_return;
    // Measured on the trimmed text in UTF-16 units, so many emoji count as two. 4000 units pass,
    // 4001 are refused, and the text stays in the field.
    if (text.size() > kMaxMessageLength) {
        toast(QStringLiteral("Сообщение длиннее 4000 символов"));
        co_return;
    }
    hapticTap();
    // Set before the await: a second tap then stops at the m_sending check above, and the poll
    // pauses.
    setSending(true);
    QPointer<SupportChatScreenState> self(this);
    std::optional<SupportChat> chat;
    std::optional<QString> failure;
    try {
        // Writing to a closed ticket asks for a new chat.
        chat = co_await m_api->sendMessage(text, ticketClosed());
    } catch (const SupportError& error) {
        failure = error.message();
    }
    if (!self)
        co_return;
    if (chat) {
        // Cleared only now: a failed send keeps the text in the field.
        setComposeText(QString());
        showChat(std::move(*chat));
        Q_EMIT scrollToBottomRequested(true);
    } else if (failure) {
        toast(*failure);
    }
    // Reached after success and SupportError alike, so the field becomes usable again either way.
    setSending(false);
}

QCoro::Task<> SupportChatScreenState::rate(bool helpful)
{
    // The ticket must exist because its id is read below. m_rating is separate from m_sending, so
    // a rating in progress does not block a message.
    if (!hasTicket() || m_rating || !m_api)
        co_return;
    hapticConfirm();
    m_rating = true;
    notify();
    QPointer<SupportChatScreenState> self(this);
    std::optional<SupportChat> chat;
    std::optional<QString> failure;
    try {
        chat = co_await m_api->rate(m_chat->ticket->id, helpful);
    } catch (const SupportError& error) {
        failure = error.message();
    }
    if (!self)
        co_return;
    if (chat)
        showChat(std::move(*chat));
    else if (failure)
        toast(*failure);
    m_rating = false;
    notify();
}

// The shared last step of the picker and the screenshot offer. It uses the same m_sending flag as
// send(), so a photo and a message never go out together.
QCoro::Task<> SupportChatScreenState::uploadPhoto(QByteArray bytes, QString fileName)
{
    if (m_sending || !m_api)
        co_return;
    // Exactly 10485760 bytes still pass.
    if (bytes.size() > kMaxPhotoBytes) {
        toast(QStringLiteral("Фото больше 10 МБ"));
        co_return;
    }
    setSending(true);
    QPointer<SupportChatScreenState> self(this);
    std::optional<SupportChat> chat;
    std::optional<QString> failure;
    try {
        chat = co_await m_api->sendPhoto(std::move(bytes), std::move(fileName), ticketClosed());
    } catch (const SupportError& error) {
        failure = error.message();
    }
    if (!self)
        co_return;
    if (chat) {
        showChat(std::move(*chat));
        Q_EMIT scrollToBottomRequested(true);
    } else if (failure) {
        toast(*failure);
    }
    setSending(false);
}

QCoro::Task<> SupportChatScreenState::pickPhoto()
{
    if (m_sending)
        co_return;
    // Panels given through setFilePanels win over those of the QML engine.
    FilePanels* panels = m_panels;
    if (!panels) {
        if (QQmlEngine* engine = qmlEngine(this))
            panels = FilePanels::of(*engine);
    }
    if (!panels) {
        toast(QStringLiteral("Не удалось открыть галерею"));
        co_return;
    }
    QPointer<SupportChatScreenState> self(this);
    std::optional<QString> path;
    bool failed = false;
    try {
        // Any exception counts as a gallery that did not open, while an answer without a path ends
        // quietly with no toast.
        path = co_await panels->pickImage();
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        toast(QStringLiteral("Не удалось открыть галерею"));
        co_return;
    }
    if (!path)
        co_return;
    QFile file(*path);
    // A file past the limit is not read into memory at all.
    if (file.size() > kMaxPhotoBytes) {
        toast(QStringLiteral("Фото больше 10 МБ"));
        co_return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        toast(QStringLiteral("Не удалось прочитать фото"));
        co_return;
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got even when reading breaks off, so without this check a cut
    // photo would be uploaded.
    if (file.error() != QFileDevice::NoError) {
        toast(QStringLiteral("Не удалось прочитать фото"));
        co_return;
    }
    co_await uploadPhoto(bytes, QFileInfo(*path).fileName());
}

// Looks for an image first and falls back to text. On Android, or without a host, only the text is
// tried.
QCoro::Task<> SupportChatScreenState::pasteFromClipboard()
{
    if (m_sending)
        co_return;
    QPointer<SupportChatScreenState> self(this);
    PlatformHost* host = m_controller && m_controller->vpn() ? m_controller->vpn()->host() : nullptr;
    if (!PlatformFlags::isAndroid() && host) {
        QVariant answer;
        try {
            answer = co_await host->methodChannel(QStringLiteral("vorn_vpn_channel"))
                         ->invokeMethod(QStringLiteral("getClipboardImage"));
        } catch (...) {
            // A failed call leaves an invalid answer, which passes both checks below and ends at
            // the text.
            answer = QVariant();
        }
        if (!self)
            co_return;
        // The channel answers with the text "too_large" or with a map holding "bytes" and maybe
        // "name"; other answers lead on to the text.
        if (answer.typeId() == QMetaType::QString && answer.toString() == u"too_large") {
            toast(QStringLiteral("Картинка больше 10 МБ"));
            co_return;
        }
        const QVariantMap map = answer.toMap();
        const QVariant bytes = map.value(QStringLiteral("bytes"));
        // toMap() gives an empty map for other types, so the lookups above do no harm before the
        // type is checked here.
        if (answer.typeId() == QMetaType::QVariantMap && bytes.typeId() == QMetaType::QByteArray) {
            QString name = map.value(QStringLiteral("name")).toString();
            if (name.isEmpty())
                name = QStringLiteral("screenshot.png");
            confirmScreenshot(bytes.toByteArray(), name);
            co_return;
        }
    }
    const QString text = m_clipboardText ? m_clipboardText() : QString();
    if (!text.isEmpty())
        Q_EMIT textPasted(text);
}

// Only offers the image. Nothing is uploaded until sendScreenshot() takes the offer.
void SupportChatScreenState::confirmScreenshot(const QByteArray& bytes, const QString& name)
{
    if (bytes.size() > kMaxPhotoBytes) {
        toast(QStringLiteral("Картинка больше 10 МБ"));
        return;
    }
    // Decoded under the pixel cap before anything is shown.
    const QImage image = decodeSupportImage(bytes);
    if (image.isNull()) {
        toast(QStringLiteral("Картинка больше 10 МБ"));
        return;
    }
    m_screenshot = Screenshot { bytes, name, image };
    Q_EMIT screenshotChanged();
}

void SupportChatScreenState::sendScreenshot()
{
    if (!m_screenshot)
        return;
    // Taken out before the upload starts, so the offer closes at once and a second tap finds
    // nothing to send.
    Screenshot shot = std::move(*m_screenshot);
    m_screenshot.reset();
    Q_EMIT screenshotChanged();
    fireAndForget(uploadPhoto(shot.bytes, shot.name), kTag, QStringLiteral("screenshot upload"));
}

void SupportChatScreenState::dismissScreenshot()
{
    if (!m_screenshot)
        return;
    m_screenshot.reset();
    Q_EMIT screenshotChanged();
}

QCoro::Task<> SupportChatScreenState::retry()
{
    // Set before the read so the area switches from "error" to "loading" at once; refresh() clears
    // it again.
    m_loading = true;
    m_error.reset();
    notify();
    co_await refresh(true);
}

QCoro::Task<> SupportChatScreenState::fetchPhoto(int rid)
{
    // An rid is entered before the await and not removed, so repeated calls for one message make a
    // single request. A photo that came out broken is therefore not asked for again.
    if (m_photoRequests.contains(rid) || !m_api)
        co_return;
    m_photoRequests.insert(rid);
    m_messages->setPhoto(rid, {});
    QPointer<SupportChatScreenState> self(this);
    const std::optional<QByteArray> bytes = co_await m_api->fetchMedia(rid);
    if (!self)
        co_return;
    SupportPhotoSlot slot;
    // Missing bytes and bytes that do not decode both give a null image, which marks the slot
    // broken.
    slot.image = bytes ? decodeSupportImage(*bytes) : QImage();
    slot.state = slot.image.isNull() ? SupportPhotoSlot::State::broken : SupportPhotoSlot::State::ready;
    m_messages->setPhoto(rid, slot);
}

// This and the functions below start a coroutine without waiting for it; whether anything happens
// is decided by the checks inside each one.
void SupportChatScreenState::sendNow()
{
    fireAndForget(send(), kTag, QStringLiteral("send"));
}
void SupportChatScreenState::rateNow(bool helpful)
{
    fireAndForget(rate(helpful), kTag, QStringLiteral("rating"));
}
void SupportChatScreenState::pickPhotoNow()
{
    fireAndForget(pickPhoto(), kTag, QStringLiteral("photo pick"));
}
void SupportChatScreenState::pasteNow()
{
    fireAndForget(pasteFromClipboard(), kTag, QStringLiteral("paste"));
}
void SupportChatScreenState::retryNow()
{
    fireAndForget(retry(), kTag, QStringLiteral("retry"));
}
void SupportChatScreenState::ensurePhoto(int rid)
{
    fireAndForget(fetchPhoto(rid), kTag, QStringLiteral("photo"));
}

} // namespace vorn
