/*
 * Hands outside links to the platform layer and recognises usable https links.
 */
#include "subscription/servicelinks.h"

#include "platform/externalurl.h"

namespace vorn {

bool openOutsideLink(const QString& link, const LinkOpener& opener) { return openExternalUrl(link, opener); }

bool isHttpsLink(const QString& text)
{
    // QUrl lower-cases the scheme, so HTTPS passes too; strict mode rejects malformed text instead
    // of repairing it.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty();
}

} // namespace vorn
