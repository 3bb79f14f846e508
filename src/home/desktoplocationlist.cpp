/*
 * Turns the controller's locations into rows for a QML list and supplies the sort menu and the row
 * colours beside it. A controller change, a new query or a new controller runs refresh, which
 * filters, sorts and builds a complete new row list; applyRows then reduces this to inserts,
 * removals, moves and changes against the rows held. The sort menu has no direct link to the list:
 * it writes the order to the settings and notifies the controller, and refresh reads the order
 * from there. The free functions hold the rules for labels, colours, latencies and entrance delays
 * and work without a model.
 */
#include "home/desktoplocationlist.h"

#include "base/detached.h"
#include "core/locationsort.h"
#include "look/locationdisplay.h"
#include "look/hct.h"
#include "look/palettepreset.h"
#include "platform/clock.h"
#include "store/settingsstore.h"

#include <QSet>

#include <array>
#include <utility>

namespace vorn {

namespace {

struct SortEntry {
    DesktopSort sort;
    const char* name;
    const char16_t* label;
    const char16_t* icon; // rounded symbols
};

// The order here is the menu's order, and the first entry is the fallback of entryOf. The name
// strings are what the settings store, so renaming one makes a stored choice read as none.
constexpr std::array kSorts {
    SortEntry { DesktopSort::none, "none", u"По умолчанию", u"\ue8fe" },
    SortEntry { DesktopSort::ping, "ping", u"По пингу", u"\uebca" },
    SortEntry { DesktopSort::speed, "speed", u"По скорости", u"\ue9e4" },
    SortEntry { DesktopSort::name, "name", u"По названию", u"\ue053" },
};

const SortEntry& entryOf(DesktopSort sort)
{
    for (const SortEntry& entry : kSorts)
        if (entry.sort == sort)
            return entry;
    return kSorts.front();
}

// Both limits are inclusive: 149 ms is good, 150 to 349 fair, 350 and more bad.
constexpr int kFairFrom = 150;
constexpr int kBadFrom = 350;
constexpr QRgb kGoodDot = 0xFF3FBF7F;
constexpr QRgb kFairDot = 0xFFE0A33A;
constexpr double kDarkLift = 0.45;

// Moves each colour channel linearly from one colour to the other and keeps the first one's alpha.
// With 0.45 toward white, a channel at 0.2 becomes 0.2 + 0.8 * 0.45 = 0.56.
QColor mixed(QColor from, QColor to, double amount)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * amount),
        float(from.greenF() + (to.greenF() - from.greenF()) * amount),
        float(from.blueF() + (to.blueF() - from.blueF()) * amount), from.alphaF());
}

// An empty value has to be caught before toInt, which would turn it into 0, and a location never
// measured would show as a very fast one.
std::optional<int> pingOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toInt();
}

} // namespace

QString desktopSortName(DesktopSort sort) { return QString::fromLatin1(entryOf(sort).name); }

DesktopSort desktopSortFromName(const QString& name)
{
    for (const SortEntry& entry : kSorts)
        if (name == QLatin1String(entry.name))
            return entry.sort;
    return DesktopSort::none;
}

QString desktopSortText(DesktopSort sort) { return QStringLiteral("DesktopSort.") + desktopSortName(sort); }

QString desktopSortLabel(DesktopSort sort) { return QString::fromUtf16(entryOf(sort).label); }

DesktopSort storedDesktopSort(const SettingsStore& settings) { return desktopSortFromName(settings.locationSort()); }

QList<DesktopSort> desktopSortOptions(DesktopSort current, bool hasSpeed)
{
    QList<DesktopSort> options;
    // The test on the current order keeps the chosen entry in the menu even when no speed is known
    // any more.
    for (const SortEntry& entry : kSorts)
        if (entry.sort != DesktopSort::speed || hasSpeed || current == DesktopSort::speed)
            options << entry.sort;
    return options;
}

QString desktopSortTooltip(DesktopSort current)
{
    if (current == DesktopSort::none)
        return QStringLiteral("Сортировка");
    return QStringLiteral("Сортировка: ") + desktopSortLabel(current).toLower();
}

QCoro::Task<> selectDesktopSort(AppController& controller, QString name)
{
    // Stored before the notification, because listeners read the order back from the settings. The
    // name is not checked here; one that matches no entry reads back as none.
    controller.settings().setLocationSort(name);
    controller.notify();
    co_return;
}

QRgb desktopProtocolColor(const QString& label)
{
    // Lower-cased so that the label's spelling does not matter. Labels not listed, among them the
    // "auto" chip of locations with balancers, end at the last colour.
    const QString key = label.toLower();
    if (key == u"vless")
        return 0xFF4A90D9;
    if (key == u"vmess")
        return 0xFF7B68EE;
    if (key == u"trojan")
        return 0xFFE53935;
    if (key == u"ss" || key == u"shadowsocks")
        return 0xFF43A047;
    if (key == u"hysteria")
        return 0xFF00897B;
    if (key == u"hysteria2")
        return 0xFF00695C;
    if (key == u"tuic")
        return 0xFF00838F;
    if (key == u"socks5" || key == u"socks")
        return 0xFF546E7A;
    return 0xFFF9A825;
}

// Selection wins over greyscale, and greyscale over the protocol's own colour, so the label
// matters only when neither applies.
QColor desktopChipColor(const QString& label, bool selected, bool greyscale, bool dark, QColor primary,
    QColor onSurfaceVariant, QColor onPrimaryContainer)
{
    if (selected)
        return onPrimaryContainer;
    if (greyscale)
        return onSurfaceVariant;
    QColor colour = QColor::fromRgba(harmonizeColor(desktopProtocolColor(label), primary.rgba()));
    if (dark)
        colour = mixed(colour, Qt::white, kDarkLift);
    return colour;
}

std::optional<int> desktopShownPing(bool hasPing, std::optional<int> ping)
{
    if (!hasPing)
        return std::nullopt;
    // An entry without a value means a measurement that got no answer. It becomes -1 to stay apart
    // from the empty result above, which means no entry at all.
    return ping.value_or(-1);
}

QString desktopPingText(std::optional<int> ping)
{
    if (!ping)
        return QStringLiteral("—");
    if (*ping < 0)
        return QStringLiteral("нет ответа");
    return formatLatencyMs(*ping);
}

std::optional<QColor> desktopPingDotColor(
    std::optional<int> ping, bool greyscale, QColor error, QColor onSurface, QColor onSurfaceVariant)
{
    if (!ping)
        return std::nullopt;
    // The negative test must come first: -1 is below both limits and would otherwise get the good
    // dot. The error colour is used in a greyscale palette too.
    if (*ping < 0 || *ping >= kBadFrom)
        return error;
    if (*ping >= kFairFrom)
        return greyscale ? onSurfaceVariant : QColor::fromRgba(kFairDot);
    return greyscale ? onSurface : QColor::fromRgba(kGoodDot);
}

QString desktopListEmptyText(bool hasLocations, bool loading)
{
    // This text is needed only when no row is left, so existing locations mean that the query
    // filtered them all out. That is tested before loading, so a refresh does not hide the reason.
    if (hasLocations)
        return QStringLiteral("Ничего не нашлось");
    if (loading)
        return QStringLiteral("Загружаем локации…");
    return QStringLiteral("Локаций пока нет");
}

std::optional<std::chrono::milliseconds> desktopRowEntrance(int index, std::chrono::milliseconds sinceCreated)
{
    // Row 3 of a young list waits 90 ms and row 14, the last one to glide, 420 ms. Row 15, or a
    // list already 900 ms old, gets no entrance.
    if (sinceCreated >= kListEntranceWindow || index < 0 || index >= kListEntranceRows)
        return std::nullopt;
    return kListEntranceStep * index;
}

DesktopLocationListModel::DesktopLocationListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void DesktopLocationListModel::setController(AppController* controller)
{
    if (m_controller == controller)
        return;
    // Without this, the former controller would go on triggering refresh.
    QObject::disconnect(m_listener);
    m_controller = controller;
    if (m_controller) {
        // The entrance window counts from here, not from the model's construction, so rows glide
        // in after the controller arrives. Setting the same controller again returns above and
        // does not restart it.
        m_createdMs = m_controller->clock()->nowMs();
        m_listener = connect(m_controller, &AppController::changed, this, &DesktopLocationListModel::refresh);
    }
    Q_EMIT controllerChanged();
    // Also runs for a null controller, where it leaves no rows and clears the flags.
    refresh();
}

void DesktopLocationListModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    refresh();
}

QString DesktopLocationListModel::emptyText() const { return desktopListEmptyText(m_hasLocations, m_loading); }

int DesktopLocationListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children, so a valid parent has none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DesktopLocationListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const DesktopListRow& row = m_rows.at(index.row());
    switch (role) {
    case NameRole:
        return row.name;
    case DisplayNameRole:
        return row.displayName;
    case CountryCodeRole:
        return row.countryCode;
    case ChipRole:
        return row.chip;
    case SelectedRole:
        return row.selected;
    case PinnedRole:
        return row.pinned;
    case MeasuringRole:
        return row.measuring;
    case PingRole:
        // A missing latency goes out as an invalid QVariant, which pingOf turns back into "never
        // measured".
        return row.ping ? QVariant(*row.ping) : QVariant();
    default:
        return {};
    }
}

QHash<int, QByteArray> DesktopLocationListModel::roleNames() const
{
    // QML delegates bind to these names, so a change here has to be made there too.
    return {
        { NameRole, "name" },
        { DisplayNameRole, "displayName" },
        { CountryCodeRole, "countryCode" },
        { ChipRole, "chip" },
        { SelectedRole, "selected" },
        { PinnedRole, "pinned" },
        { MeasuringRole, "measuring" },
        { PingRole, "ping" },
    };
}

int DesktopLocationListModel::entranceDelay(int index) const
{
    if (!m_controller)
        return -1;
    // The age is taken at each call, so a row built later by scrolling or filtering gets -1 once
    // the window has passed.
    const auto since = std::chrono::milliseconds(m_controller->clock()->nowMs() - m_createdMs);
    const auto delay = desktopRowEntrance(index, since);
    return delay ? int(delay->count()) : -1;
}

// Returns the cached texts of a location and rebuilds them when its document, alias, proxy link or
// chain differs from the cached copy. The reference points into the hash, so use it before the
// next call, which may insert and move entries.
const DesktopLocationListModel::Derived& DesktopLocationListModel::derived(const Location& location)
{
    auto it = m_derived.find(location.name());
    const bool fresh = it != m_derived.end() && it->location.sameDocument(location)
        && it->location.alias() == location.alias() && it->location.proxyLink() == location.proxyLink()
        && it->location.chain() == location.chain();
    if (fresh) {
        // A proxy's exit country may be learnt later.
        if (location.isUserProxy())
            it->countryCode = locationCountryCode(location, m_controller->exitCountries()).value_or(QString());
        return *it;
    }
    Derived entry { location, locationRowTitle(location),
        locationCountryCode(location, m_controller->exitCountries()).value_or(QString()),
        location.hasBalancers() ? QStringLiteral("auto") : locationProtocolLabel(location),
        locationSearchKey(location) };
    // Inserting under an existing name replaces the outdated entry.
    return *m_derived.insert(location.name(), std::move(entry));
}

void DesktopLocationListModel::refresh()
{
    QList<DesktopListRow> next;
    bool hasLocations = false;
    bool loading = false;
    bool greyscale = false;
    if (m_controller) {
        const AppController& controller = *m_controller;
        const QList<Location> all = controller.allLocations();
        hasLocations = !all.isEmpty();
        loading = controller.refreshing();
        greyscale = isGreyscalePalette(controller.settings());

        // The query is trimmed and lower-cased before it is looked up in the search key. An empty
        // one is contained in every key, so all locations stay.
        const QString needle = m_query.trimmed().toLower();
        QList<Location> matched;
        matched.reserve(all.size());
        // Calling derived for every location, not only for matches, also fills the cache that the
        // row loop below reads without a check.
        for (const Location& location : all)
            if (derived(location).searchKey.contains(needle))
                matched << location;
        // Forget the texts of locations that are gone.
        if (m_derived.size() > all.size()) {
            QSet<QString> names;
            for (const Location& location : all)
                names.insert(location.name());
            for (auto it = m_derived.begin(); it != m_derived.end();)
                it = names.contains(it.key()) ? std::next(it) : m_derived.erase(it);
        }

        const QList<Location> ordered
            = sortDesktopLocations(controller, matched, storedDesktopSort(controller.settings()));
        const std::optional<Location> selected = controller.selectedLocation();
        const QString selectedName = selected ? selected->name() : QString();
        const QStringList pinned = controller.settings().pinned();
        const QSet<QString> pinnedSet(pinned.begin(), pinned.end());
        const auto& pings = controller.pings();
        const auto& pinging = controller.pinging();
        next.reserve(ordered.size());
        for (const Location& location : ordered) {
            // The entry must exist: the filter loop made it in this same run, and the cleanup
            // keeps names that are still listed.
            const Derived& texts = *m_derived.constFind(location.name());
            const auto pingEntry = pings.constFind(location.name());
            const bool hasPing = pingEntry != pings.constEnd();
            next << DesktopListRow { location.name(), texts.displayName, texts.countryCode, texts.chip,
                selected && location.name() == selectedName, pinnedSet.contains(location.name()),
                pinging.contains(location.name()), desktopShownPing(hasPing, hasPing ? *pingEntry : std::nullopt) };
        }
    }
    const bool emptyChanged = hasLocations != m_hasLocations || loading != m_loading;
    // Stored before any signal goes out, because emptyText is computed from these two flags when a
    // handler reads it.
    m_hasLocations = hasLocations;
    m_loading = loading;
    if (greyscale != m_greyscale) {
        m_greyscale = greyscale;
        Q_EMIT greyscaleChanged();
    }
    const int before = int(m_rows.size());
    applyRows(std::move(next));
    // emptyText shares its signal with count. When the row count changed, applyRows has already
    // emitted it, so it is emitted here only for a change of text alone.
    if (emptyChanged && before == m_rows.size())
        Q_EMIT countChanged();
}

// Rows are matched by name, so names must be unique within the list. When the names and their
// order are unchanged, only differing rows are reported. Otherwise rows that are gone are removed
// first, then one pass from the top moves or inserts rows until position i holds next[i].
void DesktopLocationListModel::applyRows(QList<DesktopListRow> next)
{
    // The usual notification (a latency, a selection) keeps every row in place.
    if (next.size() == m_rows.size()
        && std::equal(next.begin(), next.end(), m_rows.begin(),
            [](const DesktopListRow& a, const DesktopListRow& b) { return a.name == b.name; })) {
        for (int i = 0; i < next.size(); ++i) {
            if (!(m_rows.at(i) == next.at(i))) {
                m_rows[i] = next.at(i);
                Q_EMIT dataChanged(index(i), index(i));
            }
        }
        return;
    }
    const int before = int(m_rows.size());
    QSet<QString> wanted;
    wanted.reserve(next.size());
    for (const DesktopListRow& row : next)
        wanted.insert(row.name);

    // Rows that go, in runs from the end.
    for (int i = int(m_rows.size()) - 1; i >= 0;) {
        if (wanted.contains(m_rows.at(i).name)) {
            --i;
            continue;
        }
        const int last = i;
        while (i >= 0 && !wanted.contains(m_rows.at(i).name))
            --i;
        beginRemoveRows({}, i + 1, last);
        m_rows.remove(i + 1, last - i);
        endRemoveRows();
    }

    // After the removals, each row still held also occurs in the new list, so a name outside this
    // set is new.
    QSet<QString> present;
    present.reserve(m_rows.size());
    for (const DesktopListRow& row : m_rows)
        present.insert(row.name);

    // Rows before i are already final. That is why a row found to be present but not at i must lie
    // further down.
    for (int i = 0; i < next.size(); ++i) {
        const DesktopListRow& row = next.at(i);
        if (i < m_rows.size() && m_rows.at(i).name == row.name) {
            if (!(m_rows.at(i) == row)) {
                m_rows[i] = row;
                Q_EMIT dataChanged(index(i), index(i));
            }
            continue;
        }
        if (present.contains(row.name)) {
            int from = i + 1;
            while (m_rows.at(from).name != row.name)
                ++from;
            // Turning A B C into C A B moves row 2 to 0, after which A and B already match, so one
            // move is enough. The target is always above the source, where the model's destination
            // and the list's index are the same number.
            beginMoveRows({}, from, from, {}, i);
            m_rows.move(from, i);
            endMoveRows();
            // A moved row may have new contents as well, and the move alone does not tell views
            // about that.
            if (!(m_rows.at(i) == row)) {
                m_rows[i] = row;
                Q_EMIT dataChanged(index(i), index(i));
            }
            continue;
        }
        // A run of new rows goes in at once.
        int end = i;
        while (end < next.size() && !present.contains(next.at(end).name))
            ++end;
        // From A D to A B C D, i is 1 and end becomes 3, so rows 1 and 2 are announced together.
        // The index is then set to 2 and the loop goes on with D at 3.
        beginInsertRows({}, i, end - 1);
        for (int j = i; j < end; ++j)
            m_rows.insert(j, next.at(j));
        endInsertRows();
        i = end - 1;
    }
    // Compares only the totals: one row removed and another inserted leaves the count as it was,
    // and nothing is emitted.
    if (before != m_rows.size())
        Q_EMIT countChanged();
}

DesktopSortMenuModel::DesktopSortMenuModel(QObject* parent)
    : QObject(parent)
{
}

void DesktopSortMenuModel::setController(AppController* controller)
{
    if (m_controller == controller)
        return;
    QObject::disconnect(m_listener);
    m_controller = controller;
    // The one signal notifies for all properties of the menu, so any controller change makes QML
    // read the order, tooltip and options again.
    if (m_controller)
        m_listener = connect(m_controller, &AppController::changed, this, &DesktopSortMenuModel::changed);
    Q_EMIT changed();
}

QString DesktopSortMenuModel::current() const
{
    return desktopSortName(m_controller ? storedDesktopSort(m_controller->settings()) : DesktopSort::none);
}

QString DesktopSortMenuModel::tooltip() const { return desktopSortTooltip(desktopSortFromName(current())); }

QVariantList DesktopSortMenuModel::options() const
{
    bool hasSpeed = false;
    // An entry can exist without a value, so a location merely listed here does not count as a
    // known speed.
    if (m_controller)
        for (const auto& speed : m_controller->speeds())
            hasSpeed = hasSpeed || speed.has_value();
    QVariantList list;
    for (DesktopSort sort : desktopSortOptions(desktopSortFromName(current()), hasSpeed))
        list << QVariantMap { { QStringLiteral("value"), desktopSortName(sort) },
            { QStringLiteral("label"), desktopSortLabel(sort) },
            { QStringLiteral("icon"), QString::fromUtf16(entryOf(sort).icon) } };
    return list;
}

void DesktopSortMenuModel::choose(const QString& name)
{
    // Nothing is emitted here; the menu follows when the controller reports the change that
    // selectDesktopSort announces.
    if (m_controller)
        fireAndForget(selectDesktopSort(*m_controller, name), QStringLiteral("Locations"), QStringLiteral("sort"));
}

QString DesktopListLook::pingText(const QVariant& ping) { return desktopPingText(pingOf(ping)); }

QColor DesktopListLook::pingDotColor(const QVariant& ping, bool greyscale, const QColor& error,
    const QColor& onSurface, const QColor& onSurfaceVariant)
{
    // QML receives a plain colour, so "no dot" is expressed as transparent.
    return desktopPingDotColor(pingOf(ping), greyscale, error, onSurface, onSurfaceVariant)
        .value_or(QColor(Qt::transparent));
}

} // namespace vorn
