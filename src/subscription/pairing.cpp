/*
 * Drives pairing by code: it asks the service for a code, shows it with a countdown and polls
 * until the code is confirmed, rejected or expired. startPairing() fills the state and starts two
 * timers, one calling pollStatus() and one onCountdown(). A confirmed answer with an allowed link
 * stops the timers, shows success briefly and emits linked(). Since requests can outlast the
 * screen or a restart, the coroutines check a QPointer to themselves and a generation number after
 * waiting.
 */
#include "subscription/pairing.h"

#include "core/appcontroller.h"
#include "base/detached.h"
#include "look/haptics.h"
#include "look/toast.h"
#include "platform/clock.h"
#include "platform/platformflags.h"
#include "service/domainconfig.h"
#include "service/httpclient.h"
#include "service/httperror.h"
#include "service/serviceaccess.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QtNumeric>

#include <cmath>
#include <limits>

namespace vorn {

namespace {

using json = nlohmann::ordered_json;

const QString kStartPath = QStringLiteral("/api/app-pair/start");
const QString kStatusPath = QStringLiteral("/api/app-pair/status");

// Lets through only a JSON object, so callers can look up members by name without checking the
// type again.
std::optional<json> objectOf(const HttpResponse& response)
{
    auto body = response.json();
    if (!body || !body->is_object())
        return std::nullopt;
    return body;
}

// The contains() test must come first: indexing a const JSON object with a missing key is
// undefined behaviour.
bool hasText(const json& object, const char* key) { return object.contains(key) && object[key].is_string(); }

// A missing member and one that is not a string both give an empty result. Callers that must tell
// this from a stored empty text ask hasText() first.
QString textOf(const json& object, const char* key)
{
    return hasText(object, key) ? QString::fromStdString(object[key].get<std::string>()) : QString();
}

// Used as the acceptance test of the status request: an object whose status is some other word
// does not count as an answer.
bool isStatusAnswer(const HttpResponse& response)
{
    const auto body = objectOf(response);
    if (!body || !hasText(*body, "status"))
        return false;
    const QString status = textOf(*body, "status");
    return status == u"pending" || status == u"confirmed" || status == u"rejected" || status == u"expired";
}

QByteArray jsonBody(const json& object) { return QByteArray::fromStdString(object.dump()); }

} // namespace

PairingState::PairingState(QObject* parent)
    : QObject(parent)
{
}

PairingState::~PairingState() { close(); }

QObject* PairingState::controllerObject() const { return m_controller; }

void PairingState::setControllerObject(QObject* controller)
{
    auto* typed = qobject_cast<AppController*>(controller);
    if (typed == m_controller)
        return;
    m_controller = typed;
    Q_EMIT controllerChanged();
}

QString PairingState::remainingText() const
{
    // The seconds are padded to two digits: 125 seconds left gives "2:05".
    return QStringLiteral("%1:%2").arg(m_remainingSeconds / 60).arg(m_remainingSeconds % 60, 2, 10, QLatin1Char('0'));
}

double PairingState::remainingFraction() const
{
    // Guards against division by zero before a lifetime is known. The cast avoids integer
    // division: 150 of 600 seconds gives 0.25, not 0.
    return m_totalSeconds == 0 ? 0.0 : double(m_remainingSeconds) / m_totalSeconds;
}

// Built on first use and then shared by the start and status requests. The controller and its
// service access must exist; both coroutines check this before calling.
HttpClient& PairingState::client()
{
    if (!m_client) {
        HttpOptions options = m_controller->serviceAccess()->httpOptions(
            kConnectTimeout, kConnectTimeout + kReceiveTimeout, std::nullopt);
        m_client = std::make_unique<HttpClient>(options);
    }
    return *m_client;
}

void PairingState::start()
{
    if (m_shown)
        fireAndForget(startPairing(), QStringLiteral("Subscription"), QStringLiteral("pairing start"));
}

void PairingState::stopTimers()
{
    m_pollTimer.reset();
    m_countdownTimer.reset();
}

// The timers stop even when the screen is closed, but stage, error and signal are left alone then.
void PairingState::fail(const QString& message)
{
    stopTimers();
    if (!m_shown)
        return;
    m_stage = Stage::Failed;
    m_error = message;
    Q_EMIT changed();
}

QString PairingState::subtitle() const
{
    switch (m_stage) {
    case Stage::Success:
        return QStringLiteral("Добавляем локации — пара секунд.");
    case Stage::Failed:
        // If no code was ever shown, there is none to call invalid, so the subtitle stays empty.
        return m_codeShown ? QStringLiteral("Код больше не действует.") : QString();
    default:
        return QStringLiteral("Отправь боту vorn команду с кодом — подписка добавится сама.");
    }
}

QCoro::Task<> PairingState::startPairing()
{
    stopTimers();
    m_stage = Stage::Loading;
    m_error.reset();
    // Marks this attempt. If a second start raises the number from 1 to 2 while the first request
    // is out, the first finds 1 != 2 afterwards and leaves the new state alone.
    const int generation = ++m_generation;
    Q_EMIT changed();
    if (!m_controller || !m_controller->serviceAccess()) {
        fail(kOfflineText);
        co_return;
    }

    QPointer self(this);
    const DeviceInfo device = m_controller->client().device;
    // Created outside the body function, so a body built more than once carries the same request
    // id.
    const QString requestId = randomNonce();
    ApiRequestOptions options;
    options.method = "POST";
    options.headers = { { "Content-Type", "application/json" } };
    options.body = [device, requestId] {
        json body = json::object();
        body["device_model"] = device.model.toStdString();
        body["device_os"] = PlatformFlags::isAndroid() ? "android" : "macos";
        body["request_id"] = requestId.toStdString();
        return jsonBody(body);
    };
    const auto accept = [](const HttpResponse& response) {
        const auto body = objectOf(response);
        return body && hasText(*body, "code") && hasText(*body, "secret");
    };

    std::optional<QString> failure;
    json answer = json::object();
    try {
        const HttpResponse response
            = co_await m_controller->serviceAccess()->apiRequest(client(), kStartPath, accept, options);
        if (!self)
            co_return;
        if (response.status == 429)
            failure = kTooManyText;
        else if (!response.isSuccess())
            failure = kOfflineText;
        else
            answer = objectOf(response).value_or(json::object());
    } catch (const HttpError& error) {
        // An exception also resumes the coroutine after a wait, so the object may be gone here
        // too.
        if (!self)
            co_return;
        failure = error.status() == 429 ? kTooManyText : kOfflineText;
    } catch (const std::exception&) {
        if (!self)
            co_return;
        failure = kNoCodeText;
    }
    // Comes before the failure is reported, so that an outdated attempt cannot fail the current
    // one.
    if (generation != m_generation)
        co_return;
    if (failure) {
        fail(*failure);
        co_return;
    }

    // Stays in force when the lifetime is missing or null; a value of the wrong type is an error
    // instead.
    int lifetime = kDefaultLifetime;
    if (answer.contains("expires_in") && !answer["expires_in"].is_null()) {
        // A lifetime that no int holds is as unusable as one that is no number.
        const double seconds
            = answer["expires_in"].is_number() ? std::trunc(answer["expires_in"].get<double>()) : qQNaN();
        // Written as a negated range test so that NaN fails it as well, since every comparison
        // with NaN is false. 599.9 is cut to 599 and passes, while the text "600" becomes NaN and
        // 1e10 exceeds the int maximum; both end in failure.
        if (!(seconds >= std::numeric_limits<int>::min() && seconds <= std::numeric_limits<int>::max())) {
            fail(kNoCodeText);
            co_return;
        }
        lifetime = int(seconds);
    }
    m_code = hasText(answer, "code") ? std::optional(textOf(answer, "code")) : std::nullopt;
    m_secret = hasText(answer, "secret") ? std::optional(textOf(answer, "secret")) : std::nullopt;
    // The bot link comes from the server: only an https link with a host is opened or shown.
    const QString bot = textOf(answer, "bot_url").trimmed();
    m_botUrl = isHttpsLink(bot) ? std::optional(bot) : std::nullopt;
    m_totalSeconds = lifetime;
    m_remainingSeconds = lifetime;
    m_stage = Stage::Waiting;
    // The acceptance test only asks for a string, so an empty code can get this far. It is caught
    // before the timers start.
    if (!m_code || m_code->isEmpty()) {
        fail(kNoCodeText);
        co_return;
    }
    m_codeShown = true;
    Q_EMIT changed();

    Clock* clock = m_controller->clock();
    m_pollTimer = clock->createTimer();
    connect(m_pollTimer.get(), &ClockTimer::timeout, this, [this] {
        fireAndForget(pollStatus(), QStringLiteral("Subscription"), QStringLiteral("pairing status"));
    });
    m_pollTimer->start(kPollInterval);
    m_countdownTimer = clock->createTimer();
    connect(m_countdownTimer.get(), &ClockTimer::timeout, this, &PairingState::onCountdown);
    m_countdownTimer->start(kCountdownTick);
}

void PairingState::onCountdown()
{
    if (!m_shown)
        return;
    // The update is signalled before the expiry check, so listeners can see 0:00 before the failed
    // stage.
    m_remainingSeconds = std::max(0, m_remainingSeconds - 1);
    Q_EMIT changed();
    if (m_remainingSeconds == 0)
        fail(kExpiredText);
}

QCoro::Task<> PairingState::pollStatus()
{
    // m_polling keeps one status request in flight: ticks that arrive during a slow one return
    // here.
    if (m_polling || !m_code || !m_secret || m_stage != Stage::Waiting || !m_controller
        || !m_controller->serviceAccess())
        co_return;
    m_polling = true;
    Q_EMIT changed();
    QPointer self(this);
    // Remembered so that a reply about an earlier code is not applied to a newer one.
    const int generation = m_generation;
    ApiRequestOptions options;
    options.method = "POST";
    options.headers = { { "Content-Type", "application/json" } };
    options.body = [code = *m_code, secret = *m_secret] {
        json body = json::object();
        body["code"] = code.toStdString();
        body["secret"] = secret.toStdString();
        return jsonBody(body);
    };

    std::optional<json> answer;
    try {
        const HttpResponse response
            = co_await m_controller->serviceAccess()->apiRequest(client(), kStatusPath, isStatusAnswer, options);
        if (response.isSuccess())
            answer = objectOf(response);
    } catch (const std::exception&) {
        // Silent: the next tick asks again.
    }
    if (!self)
        co_return;
    // The countdown may have expired, or a new attempt begun, while the request was out; the reply
    // is then dropped. An empty answer after an error also skips this block, and only m_polling is
    // cleared.
    if (answer && generation == m_generation && m_stage == Stage::Waiting) {
        const QString status = textOf(*answer, "status");
        if (status == u"confirmed") {
            const QString link = textOf(*answer, "subscription_url").trimmed();
            const bool allowed = m_controller
                && co_await m_controller->serviceAccess()->domainConfig().isAllowedSubscriptionUrl(link);
            if (!self)
                co_return;
            if (!allowed) {
                fail(kBadLinkText);
            } else {
                // Stopped before the success delay, so that the countdown cannot turn a confirmed
                // pairing into an expired one.
                stopTimers();
                if (m_shown) {
                    playHaptic(true);
                    m_stage = Stage::Success;
                    // This branch returns early and misses the reset at the end, so the flag is
                    // cleared here.
                    m_polling = false;
                    Q_EMIT changed();
                    co_await m_controller->clock()->sleep(kHandOverDelay);
                    if (!self)
                        co_return;
                    // The screen may have closed during the delay, and then the link is not handed
                    // over.
                    if (m_shown)
                        Q_EMIT linked(link);
                    co_return;
                }
            }
        } else if (status == u"rejected") {
            fail(kRejectedText);
        } else if (status == u"expired") {
            fail(kExpiredText);
        }
    }
    m_polling = false;
    Q_EMIT changed();
}

void PairingState::copyCommand()
{
    if (!m_code)
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(command());
    playHaptic(false);
    // Rises with each copy, so two copies in a row remain distinguishable although the command is
    // the same.
    ++m_copyCount;
    Q_EMIT changed();
    if (QQmlEngine* engine = qmlEngine(this))
        ToastHost::of(*engine)->show(QStringLiteral("Команда /add скопирована"), SnackTone::success);
}

void PairingState::openBot()
{
    if (!m_botUrl)
        return;
    playHaptic(false);
    if (!openOutsideLink(*m_botUrl, m_opener) && m_shown) {
        // Only the error text changes. The stage stays as it was, so a code still waiting goes on
        // being polled.
        m_error = kOpenFailedText;
        Q_EMIT changed();
    }
}

void PairingState::close()
{
    // Cleared first, so that coroutines still under way find the screen closed: fail() then
    // changes no state and linked() is not emitted.
    m_shown = false;
    stopTimers();
    if (m_client)
        m_client->close();
}

void PairingState::playHaptic(bool confirm)
{
    // Without a QML engine there is no haptics object to ask, so the call does nothing.
    QQmlEngine* engine = qmlEngine(this);
    if (!engine)
        return;
    Haptics* haptics = Haptics::of(*engine);
    if (confirm)
        haptics->hapticConfirm();
    else
        haptics->hapticTap();
}

} // namespace vorn
