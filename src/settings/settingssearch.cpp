/*
 * Scores settings entries against a typed query and works out what a chosen entry does. Query and
 * entry texts are folded to one spelling before they are compared, and a query with Latin letters
 * is scored a second time as if typed on the Russian layout, the better score winning. The index
 * is built from the settings and links it is given, and an entry's action stays a mere description
 * until resolveSettingsAction turns it into a map. Nothing is kept between calls except constant
 * tables.
 */
#include "settings/settingssearch.h"

#include "store/settingsstore.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace vorn {

namespace {

// The two rows are paired by index, 33 characters each, so an insertion in one needs its partner
// at the same place in the other. They hold lower-case keys only.
const QString kLatinRow = QStringLiteral("qwertyuiop[]asdfghjkl;'zxcvbnm,.`");
const QString kRussianRow = QStringLiteral("йцукенгшщзхъфывапролджэячсмитьбюё");

// Splits titles and keywords, not queries. U+00B7 is the middle dot.
bool isWordSeparator(QChar c)
{
    return c.isSpace() || c == QChar(0x00B7) || c == u',' || c == u'.' || c == u'-';
}

// Runs of separators, and separators at either end, yield no empty piece, so text made only of
// separators gives an empty list.
QStringList splitOn(const QString& text, bool (*separator)(QChar))
{
    QStringList pieces;
    QString current;
    for (const QChar c : text) {
        if (separator(c)) {
            if (!current.isEmpty())
                pieces.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    // The last piece has no separator after it to push it out, so it is added here.
    if (!current.isEmpty())
        pieces.append(current);
    return pieces;
}

bool isSpace(QChar c)
{
    return c.isSpace();
}

// Tokens may match in any order, and two tokens may match the same word. With no tokens the result
// is true, which is why score returns early on an empty list.
bool everyTokenBeginsAWord(const QStringList& tokens, const QStringList& words)
{
    return std::all_of(tokens.cbegin(), tokens.cend(), [&](const QString& token) {
        return std::any_of(words.cbegin(), words.cend(), [&](const QString& word) { return word.startsWith(token); });
    });
}

bool everyTokenIn(const QStringList& tokens, const QString& text)
{
    return std::all_of(
        tokens.cbegin(), tokens.cend(), [&](const QString& token) { return text.contains(token); });
}

// Expects x already folded and trimmed, while title and rest are folded here. For the entry "Режим
// TUN", "режим" gives 5, "tun" 4, "ежим" 3, the keyword "игры" 2 and its inner part "гры" 1. The
// tests run from strongest to weakest, so their order decides the score.
int score(const QString& x, const QString& title, const QString& rest)
{
    // The query is cut at white space only. A token with a hyphen inside therefore stays whole and
    // can't begin a word, since words are cut at hyphens, but it can still match as plain text.
    const QStringList tokens = splitOn(x, isSpace);
    if (tokens.isEmpty())
        return 0;
    const QString t = foldSearchText(title);
    const QString a = t + u' ' + foldSearchText(rest);
    // Each token must occur somewhere in title or rest; one stray word rejects the entry, however
    // well the others fit.
    if (!everyTokenIn(tokens, a))
        return 0;
    // Compares the whole query, inner spaces included, not its separate tokens.
    if (t.startsWith(x))
        return 5;
    if (everyTokenBeginsAWord(tokens, splitOn(t, isWordSeparator)))
        return 4;
    if (everyTokenIn(tokens, t))
        return 3;
    // Tokens may be shared out here, some beginning title words and others words of the rest.
    if (everyTokenBeginsAWord(tokens, splitOn(a, isWordSeparator)))
        return 2;
    return 1;
}

// Sees only a to z, so the text must be lower-cased first. Keys such as "[" or ";" don't count,
// though swapKeyboardLayout would convert them.
bool hasLatinLetter(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'a' && c <= u'z'; });
}

} // namespace

// Built on the first call and shared afterwards. The order equals that of the enumerators, so an
// entry's sectionIndex is also its section's index in this list.
const QList<DesktopSection>& desktopSections()
{
    static const QList<DesktopSection> sections { DesktopSection::app, DesktopSection::connection,
        DesktopSection::startup, DesktopSection::advanced, DesktopSection::help };
    return sections;
}

// The titles are searched as well as shown, because windowRest includes them; rewording one
// changes which queries find its entries. A value outside the enumerators gives an empty string.
QString desktopSectionTitle(DesktopSection section)
{
    switch (section) {
    case DesktopSection::app:
        return QStringLiteral("Приложение");
    case DesktopSection::connection:
        return QStringLiteral("Подключение");
    case DesktopSection::startup:
        return QStringLiteral("Запуск");
    case DesktopSection::advanced:
        return QStringLiteral("Для опытных");
    case DesktopSection::help:
        return QStringLiteral("Помощь");
    }
    return {};
}

QString desktopSectionIcon(DesktopSection section)
{
    switch (section) {
    case DesktopSection::app:
        return QStringLiteral("\ue40a"); // palette
    case DesktopSection::connection:
        return QStringLiteral("\ue62f"); // vpn_lock
    case DesktopSection::startup:
        return QStringLiteral("\ueb9b"); // rocket_launch
    case DesktopSection::advanced:
        return QStringLiteral("\ue429"); // tune
    case DesktopSection::help:
        return QStringLiteral("\ue887"); // help
    }
    return {};
}

// The values are placed by position, so they must follow the field order of SettingsLinks. Each
// macro has to expand to a string literal, as QStringLiteral accepts nothing else.
SettingsLinks SettingsLinks::ofBuild()
{
    return { QStringLiteral(VORN_SERVICE_BOT_URL), QStringLiteral(VORN_SUPPORT_BOT_URL),
        QStringLiteral(VORN_WEBSITE_URL) };
}

QString SettingsLinks::websiteText() const
{
    const QUrl url(website);
    // An address written without a scheme parses as a bare path with no host; it is then shown
    // unchanged instead of as an empty text.
    if (!url.isValid() || url.host().isEmpty())
        return website;
    // Port, query and fragment are left out. A path of "/" disappears and "/a/" becomes "/a".
    QString text = url.host() + url.path();
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

// The spaces keep the last word of one part from merging with the first of the next, which would
// hide that word from the word-start tests.
QString SettingsSearchEntry::windowRest() const
{
    return subtitle + u' ' + sectionTitle() + u' ' + keywords;
}

QList<SettingsSearchEntry> buildSettingsSearchIndex(const SettingsStore& settings, const SettingsLinks& links)
{
    using S = DesktopSection;
    using A = SettingsEntryAction;
    const bool advanced = settings.advancedMode();
    // Each row gives title, subtitle, icon, section, keywords and action in field order. An empty
    // action means that hasAction is false; routing and all settings get one only in advanced
    // mode, yet stay findable without it. The website's subtitle is its shown address, so that is
    // searchable too.
    QList<SettingsSearchEntry> entries {
        { QStringLiteral("Режим TUN"), QStringLiteral("Весь трафик компьютера через vorn"), QStringLiteral("\ue9e0"),
            S::connection, QStringLiteral("tun тун режим подключения весь трафик игры звонки"), {} },
        { QStringLiteral("Режим прокси"), QStringLiteral("Только программы с системным прокси"),
            QStringLiteral("\ue894"), S::connection, QStringLiteral("proxy прокси браузер системный режим"), {} },
        { QStringLiteral("Цепочка серверов"), QStringLiteral("Через два сервера подряд"), QStringLiteral("\ue157"),
            S::connection, QStringLiteral("chain multihop мультихоп два сервера цепочка"),
            A::page(SettingsPages::chainBuilder) },
        { QStringLiteral("Открывать при входе в macOS"), QStringLiteral("vorn откроется сам после включения"),
            QStringLiteral("\uea77"), S::startup,
            QStringLiteral("автозапуск автостарт запуск вход autostart login startup"), {} },
        { QStringLiteral("Сразу в строку меню"), QStringLiteral("Запуск без окна"), QStringLiteral("\ue8f5"),
            S::startup, QStringLiteral("трей строка меню свернуто скрыто tray menu bar"), {} },
        { QStringLiteral("Подключаться при запуске"), QStringLiteral("К последней выбранной локации"),
            QStringLiteral("\ue8ac"), S::startup, QStringLiteral("автоподключение автоматически запуск connect"), {} },
        { QStringLiteral("Оставлять в строке меню"), QStringLiteral("При закрытии окна vorn работает дальше"),
            QStringLiteral("\ue30c"), S::startup,
            QStringLiteral("закрытие окна трей строка меню фон tray menu bar"), {} },
        { QStringLiteral("Горячие клавиши"), QStringLiteral("Подключение и окно с клавиатуры"),
            QStringLiteral("\ue312"), S::startup,
            QStringLiteral("хоткеи бинды сочетания клавиатура shortcuts hotkeys"), A::page(SettingsPages::hotkeys) },
        { QStringLiteral("Оформление"), QStringLiteral("Тема, цвета, шрифт"), QStringLiteral("\ue40a"), S::app,
            QStringLiteral("тема тёмная светлая цвет шрифт внешний вид dark light theme"),
            A::page(SettingsPages::appearance) },
        { QStringLiteral("Журнал приложения"), QStringLiteral("Для поддержки"), QStringLiteral("\uef6e"), S::app,
            QStringLiteral("лог логи журнал диагностика log"), A::page(SettingsPages::appJournal) },
        { QStringLiteral("Обновления"), QStringLiteral("Новая версия vorn"), QStringLiteral("\ue923"), S::help,
            QStringLiteral("обновить версия апдейт update"), {} },
        { QStringLiteral("Расширенный режим"), QStringLiteral("Маршруты, протоколы и ядро"), QStringLiteral("\uea4b"),
            S::advanced, QStringLiteral("продвинутый эксперт advanced"), {} },
        { QStringLiteral("Маршрутизация"), QStringLiteral("Какие сайты через VPN, а какие напрямую"),
            QStringLiteral("\uf184"), S::advanced,
            QStringLiteral("маршруты сайты напрямую правила исключения routing split"),
            advanced ? A::page(SettingsPages::routing) : A {} },
        { QStringLiteral("Где работают сервисы"),
            QStringLiteral("YouTube, Gemini, ChatGPT, Claude — на каких локациях открываются"),
            QStringLiteral("\ue2db"), S::connection,
            QStringLiteral("сервисы проверка доступность регион ютуб гемини чатгпт клод твич youtube gemini chatgpt "
                           "claude twitch"),
            A::page(SettingsPages::servicesCheck) },
        { QStringLiteral("Все настройки"), QStringLiteral("Ядро, DNS, сеть"), QStringLiteral("\ue8b8"), S::advanced,
            QStringLiteral("ядро dns сеть core mtu"), advanced ? A::page(SettingsPages::allSettings) : A {} },
        { QStringLiteral("Поддержка"), QStringLiteral("Чат с нами"), QStringLiteral("\uf0e2"), S::help,
            QStringLiteral("помощь чат вопрос проблема help support"), A { A::Kind::support, {} } },
        { QStringLiteral("Бот vorn"), QStringLiteral("Оплата и устройства"), QStringLiteral("\uf06c"), S::help,
            QStringLiteral("телеграм telegram бот оплата устройства"), A::url(links.serviceBot) },
        { QStringLiteral("Сайт"), links.websiteText(), QStringLiteral("\ue80b"), S::help, QStringLiteral("сайт website"),
            A::url(links.website) },
    };
    // The rows above leave position at -1. Numbering them here, from 0, keeps the positions right
    // when a row is added or moved.
    for (int i = 0; i < entries.size(); ++i)
        entries[i].position = i;
    return entries;
}

// The action itself is not passed on, only whether there is one; position tells which entry of the
// index the map came from.
QVariantMap settingsEntryMap(const SettingsSearchEntry& entry)
{
    return { { QStringLiteral("title"), entry.title }, { QStringLiteral("subtitle"), entry.subtitle },
        { QStringLiteral("icon"), entry.icon }, { QStringLiteral("section"), entry.sectionIndex() },
        { QStringLiteral("sectionTitle"), entry.sectionTitle() }, { QStringLiteral("keywords"), entry.keywords },
        { QStringLiteral("hasAction"), entry.hasAction() }, { QStringLiteral("position"), entry.position } };
}

QVariantMap resolveSettingsAction(
    const SettingsEntryAction& action, const SettingsStore& settings, const SettingsLinks& links)
{
    // Fills all three keys for each kind, so a reader never meets a missing one; link stays empty
    // except for the support chat.
    auto result = [](const char* kind, const QString& target, const QString& link = {}) {
        return QVariantMap { { QStringLiteral("kind"), QString::fromLatin1(kind) },
            { QStringLiteral("target"), target }, { QStringLiteral("link"), link } };
    };
    switch (action.kind) {
    case SettingsEntryAction::Kind::none:
        return result("none", {});
    case SettingsEntryAction::Kind::page:
        return result("page", action.target);
    case SettingsEntryAction::Kind::url:
        return result("url", action.target);
    case SettingsEntryAction::Kind::support: {
        const auto link = settings.subscriptionUrl();
        // A missing link and an empty one are treated alike: both lead to the bot.
        if (link && !link->isEmpty())
            return result("page", SettingsPages::supportChat, *link);
        return result("url", links.supportBot);
    }
    }
    return result("none", {});
}

QString foldSearchText(const QString& text)
{
    QString folded = text.toLower();
    // Replaces U+0451 (ё) with U+0435 (е). Lower-casing first turns the capital Ё into ё, so one
    // replacement covers both.
    folded.replace(QChar(0x0451), QChar(0x0435));
    return folded;
}

// Expects lower-case input, since capitals aren't in the Latin row and would pass through
// unconverted. "ghjrcb" becomes "прокси".
QString swapKeyboardLayout(const QString& text)
{
    QString swapped;
    swapped.reserve(text.size());
    for (const QChar c : text) {
        const qsizetype at = kLatinRow.indexOf(c);
        swapped.append(at >= 0 ? kRussianRow.at(at) : c);
    }
    // Folding again is needed because the backtick key yields ё, while the texts compared with the
    // result hold е.
    return foldSearchText(swapped);
}

int scoreSearchMatch(const QString& query, const QString& title, const QString& rest)
{
    // Without trimming, a trailing space would stop a title equal to the query from reaching 5. A
    // blank query matches nothing.
    const QString q = foldSearchText(query).trimmed();
    if (q.isEmpty())
        return 0;
    const int s = score(q, title, rest);
    if (!hasLatinLetter(q))
        return s;
    const QString w = swapKeyboardLayout(q);
    // Taking the maximum keeps real Latin queries working: "tun" scores 4 on "Режим TUN" as typed
    // and 0 when swapped, while "ghjrcb" scores 0 as typed and 4 on "Режим прокси" when swapped.
    return w != q ? std::max(s, score(w, title, rest)) : s;
}

} // namespace vorn
