/*
 * Gathers what the chat page shows in one QML object. QML sets the controller and the link, then
 * componentComplete() calls start(), and the page reads properties computed from a few private
 * fields. Many of these share the changed signal, so code that alters such a field has to call
 * notify() afterwards. Each user action exists twice: as a coroutine that C++ callers can await,
 * and as an invokable that starts it and returns.
 */
#pragma once

#include "core/appcontroller.h"
#include "platform/filepanels.h"
#include "support/screens/supportmessagemodel.h"
#include "support/engine/supportrecords.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class AppController;
class ClockTimer;
class FilePanels;
class SupportApi;

using namespace std::chrono_literals;

// The support chat page's state: the first load with its retry, the poll,
// sends, uploads, the clipboard and the rating. The page only shows it.
class SupportChatScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(vorn::AppController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QString subscriptionUrl READ subscriptionUrl WRITE setSubscriptionUrl NOTIFY controllerChanged)
    Q_PROPERTY(vorn::SupportMessageModel* messages READ messages CONSTANT)
    Q_PROPERTY(QString composeText READ composeText WRITE setComposeText NOTIFY composeTextChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(bool rating READ rating NOTIFY changed)
    Q_PROPERTY(bool resumed READ resumed NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)
    Q_PROPERTY(bool hasTicket READ hasTicket NOTIFY changed)
    Q_PROPERTY(bool ticketClosed READ ticketClosed NOTIFY changed)
    Q_PROPERTY(bool needsRating READ needsRating NOTIFY changed)
    Q_PROPERTY(QString ratingNotice READ ratingNotice NOTIFY changed)
    Q_PROPERTY(QString closedNotice READ closedNotice NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString area READ area NOTIFY changed)
    Q_PROPERTY(QImage screenshot READ screenshot NOTIFY screenshotChanged)
    Q_PROPERTY(bool screenshotOffered READ screenshotOffered NOTIFY screenshotChanged)
public:
    static constexpr std::chrono::milliseconds kPollInterval = 4s;
    static constexpr int kMaxMessageLength = 4000;
    static constexpr qint64 kMaxPhotoBytes = 10 * 1024 * 1024;

    explicit SupportChatScreenState(QObject* parent = nullptr);
    // Defined in the .cpp, because SupportApi is only declared here and its unique_ptr needs the
    // complete type to delete it.
    ~SupportChatScreenState() override;

    AppController* controller() const { return m_controller; }
    void setController(AppController* controller);
    QString subscriptionUrl() const { return m_subscriptionUrl; }
    void setSubscriptionUrl(const QString& url);

    // Makes the client, loads the chat and starts the poll; QML does it once
    // the page is complete.
    void start();
    void classBegin() override { }
    // QML calls this after the initial properties are set, so start() sees both controller and
    // link whatever their order in the page.
    void componentComplete() override { start(); }

    SupportMessageModel* messages() const { return m_messages; }
    const std::optional<SupportChat>& chat() const { return m_chat; }
    QString composeText() const { return m_composeText; }
    void setComposeText(const QString& text);
    bool loading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    // Empty when there is no error, as QML gets a plain string instead of an optional.
    QString errorText() const { return m_error.value_or(QString()); }
    bool sending() const { return m_sending; }
    bool rating() const { return m_rating; }
    bool resumed() const { return m_resumed; }
    // Off until the first load has ended, so nothing can be sent before it is known whether the
    // ticket is closed.
    bool enabled() const { return !m_error && !m_loading; }
    // Text made only of spaces or line breaks does not count.
    bool canSend() const { return enabled() && !m_sending && !m_composeText.trimmed().isEmpty(); }
    // The guard for each access to m_chat->ticket; needsRating() and rate() rely on it.
    bool hasTicket() const { return m_chat && m_chat->ticket; }
    // False without a chat or a ticket, so a first message is not sent as a new chat after a
    // closed one.
    bool ticketClosed() const { return m_chat && m_chat->ticketClosed(); }
    bool needsRating() const { return hasTicket() && m_chat->ticket->needsRating; }
    QString ratingNotice() const;
    QString closedNotice() const;
    QString hint() const;
    // "loading", "error", "empty" or "list": what the message area shows.
    QString area() const;
    QImage screenshot() const { return m_screenshot ? m_screenshot->image : QImage(); }
    bool screenshotOffered() const { return m_screenshot.has_value(); }

    // The flag only affects scrolling: the initial read jumps to the end even if the number of
    // messages is unchanged.
    QCoro::Task<> refresh(bool initial = false);
    QCoro::Task<> send();
    QCoro::Task<> rate(bool helpful);
    QCoro::Task<> uploadPhoto(QByteArray bytes, QString fileName);
    QCoro::Task<> pickPhoto();
    QCoro::Task<> pasteFromClipboard();
    // The offer stays until sendScreenshot() or dismissScreenshot(); a newer image replaces it.
    void confirmScreenshot(const QByteArray& bytes, const QString& name);
    QCoro::Task<> retry();
    QCoro::Task<> fetchPhoto(int rid);

    // QML's doors to the operations above.
    Q_INVOKABLE void sendNow();
    Q_INVOKABLE void rateNow(bool helpful);
    Q_INVOKABLE void pickPhotoNow();
    Q_INVOKABLE void pasteNow();
    Q_INVOKABLE void retryNow();
    // May be called again for the same rid, for instance whenever a list item is rebuilt; only the
    // first call makes a request.
    Q_INVOKABLE void ensurePhoto(int rid);
    Q_INVOKABLE void sendScreenshot();
    Q_INVOKABLE void dismissScreenshot();

    // Tests stand in for the clipboard's text and the platform's panels.
    void setClipboardText(std::function<QString()> text) { m_clipboardText = std::move(text); }
    void setFilePanels(FilePanels* panels) { m_panels = panels; }
    SupportApi* api() const { return m_api.get(); }

Q_SIGNALS:
    void controllerChanged();
    void changed();
    void composeTextChanged();
    void canSendChanged();
    void screenshotChanged();
    // After the next frame the list goes to its end, animated or at once.
    void scrollToBottomRequested(bool animated);
    // Clipboard text to put in place of the field's selection.
    void textPasted(const QString& text);
    void toastShown(const QString& text);

private:
    // The bytes are uploaded as they came, while the decoded image serves only the preview.
    struct Screenshot {
        QByteArray bytes;
        QString name;
        QImage image;
    };

    // Does not announce the change; the caller follows it with notify() or setSending().
    void showChat(SupportChat chat);
    void setSending(bool sending);
    void toast(const QString& text);
    void hapticTap();
    void hapticConfirm();
    void onForeground(bool foreground);
    void onPoll();
    // Also keeps canSendChanged in step, since canSend() depends on the error, the flags and the
    // text together.
    void notify();

    // Becomes null if the controller is destroyed first, hence the checks before each use.
    QPointer<AppController> m_controller;
    QString m_subscriptionUrl;
    std::unique_ptr<SupportApi> m_api;
    // A child of this object, which deletes it; it exists from the constructor on.
    SupportMessageModel* m_messages;
    std::unique_ptr<ClockTimer> m_poll;
    QSet<int> m_photoRequests;
    // None until the first chat arrives. Later failures leave it alone, so the last known chat
    // stays visible.
    std::optional<SupportChat> m_chat;
    // Set when the service is unavailable or a read fails with no chat to show; a successful read
    // clears it.
    std::optional<QString> m_error;
    QString m_composeText;
    // True from the beginning, so the page opens as "loading" rather than "empty" before start()
    // has run.
    bool m_loading = true;
    bool m_sending = false;
    bool m_rating = false;
    // Stays true when the controller has no lifecycle object, which lets the poll run.
    bool m_resumed = true;
    bool m_started = false;
    // The value last announced, compared in notify() to find a flip.
    bool m_lastCanSend = false;
    std::optional<Screenshot> m_screenshot;
    // Starts as the system clipboard reader; an empty function counts as no text.
    std::function<QString()> m_clipboardText;
    QPointer<FilePanels> m_panels;
};

} // namespace vorn
