/*
 * Builds the list of things the command palette can offer, narrows it to a query and tracks the
 * highlighted row for the view. A new hub triggers one build of the catalogue; after that each
 * query change filters that stored list again, and the view reads the rows as variant maps. Row
 * numbers passed in from the view are positions in the current results, so they mean something
 * only until the results are next replaced. Choosing takes two steps: submitting a row only
 * announces it, and a later call hands the item to the hub to run.
 */
#include "settings/commandpalette.h"

#include "core/appcontroller.h"
#include "base/detached.h"
#include "base/locations.h"
#include "core/vpnconnection.h"
#include "look/locationdisplay.h"
#include "settings/desktopsettingshub.h"
#include "desktop/desktopshellstate.h"
#include "store/settingsstore.h"

namespace vorn {

namespace {

const QString kTag = QStringLiteral("Palette");

} // namespace

// The switch has no default branch. A value outside the three kinds falls through to the empty
// string, which results() also uses for a row without a header.
QString paletteKindTitle(PaletteKind kind)
{
    switch (kind) {
    case PaletteKind::action:
        return QStringLiteral("Действия");
    case PaletteKind::location:
        return QStringLiteral("Локации");
    case PaletteKind::setting:
        return QStringLiteral("Настройки");
    }
    return {};
}

QList<CommandPaletteItem> buildCommandPaletteItems(const AppController& controller)
{
    const SettingsStore& settings = controller.settings();
    // Connection state, mode and selected location are read once here, so the titles built from
    // them stay as they were at the build even if the state changes while the palette is open.
    const bool running = controller.vpn()->isActive();
    const bool tun = settings.desktopTunMode();
    const auto selected = controller.selectedLocation();
    auto action = [](QString title, std::optional<QString> subtitle, QString keywords, QString icon,
                      PaletteAction what) {
        CommandPaletteItem item;
        item.title = std::move(title);
        item.subtitle = std::move(subtitle);
        item.keywords = std::move(keywords);
        item.icon = std::move(icon);
        item.action = what;
        return item;
    };
    // The order of these entries is the order shown for an empty query, because that path does not
    // rank. The keywords mix Russian and English words so that either language finds the action.
    QList<CommandPaletteItem> items {
        action(running ? QStringLiteral("Отключиться") : QStringLiteral("Подключиться"),
            selected ? std::optional<QString>(locationDisplayName(*selected)) : std::nullopt,
            QStringLiteral("включить выключить подключить отключить vpn впн connect disconnect"),
            QStringLiteral("\ue8ac"), PaletteAction::toggleConnection),
        // The mode switch shows the glyph of the mode it switches to.
        action(tun ? QStringLiteral("Перейти на прокси") : QStringLiteral("Перейти на TUN"),
            tun ? QStringLiteral("Сейчас TUN") : QStringLiteral("Сейчас прокси"),
            QStringLiteral("режим tun тун прокси proxy переключить"),
            tun ? QStringLiteral("\ue894") : QStringLiteral("\ue9e0"), PaletteAction::switchMode),
        action(QStringLiteral("Лучшая локация"), QStringLiteral("С самым низким пингом"),
            QStringLiteral("быстрая лучший пинг best fastest ping"), QStringLiteral("\uea0b"),
            PaletteAction::bestLocation),
        action(QStringLiteral("Проверить пинг"), QStringLiteral("Все локации"),
            QStringLiteral("пинг задержка обновить ping"), QStringLiteral("\ue9e4"), PaletteAction::checkPing),
        action(QStringLiteral("Настройки"), std::nullopt, QStringLiteral("параметры settings preferences"),
            QStringLiteral("\ue8b8"), PaletteAction::openSettings),
        action(QStringLiteral("Подписка"), QStringLiteral("Срок, оплата и устройства"),
            QStringLiteral("оплата продлить тариф устройства subscription"), QStringLiteral("\uf20b"),
            PaletteAction::openSubscription),
    };
    for (const Location& location : controller.allLocations()) {
        CommandPaletteItem item;
        item.kind = PaletteKind::location;
        item.title = locationDisplayName(location);
        if (controller.isPinned(location))
            item.subtitle = QStringLiteral("Закреплена");
        item.keywords = locationSearchKey(location) + u' ' + locationProtocolLabel(location);
        item.location = location;
        item.countryCode = locationCountryCode(location, controller.exitCountries());
        // A location with no measurement keeps an empty ping, which is distinct from a stored zero
        // or negative value.
        if (const auto ping = controller.pings().find(location.name()); ping != controller.pings().end())
            item.ping = *ping;
        // Pings and the current mark are both matched by location name, so locations sharing a
        // name would share them.
        item.current = selected && selected->name() == location.name();
        items.append(item);
    }
    for (const SettingsSearchEntry& entry : buildSettingsSearchIndex(settings)) {
        CommandPaletteItem item;
        item.kind = PaletteKind::setting;
        item.title = entry.title;
        item.subtitle = entry.sectionTitle();
        // The visible subtitle of a setting is its section title, so the entry's own subtitle goes
        // into the keywords to remain searchable.
        item.keywords = entry.subtitle + u' ' + entry.keywords;
        item.icon = entry.icon;
        item.settingPosition = entry.position;
        items.append(item);
    }
    return items;
}

QList<CommandPaletteItem> filterPaletteItems(const QList<CommandPaletteItem>& items, const QString& query)
{
    QList<CommandPaletteItem> out;
    // A query of spaces counts as empty. Settings are left out of this listing and appear only
    // once something is typed.
    if (query.trimmed().isEmpty()) {
        int locations = 0;
        for (const auto& item : items)
            if (item.kind == PaletteKind::action)
                out.append(item);
        // The kind is tested first, so the counter rises only on locations: with 40 of them, the
        // first six in catalogue order are kept.
        for (const auto& item : items)
            if (item.kind == PaletteKind::location && locations++ < CommandPaletteState::kEmptyQueryLocations)
                out.append(item);
        return out;
    }
    // Ranking each kind separately keeps its rows together whatever their scores. results()
    // depends on this, since it starts a header wherever the kind changes.
    for (const PaletteKind kind : { PaletteKind::action, PaletteKind::location, PaletteKind::setting }) {
        QList<CommandPaletteItem> ofKind;
        for (const auto& item : items)
            if (item.kind == kind)
                ofKind.append(item);
        out << rankByScore(ofKind, [&](const CommandPaletteItem& item) {
            return scoreSearchMatch(query, item.title, item.subtitle.value_or(QString()) + u' ' + item.keywords);
        });
    }
    return out;
}

CommandPaletteState::CommandPaletteState(QObject* parent)
    : QObject(parent)
{
}

// Passing the hub already held does nothing, so a rebuild needs a different value in between, such
// as null. A null hub, or one without a shell state, leaves the catalogue empty.
void CommandPaletteState::setHub(DesktopSettingsHub* hub)
{
    if (hub == m_hub)
        return;
    m_hub = hub;
    // The catalogue is built once per opening and stays while it is open.
    m_items.clear();
    if (m_hub && m_hub->shellState())
        m_items = buildCommandPaletteItems(m_hub->controller());
    // Query, results and selection are all reset before the first signal, so a handler never reads
    // a new list with an old row number.
    m_query.clear();
    m_results = filterPaletteItems(m_items, m_query);
    m_selected = 0;
    Q_EMIT hubChanged();
    Q_EMIT resultsChanged();
    Q_EMIT selectedChanged();
}

QVariantList CommandPaletteState::results() const
{
    QVariantList out;
    for (int i = 0; i < m_results.size(); ++i) {
        const CommandPaletteItem& item = m_results[i];
        // Only the first row of each run of equal kinds carries a group title.
        const bool header = i == 0 || m_results[i - 1].kind != item.kind;
        // The number and the text treat ping differently: 25 gives 25 and a text, 0 gives 0 with a
        // text, while -1 or no value gives 0 and an empty text.
        out << QVariantMap { { QStringLiteral("kind"), int(item.kind) },
            { QStringLiteral("groupTitle"), header ? paletteKindTitle(item.kind) : QString() },
            { QStringLiteral("firstGroup"), i == 0 }, { QStringLiteral("title"), item.title },
            { QStringLiteral("subtitle"), item.subtitle.value_or(QString()) }, { QStringLiteral("icon"), item.icon },
            { QStringLiteral("isLocation"), item.location.has_value() },
            { QStringLiteral("countryCode"), item.countryCode.value_or(QString()) },
            { QStringLiteral("ping"), item.ping && *item.ping > 0 ? *item.ping : 0 },
            { QStringLiteral("pingText"), item.ping && *item.ping >= 0 ? formatLatencyMs(*item.ping) : QString() },
            { QStringLiteral("current"), item.current } };
    }
    return out;
}

// The highlight returns to the top row because the old index may point at another item or past the
// end of the new results.
void CommandPaletteState::onQueryChanged(const QString& text)
{
    m_query = text;
    m_results = filterPaletteItems(m_items, text);
    m_selected = 0;
    Q_EMIT resultsChanged();
    Q_EMIT selectedChanged();
}

// Returns true for a key handled here, and false to leave it to the search field.
bool CommandPaletteState::onKey(int key, int modifiers, bool autoRepeat)
{
    Q_UNUSED(autoRepeat) // repeats move as presses do
    switch (key) {
    case Qt::Key_Down:
        moveSelection(1);
        return true;
    case Qt::Key_Up:
        moveSelection(-1);
        return true;
    case Qt::Key_Tab:
        moveSelection((modifiers & Qt::ShiftModifier) ? -1 : 1);
        return true;
    case Qt::Key_Backtab:
        moveSelection(-1);
        return true;
    case Qt::Key_Escape:
        // Escape works in two stages: the first press empties the query, the next one closes. The
        // query is reset here directly as well as signalled, so the results do not wait for the
        // field to report back.
        if (!m_query.isEmpty()) {
            Q_EMIT clearQueryRequested();
            onQueryChanged(QString());
        } else {
            Q_EMIT closeRequested();
        }
        return true;
    default:
        return false;
    }
}

void CommandPaletteState::moveSelection(int step)
{
    if (m_results.isEmpty())
        return;
    const int count = int(m_results.size());
    // Set before the signal because movedForward shares selectedChanged as its notification.
    m_movedForward = step > 0;
    // Wraps at both ends. The added count is needed because % keeps the sign in C++: with 3 rows,
    // stepping back from 0 gives -1, then 2.
    m_selected = ((m_selected + step) % count + count) % count;
    Q_EMIT selectedChanged();
}

// Unlike the keys, the pointer leaves movedForward as it was, and staying on the same row emits
// nothing.
void CommandPaletteState::hoverRow(int index)
{
    if (index < 0 || index >= m_results.size() || index == m_selected)
        return;
    m_selected = index;
    Q_EMIT selectedChanged();
}

void CommandPaletteState::submitItem(int index)
{
    if (index < 0 || index >= m_results.size())
        return;
    Q_EMIT chosen(index);
}

// The index is looked up in the results held now, so they must be the same as when chosen was
// emitted. Clearing the hub in between empties them and the call returns without running anything.
void CommandPaletteState::runChosen(int index, const QRectF& panel)
{
    if (index < 0 || index >= m_results.size())
        return;
    // A rectangle without positive width and height becomes nullopt, so the hub can tell an
    // unknown panel from a real one.
    const std::optional<QRectF> rect = panel.isValid() ? std::optional<QRectF>(panel) : std::nullopt;
    if (m_hub)
        fireAndForget(m_hub->runPaletteItem(m_results[index], rect), kTag, QStringLiteral("run an item"));
}

} // namespace vorn
