#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace vorn {

// The service's Telegram bot, where the subscription is bought, renewed and paired.
inline const QString kServiceBotHandle = QStringLiteral("@vorn_vpn_bot");
inline const QString kServiceBotUrl = QStringLiteral("https://t.me/vorn_vpn_bot");
// The support bot, when the subscription names no usable support link.
inline const QString kSupportBotUrl = QStringLiteral("https://t.me/vorn_support_bot");

// Opens a link outside the application; false when it could not.
using LinkOpener = std::function<bool(const QUrl&)>;

// Through the application's one rule for outside links (http and https
// with a host); the opener stands in for the system in tests.
bool openOutsideLink(const QString& link, const LinkOpener& opener = {});

// An https link with a host; anything else from the server is treated as absent.
bool isHttpsLink(const QString& text);

} // namespace vorn
