/*
 * Turns the stored settings into the short texts of the settings page and saves the MTU typed in
 * its dialog. The note under the field and the save share clampMtu(), so the number promised while
 * typing is the one stored. Saving goes from parseMtuInput() to applyMtu(), which stores, reloads
 * and then reconnects.
 */
#include "settings/allsettingsscreen.h"

#include "look/palettepreset.h"

namespace vorn {

int clampMtu(qint64 mtu)
{
    // Clamped while still 64-bit: 4294968796 gives 9000, where narrowing to int first would leave
    // 1500.
    return int(std::clamp<qint64>(mtu, kMinMtu, kMaxMtu));
}

std::optional<int> parseMtuInput(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return clampMtu(value);
}

QString mtuInputNote(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return QStringLiteral("MTU — целое число от 1280 до 9000");
    if (value != clampMtu(value))
        return QStringLiteral("MTU от 1280 до 9000: сохранится ") + QString::number(clampMtu(value));
    return {};
}

QString lanProxySummary(const SettingsStore& settings)
{
    if (!settings.lanProxyEnabled())
        return QStringLiteral("Выкл");
    return QStringLiteral("Вкл · SOCKS5 %1, HTTP %2").arg(settings.socksPort()).arg(settings.httpPort());
}

QString AllSettingsState::appearanceSummary() const
{
    if (!settings())
        return {};
    return palettePresetById(settings()->palette()).displayName + QStringLiteral(" · ")
        + (m_dark ? QStringLiteral("Тёмная") : QStringLiteral("Светлая"));
}

void AllSettingsState::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    Q_EMIT changed();
}

QString AllSettingsState::mtuSubtitle() const
{
    const int value = mtu();
    return QString::number(value) + (value == kMaxMtu ? QStringLiteral(" · по умолчанию") : QString());
}

QCoro::Task<> AllSettingsState::applyMtu(int mtu)
{
    // The controller can be destroyed while the reload is awaited; the QPointer then reads null
    // and the reconnect is skipped.
    QPointer<AppController> controller = m_controller;
    if (!controller)
        co_return;
    controller->settings().setMtu(clampMtu(mtu));
    co_await controller->reloadAfterImport();
    if (!controller)
        co_return;
    co_await controller->reconnectIfRunning();
}

bool AllSettingsState::saveMtuText(const QString& text)
{
    const auto value = parseMtuInput(text);
    if (!value)
        return false;
    run(applyMtu(*value), QStringLiteral("MTU"));
    return true;
}

} // namespace vorn
