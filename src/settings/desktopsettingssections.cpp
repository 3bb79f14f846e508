/*
 * Builds the cards of the settings window as nested maps, so that the view can draw them without
 * touching the settings. DesktopSettingsValues::read takes a snapshot of the store, and
 * desktopSectionBody turns a section and that snapshot into a list of blocks, keeping no state
 * between calls. The helpers put the kind on each block and the key on each row. The window gets
 * that key back when a row is used, so a new row also needs its key handled there.
 */
#include "settings/desktopsettingssections.h"

#include "store/settingsstore.h"

namespace vorn {

namespace {

QVariantMap groupTitle(const QString& text)
{
    return { { QStringLiteral("kind"), QStringLiteral("groupTitle") }, { QStringLiteral("text"), text } };
}

QVariantMap link(const QString& key, const QString& icon, const QString& title, const QString& subtitle)
{
    // Links carry a "value" of false that means nothing for them, so that link and switch rows
    // have the same set of fields.
    return { { QStringLiteral("kind"), QStringLiteral("link") }, { QStringLiteral("key"), key },
        { QStringLiteral("icon"), icon }, { QStringLiteral("title"), title }, { QStringLiteral("subtitle"), subtitle },
        { QStringLiteral("value"), false } };
}

QVariantMap toggle(const QString& key, const QString& icon, const QString& title, const QString& subtitle, bool value)
{
    // A switch is a link row with two fields replaced: insert overwrites the value already stored
    // under a key.
    QVariantMap row = link(key, icon, title, subtitle);
    row.insert(QStringLiteral("kind"), QStringLiteral("switch"));
    row.insert(QStringLiteral("value"), value);
    return row;
}

QVariantMap card(const QVariantList& rows)
{
    return { { QStringLiteral("kind"), QStringLiteral("card") }, { QStringLiteral("rows"), rows } };
}

QVariantMap block(const char* kind)
{
    // The kind names are plain ASCII literals, so Latin-1 decoding is exact. Callers add the
    // fields of the block afterwards; "updates" has none.
    return { { QStringLiteral("kind"), QString::fromLatin1(kind) } };
}

QVariantList modeCards(bool tun)
{
    // One flag marks both cards, as tun and as its negation, so exactly one of them is selected.
    // The second card keeps its badge and note as empty strings, which gives both maps the same
    // fields.
    return {
        QVariantMap { { QStringLiteral("key"), DesktopSettingsKeys::tunMode }, { QStringLiteral("icon"), QStringLiteral("\ue9e0") },
            { QStringLiteral("title"), QStringLiteral("TUN") },
            { QStringLiteral("description"),
                QStringLiteral("Весь трафик компьютера идёт через vorn: браузеры, игры, звонки, мессенджеры. Правила "
                               "работают для всех программ, российские сервисы открываются напрямую.") },
            { QStringLiteral("badge"), QStringLiteral("рекомендуем") },
            { QStringLiteral("note"), QStringLiteral("Пароль Mac спросим один раз") },
            { QStringLiteral("selected"), tun } },
        QVariantMap { { QStringLiteral("key"), DesktopSettingsKeys::proxyMode }, { QStringLiteral("icon"), QStringLiteral("\ue894") },
            { QStringLiteral("title"), QStringLiteral("Прокси") },
            { QStringLiteral("description"),
                QStringLiteral("Только программы, которые слушаются системного прокси: в основном браузеры. Остальное "
                               "идёт мимо VPN.") },
            { QStringLiteral("badge"), QString() }, { QStringLiteral("note"), QString() },
            { QStringLiteral("selected"), !tun } },
    };
}

} // namespace

DesktopSettingsValues DesktopSettingsValues::read(const SettingsStore& settings, const SettingsLinks& links)
{
    // The values are copied out one by one, so later changes in the store do not reach a body
    // built from them; the caller has to read again.
    DesktopSettingsValues values;
    values.tun = settings.desktopTunMode();
    values.advanced = settings.advancedMode();
    values.launchAtStartup = settings.launchAtStartup();
    values.autostartInTray = settings.autostartInTray();
    values.autoconnectOnLaunch = settings.autoconnectOnLaunch();
    values.minimizeToTray = settings.minimizeToTray();
    const auto link = settings.subscriptionUrl();
    // The link is tested for presence before it is looked into. A missing link and an empty one
    // both count as no link.
    values.hasSubscriptionLink = link && !link->isEmpty();
    values.websiteText = links.websiteText();
    return values;
}

QVariantList desktopSectionBody(DesktopSection section, const DesktopSettingsValues& v)
{
    namespace K = DesktopSettingsKeys;
    // There is no default case, so a compiler can warn about a section added to the enum but not
    // handled here.
    switch (section) {
    case DesktopSection::app:
        // The keys of these rows are page names, which the window opens as they are, without a
        // branch of its own.
        return { card({ link(SettingsPages::appearance, QStringLiteral("\ue40a"), QStringLiteral("Оформление"),
                            QStringLiteral("Тема, цвета, шрифт")),
            link(SettingsPages::appJournal, QStringLiteral("\uef6e"), QStringLiteral("Журнал приложения"),
                QStringLiteral("Для поддержки")) }) };
    case DesktopSection::connection: {
        // The mode cards are a block of their own kind, not rows of a card, and their keys say
        // which mode to switch to.
        QVariantMap modes = block("modeCards");
        modes.insert(QStringLiteral("cards"), modeCards(v.tun));
        return { groupTitle(QStringLiteral("Режим")), modes, groupTitle(QStringLiteral("Серверы")),
            card({ link(SettingsPages::chainBuilder, QStringLiteral("\ue157"), QStringLiteral("Цепочка серверов"),
                QStringLiteral("Через два сервера подряд")) }) };
    }
    case DesktopSection::startup: {
        QVariantList system { toggle(K::launchAtStartup, QStringLiteral("\uea77"),
            QStringLiteral("Открывать при входе в macOS"),
            QStringLiteral("vorn откроется сам после включения компьютера"), v.launchAtStartup) };
        // The two dependent switches appear only while opening at login is on, so the card has 1
        // row or 3. Hiding them does not change their stored values, and they come back as they
        // were.
        if (v.launchAtStartup) {
            system << toggle(K::autostartInTray, QStringLiteral("\ue8f5"), QStringLiteral("Сразу в строку меню"),
                QStringLiteral("Без окна, только значок наверху экрана"), v.autostartInTray)
                   << toggle(K::autoconnectOnLaunch, QStringLiteral("\ue8ac"),
                          QStringLiteral("Подключаться при запуске"), QStringLiteral("К последней выбранной локации"),
                          v.autoconnectOnLaunch);
        }
        return { groupTitle(QStringLiteral("Вместе с системой")), card(system),
            groupTitle(QStringLiteral("Окно")),
            card({ toggle(K::minimizeToTray, QStringLiteral("\ue30c"), QStringLiteral("Оставлять в строке меню"),
                       QStringLiteral("Крестик прячет окно, vorn и VPN работают дальше"), v.minimizeToTray),
                link(SettingsPages::hotkeys, QStringLiteral("\ue312"), QStringLiteral("Горячие клавиши"),
                    QStringLiteral("Подключение и окно с клавиатуры")) }) };
    }
    case DesktopSection::advanced: {
        QVariantList rows { toggle(K::advancedMode, QStringLiteral("\uea4b"), QStringLiteral("Расширенный режим"),
            QStringLiteral("Маршруты, протоколы и тонкая настройка ядра"), v.advanced) };
        // The links to the detailed pages follow the same pattern: 1 row while the mode is off, 3
        // while it is on.
        if (v.advanced) {
            rows << link(SettingsPages::routing, QStringLiteral("\uf184"), QStringLiteral("Маршрутизация"),
                QStringLiteral("Какие сайты через VPN, а какие напрямую"))
                 << link(SettingsPages::allSettings, QStringLiteral("\ue8b8"), QStringLiteral("Все настройки"),
                        QStringLiteral("Ядро, DNS, сеть"));
        }
        QVariantList body { groupTitle(QStringLiteral("Режим")), card(rows) };
        // The hint explains what the switch would bring, so it is added only while the mode is
        // off: the body then has 3 blocks instead of 2.
        if (!v.advanced) {
            QVariantMap note = block("note");
            note.insert(QStringLiteral("text"),
                QStringLiteral("Включите, чтобы настроить маршруты сайтов, DNS и параметры ядра."));
            body << note;
        }
        return body;
    }
    case DesktopSection::help: {
        QVariantMap gap = block("gap");
        gap.insert(QStringLiteral("height"), 16);
        // The subtitle of the support row depends on the subscription link: a chat inside the app
        // with one, an answer in Telegram without. It is only a description; where a click leads
        // is decided when the window resolves the action for this key, so the two have to be kept
        // in step.
        return { groupTitle(QStringLiteral("Связь с нами")),
            card({ link(K::serviceBot, QStringLiteral("\uf06c"), QStringLiteral("Бот vorn"),
                       QStringLiteral("Оплата и устройства")),
                link(K::support, QStringLiteral("\uf0e2"), QStringLiteral("Поддержка"),
                    v.hasSubscriptionLink ? QStringLiteral("Чат прямо в приложении")
                                          : QStringLiteral("Ответим в Telegram")),
                link(K::website, QStringLiteral("\ue80b"), QStringLiteral("Сайт"), v.websiteText) }),
            gap, block("updates") };
    }
    }
    // Reached only by a value outside the enum, such as a number cast to it; the card is then
    // empty.
    return {};
}

} // namespace vorn
