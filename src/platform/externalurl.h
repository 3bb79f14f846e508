#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace vorn {

// Opens a link outside the application. Only http and https links are
// opened: links can come from the service, and other schemes could start
// local handlers.
bool isOpenableExternalUrl(const QUrl& url);
bool openExternalUrl(const QString& text, const std::function<bool(const QUrl&)>& opener = {});

} // namespace vorn
