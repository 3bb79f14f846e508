/*
 * Downloads a subscription, trying several hosts and, if needed, a newer host list.
 * downloadSubscription refreshes the domain configuration and calls fetchSubscription, which walks
 * the candidate links and sends each through fetchSubscriptionFrom. If they all fail, the
 * configuration is refreshed again and the walk repeated only when the host list changed. The link
 * that answered is saved and passed in as the preferred one next time. Expected failures become
 * SubscriptionError with a text for the user, and the first one is usually the one reported.
 */
#include "service/subscriptionfetch.h"

#include "store/applog.h"
#include "store/settingsstore.h"
#include "service/domainconfig.h"
#include "service/httpclient.h"
#include "service/serviceaccess.h"
#include "service/subscriptionerror.h"
#include "service/subscriptionlinks.h"

#include <QPointer>
#include <QUrl>

#include <exception>

namespace vorn {

namespace {

const QString kTag = QStringLiteral("Subscription");

QString unreachable()
{
    return QStringLiteral("Не удалось связаться с сервером подписки");
}

// Header values must stay printable ASCII whatever the device reports.
QByteArray printableAscii(const QString& text)
{
    // Other characters are dropped, not replaced, so line breaks cannot get into a header: "Pixel
    // 8 é" becomes "Pixel 8". A name without any printable ASCII gives an empty value.
    QString kept;
    for (const QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() <= 0x7e)
            kept.append(c);
    return kept.trimmed().toLatin1();
}

// Names are lower-cased, so lookups must use lower case. Repeated headers are joined in order with
// a comma and no blank: "a" and "b" become "a,b".
HeaderMap headerMap(const HttpHeaders& headers)
{
    HeaderMap map;
    for (const auto& [name, value] : headers) {
        const QString key = QString::fromLatin1(name).toLower();
        const QString text = QString::fromUtf8(value);
        const auto it = map.find(key);
        if (it == map.end())
            map.insert(key, text);
        else
            *it += u',' + text;
    }
    return map;
}

} // namespace

// One request to exactly this link, without failover. access is used only before the await, so it
// needs no guard here.
QCoro::Task<SubscriptionAnswer> fetchSubscriptionFrom(
    ClientInfo client, QString link, std::optional<QString> proxy, ServiceAccess* access)
{
    if (!access)
        throw SubscriptionError(unreachable());
    HttpOptions options = access->httpOptions(kSubscriptionConnectTimeout, kSubscriptionTotalLimit, std::move(proxy));
    options.userAgent = "vorn/" + client.version.toUtf8();
    options.maxBodyBytes = kMaxSubscriptionBytes;
    options.strictUtf8 = true;
    // Other 2xx codes are refused too, since only a 200 is taken to carry the whole subscription.
    options.acceptStatus = [](int status) { return status == 200; };
    HttpClient http(options);

    HttpRequest request;
    request.url = QUrl(link);
    const QByteArray hwid = client.hwid.toUtf8();
    request.headers = {
        { "x-hwid", hwid },
        { "hwid", hwid },
        { "x-device-os", "Android" }, // the service expects this value on every platform
        { "x-ver-os", printableAscii(client.device.osVersion) },
        { "x-device-model", printableAscii(client.device.model) },
        { "accept", "application/json, */*" },
    };

    std::optional<QString> failure;
    HttpResponse response;
    try {
        response = co_await http.send(std::move(request));
    } catch (const HttpError& error) {
        // The user is told only what helps: the status code or the size limit. Timeouts,
        // cancellation and the rest share one general message.
        if (error.kind() == HttpError::Kind::badStatus && error.status())
            failure = QStringLiteral("Сервер подписки ответил %1").arg(*error.status());
        else if (error.kind() == HttpError::Kind::tooLarge)
            failure = QStringLiteral("Ответ подписки слишком большой");
        else
            failure = unreachable();
    } catch (const std::exception&) {
        failure = unreachable();
    }
    if (failure)
        throw SubscriptionError(*failure);
    if (!response.text)
        throw SubscriptionError(unreachable());
    co_return SubscriptionAnswer { *response.text, headerMap(response.headers) };
}

QCoro::Task<SubscriptionFetch> fetchSubscription(ClientInfo client, QString link, std::optional<QString> preferred,
    std::optional<QString> proxy, ServiceAccess* access)
{
    // Checked before anything is sent, because each request carries the hwid.
    if (!access || !isKnownSubscriptionUrl(link, access->endpoints()))
        throw SubscriptionError(QStringLiteral("Принимаются только ссылки подписки vorn"));
    const QStringList candidates = subscriptionUrlCandidates(link, preferred, access->endpoints());
    if (candidates.isEmpty())
        throw SubscriptionError(QStringLiteral("Нет доступных адресов подписки"));

    QPointer<ServiceAccess> guard(access);
    std::optional<SubscriptionError> first;
    for (const QString& candidate : candidates) {
        // If the access is gone, the loop ends and the first failure so far is thrown, or the
        // general one if there was none.
        if (!guard)
            break;
        std::optional<SubscriptionError> failure;
        std::optional<SubscriptionAnswer> answer;
        try {
            answer = co_await fetchSubscriptionFrom(client, candidate, proxy, guard.data());
            if (!isSubscriptionShape(answer->body))
                throw SubscriptionError(QStringLiteral("Сервер вернул неподходящий ответ"));
            // The result is discarded. The call is made for its exceptions, so that a body of the
            // right shape that cannot be parsed still moves on to the next host.
            parseSubscriptionLocations(answer->body);
        } catch (const SubscriptionError& error) {
            failure = error;
        } catch (const std::exception&) {
            failure = SubscriptionError(QStringLiteral("Не удалось загрузить подписку"));
        }
        if (!failure)
            co_return SubscriptionFetch { std::move(answer->body), std::move(answer->headers), candidate };
        // Later failures are dropped; the first belongs to the most preferred candidate.
        if (!first)
            first = std::move(failure);
    }
    throw first.value_or(SubscriptionError(unreachable()));
}

QCoro::Task<SubscriptionAnswer> downloadSubscription(
    ClientInfo client, QString link, std::optional<QString> proxy, ServiceAccess* access)
{
    if (!access)
        throw SubscriptionError(unreachable());
    QPointer<ServiceAccess> guard(access);
    co_await access->domainConfig().refresh(link, false, proxy);
    if (!guard)
        throw SubscriptionError(unreachable());
    // Copied after the first refresh, so the comparison further down shows only what the second
    // refresh changed.
    const QStringList hostsBefore = guard->endpoints().subscriptionHosts();
    const std::optional<QString> working = guard->settings().workingSubscriptionUrl();

    std::optional<SubscriptionFetch> fetched;
    std::optional<SubscriptionError> firstError;
    try {
        fetched = co_await fetchSubscription(client, link, working, proxy, guard.data());
    } catch (const SubscriptionError& error) {
        firstError = error;
    }
    // The error is carried out of the handler because co_await is not allowed inside a catch
    // block.
    if (firstError) {
        if (!guard)
            throw *firstError;
        co_await guard->domainConfig().refresh(link, true, proxy);
        // Unchanged hosts would only repeat the same failures. The comparison includes the order,
        // so a reordered list also earns a second walk.
        if (!guard || guard->endpoints().subscriptionHosts() == hostsBefore)
            throw *firstError;
        // An error from this second walk is not caught and replaces the first one.
        fetched = co_await fetchSubscription(client, link, working, proxy, guard.data());
    }
    if (!guard)
        throw SubscriptionError(unreachable());
    // Logged only when the link changes, and only its host, which keeps the personal link out of
    // the log.
    if (fetched->link != working)
        AppLog::info(kTag, QStringLiteral("answered from ") + QUrl(fetched->link).host());
    guard->settings().setWorkingSubscriptionUrl(fetched->link);
    co_return SubscriptionAnswer { std::move(fetched->body), std::move(fetched->headers) };
}

} // namespace vorn
