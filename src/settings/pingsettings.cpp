/*
 * Feeds the ping settings page: reads come from the settings store with fallbacks for an unset
 * value, and writes go through the inherited change() as small functions applied to the store. The
 * lists of methods and targets are built afresh on each call. The custom address is the only value
 * checked here before it is stored.
 */
#include "settings/pingsettings.h"

#include "measure/engine/pingrules.h"
#include "settings/advancedsettings.h"

namespace vorn {

// With no settings store, or with nothing stored, the page shows "http" as the selected method.
QString PingSettingsState::method() const
{
    const QString value = settings() ? settings()->pingMethod() : QString();
    return value.isEmpty() ? QStringLiteral("http") : value;
}

QString PingSettingsState::target() const
{
    const QString value = settings() ? settings()->pingTarget() : QString();
    return value.isEmpty() ? QStringLiteral("google") : value;
}

QString PingSettingsState::customSubtitle() const
{
    return customUrl().isEmpty() ? QStringLiteral("Адрес для GET-запроса (https:// или http://)") : customUrl();
}

QVariantList PingSettingsState::methods()
{
    // The ids are plain ASCII while the subtitles are Russian text in UTF-8, hence the two
    // conversions.
    const auto row = [](const char* value, const char* subtitle) {
        const QString id = QString::fromLatin1(value);
        return QVariantMap { { QStringLiteral("value"), id }, { QStringLiteral("title"), pingMethodLabel(id) },
            { QStringLiteral("subtitle"), QString::fromUtf8(subtitle) } };
    };
    return { row("tcp", "Быстрая проверка доступности"),
        row("icmp", "Эхо до IP сервера (некоторые серверы его блокируют)"),
        row("http", "Ходит GET-запросом через сервер и меряет ответ"),
        row("speed", "Качает через сервер файл и показывает скорость в Мбит/с. Работает и без подключённого VPN.") };
}

QVariantList PingSettingsState::targets()
{
    QVariantList out;
    for (const char* value : { "google", "cloudflare", "microsoft" }) {
        const QString id = QString::fromLatin1(value);
        out.append(QVariantMap { { QStringLiteral("value"), id }, { QStringLiteral("title"), pingTargetLabel(id) },
            { QStringLiteral("subtitle"), pingTargetUrl(id, QString()) } });
    }
    return out;
}

void PingSettingsState::setMethod(const QString& method)
{
    change([method](SettingsStore& s) { s.setPingMethod(method); });
}

void PingSettingsState::setTarget(const QString& target)
{
    change([target](SettingsStore& s) { s.setPingTarget(target); });
}

void PingSettingsState::setPingAuto(bool on)
{
    change([on](SettingsStore& s) { s.setPingAuto(on); });
}

void PingSettingsState::setPingWarm(bool on)
{
    change([on](SettingsStore& s) { s.setPingWarm(on); });
}

QString PingSettingsState::saveCustomUrl(const QString& text)
{
    const QString url = text.trimmed();
    // The check sees the trimmed address, the same text that is then stored. A refusal returns
    // before change(), so the former address and target stay.
    if (!isPublicHttpUrl(url))
        return kCustomUrlError;
    change([url](SettingsStore& s) {
        s.setPingCustomUrl(url);
        s.setPingTarget(QStringLiteral("custom"));
    });
    return {};
}

} // namespace vorn
