/*
 * Holds what the services check page shows and turns its actions into checks and stored settings.
 * The selection and the custom sites are read once per controller, changed in memory and written
 * back after each change, while results stay in the store. Chips and cards are not cached: they
 * are built anew from the selection, the store and the controller at each read. The single changed
 * signal, also forwarded from the store and the controller, tells QML to read them again.
 */
#include "measure/screens/servicescheckstate.h"

#include "core/appcontroller.h"
#include "base/detached.h"
#include "base/locations.h"
#include "look/locationdisplay.h"
#include "look/sheetpresenter.h"
#include "look/toast.h"
#include "measure/engine/latencyprobe.h"
#include "store/settingsstore.h"

#include <QQmlEngine>

#include <algorithm>

namespace vorn {

// The checking flag matters only while there is no result, so an earlier verdict stays visible
// during a new check. A working service with a time of 120 reads "открывается · 120 мс", and
// without a time just "открывается".
VerdictLook verdictLook(const std::optional<ServiceResult>& result, bool checking)
{
    if (!result)
        return checking ? VerdictLook { QStringLiteral("checking"), QColor(), QStringLiteral("проверяем…") }
                        : VerdictLook { QStringLiteral("unchecked"), QColor(), QStringLiteral("не проверяли") };
    switch (result->verdict) {
    case ServiceVerdict::works:
        return { QStringLiteral("works"), QColor::fromRgba(0xFF3FBF7F),
            QStringLiteral("открывается") + (result->ms ? QStringLiteral(" · %1 мс").arg(*result->ms) : QString()) };
    case ServiceVerdict::blocked:
        return { QStringLiteral("blocked"), QColor(), result->reason.value_or(QStringLiteral("не пускает из страны сервера")) };
    // Leaves the switch for the return below it, which thus also covers a value that matches none
    // of the cases.
    case ServiceVerdict::unreachable:
        break;
    }
    return { QStringLiteral("unreachable"), QColor::fromRgba(0xFFE0A030), result->reason.value_or(QStringLiteral("не открывается")) };
}

ServicesCheckScreenState::ServicesCheckScreenState(QObject* parent)
    : QObject(parent)
{
    // Sets a store before any controller arrives, so setController can compare it with the
    // process-wide one.
    setStore(ServiceCheckStore::instance());
}

void ServicesCheckScreenState::setStore(ServiceCheckStore* store)
{
    // Without this, a store that is no longer shown would go on refreshing the page.
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (m_store)
        connect(m_store, &ServiceCheckStore::changed, this, &ServicesCheckScreenState::changed);
    Q_EMIT changed();
}

void ServicesCheckScreenState::setController(AppController* controller)
{
    if (m_controller == controller)
        return;
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (m_controller) {
        connect(m_controller, &AppController::changed, this, &ServicesCheckScreenState::changed);
        // Only the process-wide store gets this controller's probes. Another store given through
        // setStore is left as it is.
        if (m_store == ServiceCheckStore::instance())
            m_store->setProbes(&m_controller->probes());
    }
    // load() returns early while the flag is set, so it must be cleared first for the new
    // controller's settings to be read.
    m_loaded = false;
    load();
    Q_EMIT changed();
}

void ServicesCheckScreenState::setLocationName(const QString& name)
{
    if (m_locationName == name)
        return;
    m_locationName = name;
    Q_EMIT changed();
}

void ServicesCheckScreenState::load()
{
    if (m_loaded || !m_controller)
        return;
    m_loaded = true;
    const SettingsStore& settings = m_controller->settings();
    // With no stored choice the whole catalogue is selected. A stored list is taken as it is, so
    // an empty one would mean that nothing is chosen.
    if (const auto stored = settings.checkedServices()) {
        m_selection = *stored;
    } else {
        m_selection.clear();
        for (const ServiceDefinition& service : serviceCatalogue(m_origins))
            m_selection.append(service.id);
    }
    m_sites = settings.checkedSites();
}

// The function given through setToast goes first. Without it the text needs a QML engine, and an
// object that belongs to none drops it silently.
void ServicesCheckScreenState::toast(const QString& text)
{
    if (m_toast)
        m_toast(text);
    else if (QQmlEngine* engine = qmlEngine(this))
        ToastHost::of(*engine)->showToast(text);
}

// An empty name gives no location, which cards() takes as a request to show many. The name is
// looked up at each call, so nothing here goes stale when the controller's list changes.
std::optional<Location> ServicesCheckScreenState::location() const
{
    if (!m_controller || m_locationName.isEmpty())
        return std::nullopt;
    return m_controller->findAnyLocation(m_locationName);
}

QList<ServiceDefinition> ServicesCheckScreenState::customSites() const
{
    QList<ServiceDefinition> sites;
    // m_sites keeps the text as entered and is parsed at each call. Entries that fail to parse are
    // left out of the result only.
    for (const QString& entry : m_sites) {
        if (auto site = parseCustomSite(entry))
            sites.append(*site);
    }
    return sites;
}

QList<ServiceDefinition> ServicesCheckScreenState::selectedServices() const
{
    QList<ServiceDefinition> selected;
    // The order is that of the catalogue followed by the custom sites, not the order of choosing.
    // Selected ids that match no known service are passed over.
    for (const ServiceDefinition& service : serviceCatalogue(m_origins) + customSites()) {
        if (m_selection.contains(service.id))
            selected.append(service);
    }
    return selected;
}

QVariantList ServicesCheckScreenState::chips() const
{
    QVariantList chips;
    const QList<ServiceDefinition> builtIn = serviceCatalogue(m_origins);
    for (const ServiceDefinition& service : builtIn + customSites()) {
        // A colour of 0 becomes an invalid QColor, since fromRgba(0) would give a valid, fully
        // transparent black. A custom site is recognised by the "site:" prefix of its id.
        chips.append(QVariantMap { { QStringLiteral("id"), service.id }, { QStringLiteral("name"), service.name },
            { QStringLiteral("serviceColour"), service.colour ? QColor::fromRgba(service.colour) : QColor() },
            { QStringLiteral("selected"), m_selection.contains(service.id) },
            { QStringLiteral("logo"), serviceLogoPath(service.id) },
            { QStringLiteral("custom"), service.id.startsWith(QStringLiteral("site:")) } });
    }
    return chips;
}

int ServicesCheckScreenState::worksCount(const QString& location) const
{
    int works = 0;
    // Only selected services count, so switching a chip can change the order of the cards.
    for (const ServiceDefinition& service : selectedServices()) {
        const auto result = m_store ? m_store->resultFor(location, service.id) : std::nullopt;
        works += result && result->verdict == ServiceVerdict::works ? 1 : 0;
    }
    return works;
}

QVariantList ServicesCheckScreenState::cards() const
{
    if (!m_controller || !m_store)
        return {};
    QList<Location> shown;
    if (const auto single = location()) {
        shown.append(*single);
    } else {
        for (const Location& l : m_controller->allLocations()) {
            // Locations with neither results nor a check under way get no card, so the list is
            // empty before the first check.
            if (m_store->hasResults(l.name()) || m_store->isChecking(l.name()))
                shown.append(l);
        }
        // The order is left alone during a run, because sorting by incoming results would make
        // cards jump. Afterwards more working services come first, and stable_sort keeps the
        // controller's order for ties: counts of 2, 5 and 2 for A, B and C give B, A, C.
        if (!m_store->isRunning()) {
            std::stable_sort(shown.begin(), shown.end(), [this](const Location& a, const Location& b) {
                return worksCount(a.name()) > worksCount(b.name());
            });
        }
    }
    const QList<ServiceDefinition> services = selectedServices();
    const auto selected = m_controller->selectedLocation();
    QVariantList cards;
    for (const Location& l : shown) {
        const bool checking = m_store->isChecking(l.name());
        int results = 0;
        int works = 0;
        QVariantList rows;
        for (const ServiceDefinition& service : services) {
            const auto result = m_store->resultFor(l.name(), service.id);
            results += result ? 1 : 0;
            works += result && result->verdict == ServiceVerdict::works ? 1 : 0;
            const VerdictLook look = verdictLook(result, checking);
            rows.append(QVariantMap { { QStringLiteral("id"), service.id }, { QStringLiteral("name"), service.name },
                { QStringLiteral("logo"), serviceLogoPath(service.id) },
                { QStringLiteral("serviceColour"), service.colour ? QColor::fromRgba(service.colour) : QColor() },
                { QStringLiteral("state"), look.icon }, { QStringLiteral("text"), look.text },
                { QStringLiteral("colour"), look.colour } });
        }
        QString summary;
        // The total is the number of selected services, not of results so far. With five selected,
        // three results and two of them working, the text is "открывается 2 из 5", plus the
        // checking note while the run lasts.
        if (results > 0)
            summary = QStringLiteral("открывается %1 из %2").arg(works).arg(services.size())
                + (checking ? QStringLiteral(" · проверяем…") : QString());
        else
            summary = checking ? QStringLiteral("проверяем…") : QStringLiteral("ещё не проверяли");
        // canChoose is false just for the location already selected in the controller; with none
        // selected it is true for every card.
        cards.append(QVariantMap { { QStringLiteral("key"), QStringLiteral("check-") + l.name() },
            { QStringLiteral("name"), l.name() }, { QStringLiteral("displayName"), locationRowTitle(l) },
            { QStringLiteral("country"), locationCountryCode(l, m_controller->exitCountries()).value_or(QString()) },
            { QStringLiteral("summary"), summary }, { QStringLiteral("checking"), checking },
            { QStringLiteral("canChoose"), !(selected && selected->name() == l.name()) },
            { QStringLiteral("rows"), rows } });
    }
    return cards;
}

QString ServicesCheckScreenState::singleButton() const
{
    const auto single = location();
    return single ? QStringLiteral("Проверить «") + locationRowTitle(*single) + QStringLiteral("»") : QString();
}

void ServicesCheckScreenState::runCheck(bool all)
{
    if (!m_controller)
        return;
    QList<Location> locations;
    if (all) {
        // Clearing the name makes cards() leave the single location and show all that are being
        // checked. The signal is sent here directly because setLocationName is bypassed.
        m_locationName.clear();
        Q_EMIT changed();
        locations = m_controller->allLocations();
    } else if (const auto single = location()) {
        locations = { *single };
    }
    fireAndForget(runCheckOn(locations), QStringLiteral("Ping"), QStringLiteral("services check"));
}

QCoro::Task<> ServicesCheckScreenState::runCheckOn(QList<Location> locations)
{
    // The services are fixed when the check starts. Chips switched later do not alter the list
    // handed to the store.
    const QList<ServiceDefinition> services = selectedServices();
    if (services.isEmpty()) {
        toast(QStringLiteral("Выберите хотя бы один сервис"));
        co_return;
    }
    if (m_store)
        co_await m_store->run(std::move(locations), services);
}

void ServicesCheckScreenState::opened()
{
    const auto single = location();
    // Starts a check just for a named location that has no results and is not being checked, so
    // coming back to the page does not repeat the work.
    if (single && m_store && !m_store->hasResults(single->name()) && !m_store->isChecking(single->name()))
        runCheck(false);
}

void ServicesCheckScreenState::storeSelection()
{
    if (m_controller)
        m_controller->settings().setCheckedServices(m_selection);
}

void ServicesCheckScreenState::toggleService(const QString& id, bool selected)
{
    // The test keeps ids unique in the selection. Choosing an id already present leaves the list
    // as it was, though the signal and the write still follow.
    if (selected && !m_selection.contains(id))
        m_selection.append(id);
    else if (!selected)
        m_selection.removeAll(id);
    Q_EMIT changed();
    storeSelection();
}

void ServicesCheckScreenState::askCustomSite(QQuickItem* context)
{
    fireAndForget(askCustomSiteOver(context), QStringLiteral("Ping"), QStringLiteral("custom site"));
}

QCoro::Task<> ServicesCheckScreenState::askCustomSiteOver(QQuickItem* context)
{
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (!engine)
        co_return;
    // This object and the screen can both be destroyed while the dialog is open, so after the
    // co_await the code goes through guard and not through this.
    QPointer<ServicesCheckScreenState> guard(this);
    QPointer<QQuickItem> screen(context);
    const QUrl dialog(QStringLiteral("qrc:/qt/qml/Vorn/Measure/CustomSiteDialog.qml"));
    const auto text = co_await SheetPresenter::of(*engine)->present(context, dialog, {}, SheetKind::dialog);
    if (!guard || !screen || !text)
        co_return;
    guard->addCustomSite(text->toString());
}

void ServicesCheckScreenState::addCustomSite(const QString& text)
{
    const auto site = parseCustomSite(text);
    if (!site) {
        toast(QStringLiteral("Не похоже на адрес сайта"));
        return;
    }
    // Duplicates are found by the parsed id, so two spellings that parse to the same id make one
    // entry. The second attempt just selects the known site.
    for (const ServiceDefinition& known : customSites()) {
        if (known.id == site->id) {
            toggleService(site->id, true);
            return;
        }
    }
    // The trimmed text is stored and not the parsed site, since customSites() parses the entries
    // itself.
    m_sites.append(text.trimmed());
    if (!m_selection.contains(site->id))
        m_selection.append(site->id);
    Q_EMIT changed();
    if (m_controller) {
        m_controller->settings().setCheckedSites(m_sites);
        storeSelection();
    }
}

void ServicesCheckScreenState::removeCustomSite(const QString& id)
{
    QStringList kept;
    for (const QString& entry : std::as_const(m_sites)) {
        const auto site = parseCustomSite(entry);
        // Compares parsed ids, so every stored spelling of the site goes at once.
        if (!site || site->id != id)
            kept.append(entry); // entries that no longer parse stay stored
    }
    m_sites = kept;
    m_selection.removeAll(id);
    Q_EMIT changed();
    if (m_controller) {
        m_controller->settings().setCheckedSites(m_sites);
        storeSelection();
    }
}

void ServicesCheckScreenState::chooseLocation(const QString& name)
{
    if (!m_controller)
        return;
    const auto chosen = m_controller->findAnyLocation(name);
    if (!chosen)
        return;
    QPointer self(this);
    const Location location = *chosen;
    // The lambda captures nothing and takes everything as parameters on purpose. Parameters are
    // copied into the coroutine frame, while captures would live in the lambda object, which is
    // gone when this function returns and the coroutine is still suspended.
    auto choose = [](QPointer<ServicesCheckScreenState> self, QPointer<AppController> controller,
                      Location location) -> QCoro::Task<> {
        if (!controller)
            co_return;
        co_await controller->selectLocation(location);
        // Shown only after the selection has finished, and only if the page's state still exists
        // by then.
        if (self)
            self->toast(QStringLiteral("Выбрана локация «") + locationRowTitle(location) + QStringLiteral("»"));
    };
    fireAndForget(choose(self, m_controller, location), QStringLiteral("App"), QStringLiteral("choose location"));
}

void ServicesCheckScreenState::stop()
{
    if (m_store)
        m_store->stop();
}

} // namespace vorn
