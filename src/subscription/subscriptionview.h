#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vorn {

struct SubscriptionSummary;

// What the subscription's cards show, worked out from the summary's values
// and the time of the build.

enum class ExpiryState { expired, soon, active };

struct ExpiryView {
    ExpiryState state = ExpiryState::active;
    bool known = false; // expiresAt given
    std::optional<int> count; // none when expired or without expiry
    bool hoursMode = false;
    QString unitAndVerb; // "дней осталось", "час остался"; empty without a count
    QString badgeText;
    QString dateText; // "до 5 марта", "закончилась 28 декабря 2025"; empty without expiry
};
ExpiryView expiryView(const std::optional<QDateTime>& expiresAt, const QDateTime& now);

struct UsageView {
    bool unlimited = true;
    std::optional<double> fraction;
    QString usedText; // the headline amount
    QString restText; // "  использовано" or "  из " + the limit
    QString percentText; // "95%"; empty when unlimited
    bool barError = false; // above 90 %
};
UsageView usageView(std::optional<qint64> usedBytes, std::optional<qint64> totalBytes);

QString locationCountText(int count);
// "обновлено " and the age; empty when the time is unknown.
QString updatedText(const std::optional<QDateTime>& updatedAt, const QDateTime& now);

// The desktop home's status card.
struct StatusCardView {
    QString title;
    QString dateLine; // empty without expiry
    bool showsChip = false;
};
StatusCardView statusCardView(const SubscriptionSummary& summary, const QDateTime& now);

// The remaining-traffic pill: "осталось " and the amount left.
struct TrafficLeftView {
    QString text;
    bool low = false;
};
TrafficLeftView trafficLeftView(qint64 usedBytes, qint64 totalBytes);

// The TV home's traffic card.
struct TrafficCardView {
    QString expiryText; // empty without expiry
    bool showsUsage = false;
    double fraction = 0;
    QString usageText;
};
TrafficCardView trafficCardView(std::optional<qint64> usedBytes, std::optional<qint64> totalBytes,
    const std::optional<QDateTime>& expiresAt, const QDateTime& now);

// The renew button reads differently once the subscription has run out.
bool isExpired(const std::optional<QDateTime>& expiresAt, const QDateTime& now);

// Where the support tile leads.
struct SupportChoice {
    bool chat = false; // the in-app chat for the service's own links
    QString link; // otherwise the link to open
};
// knownServiceLink: isKnownSubscriptionUrl of the subscription's url.
SupportChoice supportChoice(bool knownServiceLink, const std::optional<QString>& supportUrl);

} // namespace vorn
