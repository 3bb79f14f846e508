/*
 * Turns the controller's locations into the sections of a picker and keeps one list model per
 * section for QML. The free functions work on plain values: one filters, sorts and groups the
 * locations, the others work out corners, badges, focus steps and scroll offsets.
 * LocationPickerState adds its own query, tab and sort to the controller's data; a change of any
 * of these runs rebuild, which computes the layout, updates the models and only then signals. The
 * models take new rows as single removals, moves and inserts, so a view can keep the items that
 * stay.
 */
#include "home/locationpicker.h"

#include "base/detached.h"
#include "base/locations.h"
#include "home/homestatus.h"
#include "home/phonehome.h"
#include "look/sheetpresenter.h"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// These texts are also the tab values: setTabText accepts only these two, and the layout compares
// against them. Changing one means changing what QML passes as well.
const QString kMainTab = QStringLiteral("Основные");
const QString kWhitelistTab = QStringLiteral("Белые списки");
constexpr double kOuterCorner = 24;
constexpr double kJointCorner = 6;

// Locations are compared by name, here and throughout the picker.
QList<Location> without(const QList<Location>& list, const std::optional<Location>& hero)
{
    if (!hero)
        return list;
    QList<Location> out;
    for (const Location& location : list)
        if (location.name() != hero->name())
            out << location;
    return out;
}

// Moves each channel the given share of the way to white: 0.6 with a share of 0.25 becomes 0.7.
// The result is opaque whatever the alpha of the input.
QColor lifted(QColor colour, double share)
{
    return QColor::fromRgbF(colour.redF() + (1 - colour.redF()) * float(share),
        colour.greenF() + (1 - colour.greenF()) * float(share), colour.blueF() + (1 - colour.blueF()) * float(share));
}

// An undefined or null value from QML means not measured; a 0 stays a real value.
std::optional<int> intOf(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? std::optional(value.toInt()) : std::nullopt;
}

std::optional<double> doubleOf(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? std::optional(value.toDouble()) : std::nullopt;
}

} // namespace

PickerLayout buildPickerLayout(const PickerInputs& in)
{
    PickerLayout out;
    // Only the query is trimmed and lower-cased here, so the search key has to be lower-case
    // already. A query of spaces alone counts as empty and matches everything.
    const QString folded = in.query.trimmed().toLower();
    const auto matches = [&folded](const Location& l) { return folded.isEmpty() || locationSearchKey(l).contains(folded); };

    // Taken from the lists before the query is applied, so the tabs do not come and go while the
    // user types.
    bool hasWhiteList = false;
    bool hasOther = !in.proxies.isEmpty() || !in.chains.isEmpty();
    for (const Location& l : in.subscription)
        (isWhitelistLocation(l) ? hasWhiteList : hasOther) = true;
    out.tabs = hasWhiteList && hasOther;
    // A tab chosen earlier is ignored while the tabs are hidden; otherwise it would go on
    // filtering with no visible way to leave it.
    const std::optional<QString> tab = out.tabs ? in.tab : std::nullopt;

    QList<Location> candidates;
    for (const Location& l : in.subscription) {
        if (!matches(l))
            continue;
        // Drops a location whose side differs from the tab's: on the main tab the left part is
        // false, so a whitelist location, being true, is skipped.
        if (tab && (*tab == kWhitelistTab) != isWhitelistLocation(l))
            continue;
        candidates << l;
    }
    // Only the subscription's locations are sorted; proxies and chains keep the controller's
    // order.
    candidates = sortLocations(candidates, in.sort, in.pings);
    QList<Location> proxies;
    QList<Location> chains;
    // Also true with no tab chosen, since an empty optional differs from any text.
    if (tab != kWhitelistTab) {
        for (const Location& l : in.proxies)
            if (matches(l))
                proxies << l;
        for (const Location& l : in.chains)
            if (matches(l))
                chains << l;
    }

    // The selected location gets a section of its own only in the plain view. During a search or
    // on a tab it stays among the others, where the filter can find or drop it.
    const std::optional<Location> hero = folded.isEmpty() && !tab ? in.selected : std::nullopt;
    QList<Location> pinned;
    QList<Location> main;
    QList<Location> white;
    for (const Location& l : without(candidates, hero)) {
        // Pinned is tested first, so a pinned whitelist location is listed under the pinned ones
        // and not twice. Only subscription locations pass through here; proxies and chains keep
        // their own sections.
        if (in.pinned.contains(l.name()))
            pinned << l;
        else if (isWhitelistLocation(l))
            white << l;
        else
            main << l;
    }
    // Keeps the part before the first bar: "Name | plan" gives "Name", and a title without a bar
    // stays whole.
    QString title = in.subscriptionTitle.section(u'|', 0, 0).trimmed();

    if (hero)
        out.sections << PickerSection { QStringLiteral("hero"), QString(), { *hero } };
    if (!pinned.isEmpty())
        out.sections << PickerSection { QStringLiteral("pinned"), QStringLiteral("Закреплённые"), pinned };
    if (!main.isEmpty()) {
        QString mainTitle;
        // The heading is left out only when there is nothing to tell the section apart from: no
        // pinned, selected or whitelist section and no subscription address. Otherwise it is the
        // tab's text if the subscription has whitelist locations, else the subscription's title,
        // else a general word.
        if (!(pinned.isEmpty() && !hero && white.isEmpty() && !in.hasSubscriptionUrl))
            mainTitle = hasWhiteList ? kMainTab : (title.isEmpty() ? QStringLiteral("Подписка") : title);
        out.sections << PickerSection { QStringLiteral("main"), mainTitle, main, in.hasSubscriptionUrl };
    }
    // Takes over the refresh button when there is no main section to carry it, so two sections
    // never show it at once.
    if (!white.isEmpty())
        out.sections << PickerSection { QStringLiteral("whitelist"), kWhitelistTab, white,
            in.hasSubscriptionUrl && main.isEmpty() };
    // The add-proxy footer keeps the proxies section in place even with no proxy in it, except
    // during a search or on the whitelist tab.
    const bool footer = tab != kWhitelistTab && folded.isEmpty();
    const QList<Location> shownProxies = without(proxies, hero);
    if (!shownProxies.isEmpty() || footer)
        out.sections << PickerSection { QStringLiteral("proxies"), QStringLiteral("Ручные серверы"), shownProxies,
            false, footer };
    const QList<Location> shownChains = without(chains, hero);
    if (!shownChains.isEmpty())
        out.sections << PickerSection { QStringLiteral("chains"), QStringLiteral("Цепочки"), shownChains };

    // Built from the lists before the selected and pinned locations were split off, so those are
    // measured too, but only as far as they match the query and the tab.
    out.pingTargets = candidates + proxies + chains;
    return out;
}

// Rounds only the cells at the grid's outer corners. With 5 cells in 2 columns there are 3 rows
// and the last holds one cell: index 4 gets both bottom corners, and index 3, above the gap, gets
// its bottom right corner as well. Without `rounded` the bottom corners keep their defaults.
CellCorners gridCellCorners(int index, int count, int columns, bool rounded)
{
    CellCorners c;
    // Fewer than one column counts as one, which also avoids a division by zero.
    const int n = std::max(columns, 1);
    const int rows = (count + n - 1) / n;
    const int row = index / n;
    const int column = index % n;
    const int lastRowCount = count - n * (rows - 1);
    const bool lastInRow = column == n - 1 || index == count - 1;
    if (row == 0 && column == 0)
        c.topLeft = kOuterCorner;
    if (row == 0 && lastInRow)
        c.topRight = kOuterCorner;
    if (rounded) {
        if (row == rows - 1 && column == 0)
            c.bottomLeft = kOuterCorner;
        if (row == rows - 1 && index == count - 1)
            c.bottomRight = kOuterCorner;
        // The row above a short last row ends the grid on the right.
        if (lastRowCount < n && row == rows - 2 && column == n - 1)
            c.bottomRight = kOuterCorner;
    }
    return c;
}

std::optional<int> pingBadgeLevel(std::optional<int> ms, std::optional<double> mbps)
{
    // A speed takes precedence over the latency and is mapped onto the latency scale, so tone and
    // icon need one set of limits: 20 or more gives 1, 12 gives 200 and 3 gives 500.
    if (mbps)
        return *mbps >= 20 ? 1 : *mbps >= 5 ? 200 : 500;
    return ms;
}

QColor pingBadgeTone(std::optional<int> level, const QColor& error, bool dark)
{
    // A missing level has to be tested first, because the comparisons read it. It shares the error
    // colour with levels from 350 up; 149 is still green and 150 is amber.
    QColor tone = !level || *level >= 350 ? error : *level >= 150 ? QColor(0xE0, 0xA3, 0x3A) : QColor(0x3F, 0xBF, 0x7F);
    return dark ? lifted(tone, 0.25) : tone;
}

// Uses the limits of pingBadgeTone, and both must change together. Unlike the tone, a missing
// level has a glyph of its own.
QString pingBadgeIcon(std::optional<int> level)
{
    if (!level)
        return QStringLiteral("\uf0ac");
    if (*level >= 350)
        return QStringLiteral("\uebdf");
    if (*level >= 150)
        return QStringLiteral("\uebe3");
    return QStringLiteral("\ue202");
}

// The first state that applies wins: hidden, measuring, speed, latency, no result. The speed goes
// in as formatted text, so two speeds that are shown alike give the same key.
QString pingBadgeKey(bool shown, bool measuring, std::optional<int> ms, std::optional<double> mbps)
{
    if (!shown)
        return {};
    if (measuring)
        return QStringLiteral("measuring");
    if (mbps)
        return QStringLiteral("speed:") + formatSpeedMbps(*mbps);
    if (ms)
        return QStringLiteral("ms:") + QString::number(*ms);
    return QStringLiteral("none");
}

// The result is a change of index, with 0 for keys that do not move the focus: in 3 columns, down
// is 3 and up is -3. The caller has to keep the new index in range.
int pickerFocusStep(int key, int columns)
{
    const int row = std::max(1, columns);
    switch (key) {
    case Qt::Key_Up:
        return -row;
    case Qt::Key_Down:
        return row;
    case Qt::Key_Left:
        return -1;
    case Qt::Key_Right:
        return 1;
    default:
        return 0;
    }
}

// Scrolls just far enough. With margins 8 and 96, an item at 700 of height 64 in a view of 600 at
// offset 0 needs 860, so the offset becomes 260. The top edge is tested first and wins when both
// are out of view.
double pickerRevealOffset(double itemTop, double itemHeight, double offset, double viewHeight, double contentHeight,
    double topMargin, double bottomMargin)
{
    double next = offset;
    if (itemTop - topMargin < offset)
        next = itemTop - topMargin;
    else if (itemTop + itemHeight + bottomMargin > offset + viewHeight)
        next = itemTop + itemHeight + bottomMargin - viewHeight;
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires; content
    // shorter than the view always ends at 0.
    return std::clamp(next, 0.0, std::max(0.0, contentHeight - viewHeight));
}

int PickerSectionModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PickerSectionModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& r = m_rows.at(index.row());
    switch (role) {
    case NameRole:
        return r.name;
    case DisplayNameRole:
        return r.displayName;
    case CountryRole:
        return r.country;
    case ProtocolRole:
        return r.protocol;
    case SelectedRole:
        return r.selected;
    case MeasuringRole:
        return r.measuring;
    case HasResultRole:
        return r.hasResult;
    case MsRole:
        return r.ms;
    case MbpsRole:
        return r.mbps;
    default:
        return {};
    }
}

QHash<int, QByteArray> PickerSectionModel::roleNames() const
{
    return { { NameRole, "name" }, { DisplayNameRole, "displayName" }, { CountryRole, "country" },
        { ProtocolRole, "protocol" }, { SelectedRole, "selected" }, { MeasuringRole, "measuring" },
        { HasResultRole, "hasResult" }, { MsRole, "ms" }, { MbpsRole, "mbps" } };
}

// Changes the rows step by step into `next`, with names as identity, so names must be unique
// within a section. From A B C to C A D: B is removed, C moves from 1 to 0, A is already in place
// and D is inserted at 2. Each step sits between its begin and end call, as Qt's views need to
// follow it.
void PickerSectionModel::apply(QList<Row> next)
{
    const qsizetype before = m_rows.size();
    // Rows that go.
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        // Going from the end, a removal does not shift the rows still to be checked.
        const QString& name = m_rows.at(i).name;
        if (std::none_of(next.cbegin(), next.cend(), [&name](const Row& r) { return r.name == name; })) {
            beginRemoveRows({}, int(i), int(i));
            m_rows.removeAt(i);
            endRemoveRows();
        }
    }
    // Rows in their new places: moved, changed or new.
    for (qsizetype i = 0; i < next.size(); ++i) {
        const Row& row = next.at(i);
        // Rows before i are already final, so the search starts at i; reaching the end means the
        // name is new.
        qsizetype at = i;
        while (at < m_rows.size() && m_rows.at(at).name != row.name)
            ++at;
        if (at == m_rows.size()) {
            beginInsertRows({}, int(i), int(i));
            m_rows.insert(i, row);
            endInsertRows();
            continue;
        }
        if (at != i) {
            // Rows only ever move towards the front here, so the target is plain i; a move towards
            // the back would need the target counted one further.
            beginMoveRows({}, int(at), int(at), {}, int(i));
            m_rows.move(at, i);
            endMoveRows();
        }
        // A row that stayed or moved may still carry new values, such as a finished ping.
        if (!(m_rows.at(i) == row)) {
            m_rows[i] = row;
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
        }
    }
    if (before != m_rows.size())
        Q_EMIT countChanged();
}

LocationPickerState::LocationPickerState(QObject* parent)
    : QObject(parent)
{
}

LocationPickerState::~LocationPickerState() = default;

void LocationPickerState::setController(AppController* controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    m_listeners.follow(m_controller, this, &LocationPickerState::rebuild, ControllerListeners::Sources::controllerOnly);
    Q_EMIT controllerChanged();
    rebuild();
}

void LocationPickerState::setQuery(const QString& query)
{
    if (m_query == query)
        return;
    m_query = query;
    rebuild();
}

void LocationPickerState::setTabText(const QString& tab)
{
    // Any other text, the empty one included, clears the tab and shows everything.
    const std::optional<QString> next = tab == kMainTab || tab == kWhitelistTab ? std::optional(tab) : std::nullopt;
    if (m_tab == next)
        return;
    m_tab = next;
    rebuild();
}

LocationSort LocationPickerState::sort() const
{
    // Read once, when first needed.
    if (!m_sort && m_controller)
        m_sort = locationSortFromName(m_controller->settings().locationSort());
    // Without a controller nothing is cached, so the stored setting is still read once there is
    // one.
    return m_sort.value_or(LocationSort::none);
}

void LocationPickerState::chooseSort(const QString& name)
{
    const LocationSort chosen = locationSortFromName(name);
    m_sort = chosen;
    if (m_controller)
        m_controller->settings().setLocationSort(locationSortName(chosen));
    rebuild();
}

void LocationPickerState::openSortSheet(QQuickItem* context)
{
    fireAndForget(presentSortSheet(context), QStringLiteral("App"), QStringLiteral("sort sheet"));
}

QCoro::Task<> LocationPickerState::presentSortSheet(QPointer<QQuickItem> context)
{
    // The picker can be destroyed while the sheet is open; after the wait no member may be used
    // before this pointer is tested.
    QPointer self(this);
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (!engine)
        co_return;
    // Named values: g++ 12 mishandles braced temporaries in a co_await.
    const QUrl sheet(QStringLiteral("qrc:/qt/qml/Vorn/Home/LocationSortSheet.qml"));
    QVariantMap properties;
    properties.insert(QStringLiteral("current"), sortName());
    const std::optional<QVariant> chosen = co_await SheetPresenter::of(*engine)->present(context, sheet, properties);
    if (self && chosen)
        chooseSort(chosen->toString());
}

PickerSectionModel::Row LocationPickerState::rowOf(const Location& location) const
{
    // The caller has to make sure there is a controller; rebuild does so before it asks for rows.
    const AppController& c = *m_controller;
    PickerSectionModel::Row row;
    row.name = location.name();
    row.displayName = locationRowTitle(location);
    row.country = locationCountryCode(location, c.exitCountries()).value_or(QString());
    row.protocol = locationProtocolLabel(location);
    const std::optional<Location> selected = c.selectedLocation();
    row.selected = selected && selected->name() == location.name();
    row.measuring = c.pinging().contains(location.name());
    // A location can have a result and yet no latency: its name is present with an empty value.
    // That keeps a measurement without an answer apart from none at all.
    row.hasResult = c.pings().contains(location.name());
    if (const std::optional<int> ms = c.pings().value(location.name()))
        row.ms = *ms;
    // Speeds go into the row only in speed mode, because the badge prefers a speed and one left
    // from an earlier run would hide the latency.
    if (speedMode())
        if (const std::optional<double> mbps = c.speeds().value(location.name()))
            row.mbps = *mbps;
    return row;
}

void LocationPickerState::rebuild()
{
    if (!m_controller)
        return;
    const AppController& c = *m_controller;
    PickerInputs in;
    in.subscription = c.locations();
    in.proxies = c.proxyLocations();
    in.chains = c.chainLocations();
    in.selected = c.selectedLocation();
    // Pinned locations are reduced to a set of names, so buildPickerLayout works without the
    // controller.
    for (const QList<Location>* list : { &in.subscription, &in.proxies, &in.chains })
        for (const Location& l : *list)
            if (c.isPinned(l))
                in.pinned.insert(l.name());
    in.query = m_query;
    in.tab = m_tab;
    in.sort = sort();
    in.pings = c.pings();
    in.subscriptionTitle = c.subscriptionInfo().title.value_or(QString());
    in.hasSubscriptionUrl = c.hasSubscriptionUrl();
    m_layout = buildPickerLayout(in);
    QSet<QString> shown;
    for (const PickerSection& section : std::as_const(m_layout.sections)) {
        shown.insert(section.key);
        QList<PickerSectionModel::Row> rows;
        for (const Location& l : section.locations)
            rows << rowOf(l);
        model(section.key)->apply(std::move(rows));
    }
    // Models of sections that have gone are emptied, not deleted: QML was given pointers to them,
    // and the same model serves again when the section returns.
    for (auto it = m_models.begin(); it != m_models.end(); ++it)
        if (!shown.contains(it.key()))
            it.value()->apply({});
    // Comes last, so that QML reading the sections finds the models already filled.
    Q_EMIT changed();
}

PickerSectionModel* LocationPickerState::model(const QString& key)
{
    // A reference into the hash: a new key starts as null, and the assignment below stores the
    // model in place. The picker is its parent and frees it.
    PickerSectionModel*& model = m_models[key];
    if (!model)
        model = new PickerSectionModel(this);
    return model;
}

QVariantList LocationPickerState::sections() const
{
    // Reads the layout of the last rebuild, which has also created a model for each of its
    // sections.
    QVariantList out;
    for (const PickerSection& s : m_layout.sections)
        out << QVariantMap { { QStringLiteral("key"), s.key }, { QStringLiteral("title"), s.title },
            { QStringLiteral("count"), int(s.locations.size()) }, { QStringLiteral("refresh"), s.refreshButton },
            { QStringLiteral("footer"), s.addProxyFooter }, { QStringLiteral("hasProxies"), !s.locations.isEmpty() },
            // The add-proxy card joins the tile above it.
            { QStringLiteral("footerTop"), s.locations.isEmpty() ? kOuterCorner : kJointCorner },
            { QStringLiteral("model"), QVariant::fromValue(m_models.value(s.key)) } };
    return out;
}

bool LocationPickerState::pinging() const
{
    return m_controller && !m_controller->pinging().isEmpty();
}

bool LocationPickerState::pingEnabled() const
{
    return m_controller && !pinging() && !m_controller->allLocations().isEmpty();
}

bool LocationPickerState::loading() const
{
    return m_controller && m_controller->refreshing();
}

int LocationPickerState::maxColumns() const
{
    if (!m_controller || !m_controller->settings().locationColumnsEnabled())
        return 1;
    // Any stored number other than 3 counts as 2.
    return m_controller->settings().locationColumns() == 3 ? 3 : 2;
}

bool LocationPickerState::speedMode() const
{
    return m_controller && m_controller->settings().pingMethod() == u"speed";
}

// True means that a selection was started, not that it succeeded. The current location and an
// unknown name give false and start nothing.
bool LocationPickerState::tap(const QString& name)
{
    if (!m_controller || isCurrentLocation(*m_controller, name))
        return false;
    const std::optional<Location> location = m_controller->findAnyLocation(name);
    if (!location)
        return false;
    fireAndForget(m_controller->selectLocation(*location), QStringLiteral("VPN"), QStringLiteral("picker selection"));
    return true;
}

void LocationPickerState::pingAll()
{
    if (!pingEnabled())
        return;
    // The query or the tab can leave nothing to measure although the controller has locations.
    if (m_layout.pingTargets.isEmpty())
        return;
    fireAndForget(m_controller->pingLocations(m_layout.pingTargets), QStringLiteral("Ping"), QStringLiteral("ping all"));
}

void LocationPickerState::refreshSubscription()
{
    // A press while a refresh is running is ignored.
    if (m_controller && !loading())
        fireAndForget(m_controller->refreshSubscription(false), QStringLiteral("Subscription"),
            QStringLiteral("picker refresh"));
}

QVariantMap LocationPickerState::cellCorners(int index, int count, int columns, bool rounded) const
{
    const CellCorners c = gridCellCorners(index, count, columns, rounded);
    return { { QStringLiteral("topLeft"), c.topLeft }, { QStringLiteral("topRight"), c.topRight },
        { QStringLiteral("bottomRight"), c.bottomRight }, { QStringLiteral("bottomLeft"), c.bottomLeft } };
}

QColor LocationPickerState::badgeTone(const QVariant& ms, const QVariant& mbps, const QColor& error, bool dark) const
{
    return pingBadgeTone(pingBadgeLevel(intOf(ms), doubleOf(mbps)), error, dark);
}

QString LocationPickerState::badgeIcon(const QVariant& ms, const QVariant& mbps) const
{
    // Goes through the same level as badgeTone, so icon and colour agree.
    return pingBadgeIcon(pingBadgeLevel(intOf(ms), doubleOf(mbps)));
}

QString LocationPickerState::badgeKey(bool shown, bool measuring, const QVariant& ms, const QVariant& mbps) const
{
    return pingBadgeKey(shown, measuring, intOf(ms), doubleOf(mbps));
}

double LocationPickerState::revealOffset(
    double itemTop, double itemHeight, double offset, double viewHeight, double contentHeight) const
{
    // 8 px above; below, the floating button (64 px, 16 px over the edge) and a gap.
    return pickerRevealOffset(itemTop, itemHeight, offset, viewHeight, contentHeight, 8, 96);
}

QColor LocationPickerState::chipColor(const QString& label, bool dark) const
{
    // Only the brightness is set; the other colours of the scheme keep their defaults.
    ColorScheme scheme;
    scheme.brightness = dark ? Brightness::dark : Brightness::light;
    return protocolColor(scheme, label);
}

} // namespace vorn
