#pragma once

#include "core/appcontroller.h"
#include "subscription/servicelinks.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace vorn {

// Declared only by name because the members are unique_ptr; the constructor and destructor
// therefore have to be defined where both types are complete.
class ClockTimer;
class HttpClient;

using namespace std::chrono_literals;

// Binding the subscription to this device with a one-time code that the
// user sends to the service's bot: start, poll until the bot confirms,
// check the link it sent and hand it over.
class PairingState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY controllerChanged)
    Q_PROPERTY(Stage stage READ stage NOTIFY changed)
    Q_PROPERTY(QString code READ code NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString command READ command NOTIFY changed)
    Q_PROPERTY(QString botUrl READ botUrl NOTIFY changed)
    Q_PROPERTY(bool hasBotUrl READ hasBotUrl NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool polling READ polling NOTIFY changed)
    Q_PROPERTY(int totalSeconds READ totalSeconds NOTIFY changed)
    Q_PROPERTY(int remainingSeconds READ remainingSeconds NOTIFY changed)
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY changed)
    Q_PROPERTY(double remainingFraction READ remainingFraction NOTIFY changed)
    Q_PROPERTY(int copyCount READ copyCount NOTIFY changed)
    Q_PROPERTY(QString botHandle READ botHandle CONSTANT)
public:
    // Q_ENUM lets QML compare against names instead of numbers; a fresh object reports Loading
    // before start() has been called.
    enum class Stage { Loading, Waiting, Success, Failed };
    Q_ENUM(Stage)

    static constexpr auto kPollInterval = 2s;
    static constexpr auto kCountdownTick = 1s;
    static constexpr auto kHandOverDelay = 1100ms;
    static constexpr auto kConnectTimeout = 10s;
    static constexpr auto kReceiveTimeout = 15s;
    // Counted in whole seconds as a plain int, unlike the chrono constants above, because it feeds
    // the int totalSeconds property.
    static constexpr int kDefaultLifetime = 300;

    static inline const QString kTooManyText = QStringLiteral("Слишком много попыток. Подожди пару минут.");
    static inline const QString kOfflineText = QStringLiteral("Нет связи с vorn. Проверь интернет и попробуй ещё раз.");
    static inline const QString kNoCodeText = QStringLiteral("Не удалось получить код. Попробуй ещё раз.");
    static inline const QString kExpiredText = QStringLiteral("Код истёк. Получи новый — это быстро.");
    static inline const QString kRejectedText = QStringLiteral("Привязка отменена в боте.");
    static inline const QString kBadLinkText = QStringLiteral("Бот прислал неподходящую ссылку. Напиши в поддержку.");
    static inline const QString kOpenFailedText
        = QStringLiteral("Не удалось открыть Telegram. Отправь боту команду вручную.");

    explicit PairingState(QObject* parent = nullptr);
    ~PairingState() override;

    QObject* controllerObject() const;
    void setControllerObject(QObject* controller);
    // Replaces the opener without a signal; an empty std::function is a valid value to store and
    // is also the initial one.
    void setOpener(LinkOpener opener) { m_opener = std::move(opener); }

    Stage stage() const { return m_stage; }
    QString code() const { return m_code.value_or(QString()); }
    // The line under the title of the standard layout; in failure only when
    // a code had been shown, since otherwise there was no code to lose.
    QString subtitle() const;
    QString command() const { return QStringLiteral("/add ") + code(); }
    QString botUrl() const { return m_botUrl.value_or(QString()); }
    bool hasBotUrl() const { return m_botUrl.has_value(); }
    QString error() const { return m_error.value_or(QString()); }
    bool polling() const { return m_polling; }
    int totalSeconds() const { return m_totalSeconds; }
    int remainingSeconds() const { return m_remainingSeconds; }
    QString remainingText() const;
    double remainingFraction() const;
    int copyCount() const { return m_copyCount; }
    QString botHandle() const { return kServiceBotHandle; }
    bool isShown() const { return m_shown; }

    // Started once when the panel is first shown, and by "Получить новый код".
    Q_INVOKABLE void start();
    QCoro::Task<> startPairing();
    QCoro::Task<> pollStatus();
    Q_INVOKABLE void copyCommand();
    Q_INVOKABLE void openBot();
    // The panel went away: timers stop, requests are dropped, nothing is handed over.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void controllerChanged();
    // Notifies for every property except controller and botHandle, so one emission after a group
    // of fields has been updated refreshes them together.
    void changed();
    // The confirmed and checked link, 1.1 s after success.
    void linked(const QString& link);

private:
    void fail(const QString& message);
    void stopTimers();
    void onCountdown();
    void playHaptic(bool confirm);
    HttpClient& client();

    QPointer<AppController> m_controller;
    std::unique_ptr<HttpClient> m_client;
    std::unique_ptr<ClockTimer> m_pollTimer;
    std::unique_ptr<ClockTimer> m_countdownTimer;
    LinkOpener m_opener;
    Stage m_stage = Stage::Loading;
    std::optional<QString> m_code;
    bool m_codeShown = false;
    std::optional<QString> m_secret;
    std::optional<QString> m_botUrl;
    std::optional<QString> m_error;
    bool m_polling = false;
    // Starts at the default of 300 while remainingSeconds starts at 0, so before a start the pair
    // reads as nothing left out of 300.
    int m_totalSeconds = kDefaultLifetime;
    int m_remainingSeconds = 0;
    int m_copyCount = 0;
    bool m_shown = true;
    int m_generation = 0; // a new start makes older answers stale
};

} // namespace vorn
