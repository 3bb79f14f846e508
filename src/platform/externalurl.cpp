/*
 * Trims and strictly parses a link, refuses it with false unless scheme and host pass, then
 * returns what the given opener, or the desktop's when none is set, answers.
 */
#include "platform/externalurl.h"

#include <QDesktopServices>

namespace vorn {

bool isOpenableExternalUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool openExternalUrl(const QString& text, const std::function<bool(const QUrl&)>& opener)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!isOpenableExternalUrl(url))
        return false;
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

} // namespace vorn
