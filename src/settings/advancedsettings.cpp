/*
 * Supplies the advanced page's texts and carries out its debug mode and device id actions. The
 * label functions are stateless maps from stored strings to Russian text, while the class methods
 * read settings() on each call and give empty text when it is null.
 */
#include "settings/advancedsettings.h"

#include "config/routingstore.h"
#include "store/clientinfo.h"

#include <QClipboard>
#include <QGuiApplication>

namespace vorn {

QString pingMethodLabel(const QString& method)
{
    if (method == u"tcp")
        return QStringLiteral("TCP пинг");
    if (method == u"icmp")
        return QStringLiteral("ICMP пинг");
    if (method == u"speed")
        return QStringLiteral("Тест скорости");
    // Any unrecognised method gets this label too, but pingSummary adds the target only when the
    // method is exactly "http".
    return QStringLiteral("HTTP пинг через прокси");
}

QString pingTargetLabel(const QString& target)
{
    if (target == u"cloudflare")
        return QStringLiteral("Cloudflare (trace)");
    if (target == u"microsoft")
        return QStringLiteral("Microsoft (connect test)");
    if (target == u"custom")
        return QStringLiteral("Свой URL");
    return QStringLiteral("Google (generate_204)");
}

QString pingSummary(const QString& method, const QString& target)
{
    const QString label = pingMethodLabel(method);
    return method == u"http" ? label + QStringLiteral(" · ") + pingTargetLabel(target) : label;
}

QString AdvancedSettingsState::pingSummaryText() const
{
    return settings() ? pingSummary(settings()->pingMethod(), settings()->pingTarget()) : QString();
}

QString AdvancedSettingsState::routingSummary() const
{
    return settings() ? storedRouting(*settings()).summary() : QString();
}

void AdvancedSettingsState::setDebugMode(bool on)
{
    change([on](SettingsStore& s) { s.setDebugMode(on); });
}

QString AdvancedSettingsState::copyDeviceId()
{
    if (!settings())
        return {};
    const QString id = readOrCreateHwid(settings()->store());
    // The id is returned even when there is no clipboard, so a non-empty result does not prove
    // that it was copied.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(id);
    return id;
}

} // namespace vorn
