#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>

class QQmlEngine;

namespace vorn {

class Clock;
class ClockTimer;

enum class SnackTone { success, error, info };

// "SnackTone.success" and so on.
QString snackToneName(SnackTone tone);
std::optional<SnackTone> snackToneFromText(const QString& text); // "success", "error", "info"
// The tone a message reads as, from its Russian or English wording.
SnackTone guessSnackTone(const QString& message);
// Code point of the toast's icon in the rounded symbols font.
char32_t toastIcon(SnackTone tone, const QString& message);
// The error toast when a link could not be opened outside the application
// (no browser, no Telegram): Telegram's links say so by name.
QString linkNotOpenedText(const QString& url);
// Shows it through the toast host of the view object's engine.
void sayLinkNotOpened(const QObject* viewObject, const QString& url);

// The message host of the application's pages: it shows one message at a
// time, a toast or a plain snack bar. A new one sends the one on screen out
// and takes its place once it has left; one waiting to come in is replaced by
// a newer one, so only the newest is ever seen.
class ToastHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString message READ message NOTIFY toastChanged)
    Q_PROPERTY(QString tone READ toneText NOTIFY toastChanged)
    Q_PROPERTY(QString icon READ iconText NOTIFY toastChanged)
    Q_PROPERTY(int serial READ serial NOTIFY toastChanged)
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)
    Q_PROPERTY(bool plain READ isPlain NOTIFY toastChanged)
public:
    static constexpr std::chrono::milliseconds kDuration { 3000 };
    static constexpr std::chrono::milliseconds kSnackBarDuration { 4000 };
    static constexpr std::chrono::milliseconds kSlideOut { 250 };

    explicit ToastHost(QObject* parent = nullptr);
    ~ToastHost() override;

    static ToastHost* of(QQmlEngine& engine);
    void setClock(Clock* clock);

    // tone: "success", "error", "info", or empty to guess it from the message.
    Q_INVOKABLE void showToast(const QString& message, const QString& tone = {});
    void show(const QString& message, std::optional<SnackTone> tone = std::nullopt);
    // A plain snack bar: the message alone, no tone or icon, for 4 s.
    Q_INVOKABLE void showSnackBar(const QString& message);

    Q_INVOKABLE QString guessTone(const QString& message) const;
    Q_INVOKABLE QString iconFor(const QString& tone, const QString& message) const;

    QString message() const { return m_message; }
    SnackTone snackTone() const { return m_tone; }
    QString toneText() const;
    QString iconText() const;
    int serial() const { return m_serial; }
    bool isShown() const { return m_shown; }
    bool isPlain() const { return m_plain; }

Q_SIGNALS:
    void toastChanged();
    void shownChanged();

private:
    struct Pending {
        QString message;
        SnackTone tone;
        bool plain = false;
    };
    void queue(const Pending& message);
    void present(const Pending& toast);
    void beginLeaving();
    void onTimer();

    Clock* m_clock = nullptr;
    std::unique_ptr<Clock> m_ownClock;
    std::unique_ptr<ClockTimer> m_timer;
    std::optional<Pending> m_next;
    QString m_message;
    SnackTone m_tone = SnackTone::info;
    int m_serial = 0;
    bool m_shown = false;
    bool m_leaving = false;
    bool m_plain = false;
};

} // namespace vorn
