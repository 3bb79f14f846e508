#pragma once

#include "core/appcontroller.h"
#include "home/controllerlisteners.h"
#include "look/locationdisplay.h"

#include <QAbstractListModel>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vorn {

// What the phone sheet's sections are built from.
struct PickerInputs {
    QList<Location> subscription;
    QList<Location> proxies;
    QList<Location> chains;
    std::optional<Location> selected;
    QSet<QString> pinned;
    QString query;
    std::optional<QString> tab; // "Основные" or "Белые списки"
    LocationSort sort = LocationSort::none;
    QHash<QString, std::optional<int>> pings;
    QString subscriptionTitle;
    bool hasSubscriptionUrl = false;
};

struct PickerSection {
    QString key; // "hero", "pinned", "main", "whitelist", "proxies", "chains"
    QString title;
    QList<Location> locations;
    bool refreshButton = false;
    bool addProxyFooter = false;
};

struct PickerLayout {
    bool tabs = false;
    QList<PickerSection> sections; // only those that show
    // The shown locations in the order "Пинг всех" measures them.
    QList<Location> pingTargets;
    bool nothingFound() const { return sections.isEmpty(); }
};

PickerLayout buildPickerLayout(const PickerInputs& in);

// Corner radii of a grid cell (top-left, top-right, bottom-right, bottom-left).
struct CellCorners {
    double topLeft = 6;
    double topRight = 6;
    double bottomRight = 6;
    double bottomLeft = 6;
    bool operator==(const CellCorners&) const = default;
};
CellCorners gridCellCorners(int index, int count, int columns, bool rounded);

// The badge's level: the latency, or 1, 200 or 500 for a speed; none without an answer.
std::optional<int> pingBadgeLevel(std::optional<int> ms, std::optional<double> mbps);
// Green, amber or the error colour for a level, 25 % toward white in the dark.
QColor pingBadgeTone(std::optional<int> level, const QColor& error, bool dark);
QString pingBadgeIcon(std::optional<int> level);
// What the badge shows, as the key its cross-fade switches on: empty while no
// badge shows, "measuring", or the result.
QString pingBadgeKey(bool shown, bool measuring, std::optional<int> ms, std::optional<double> mbps);

// How many tiles an arrow key moves the focus: a row up or down in a grid of
// `columns`, one tile across; 0 for other keys.
int pickerFocusStep(int key, int columns);
// The list's offset that brings an item fully into view with the margins
// kept free (the bottom one clears the floating button), or the offset as
// it is when the item already shows.
double pickerRevealOffset(double itemTop, double itemHeight, double offset, double viewHeight, double contentHeight,
    double topMargin, double bottomMargin);

// One section's tiles, updated by difference keyed by name.
class PickerSectionModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the picker")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    struct Row {
        QString name;
        QString displayName;
        QString country;
        QString protocol;
        bool selected = false;
        bool measuring = false;
        bool hasResult = false;
        QVariant ms;
        QVariant mbps;
        bool operator==(const Row&) const = default;
    };
    enum Role { NameRole = Qt::UserRole + 1, DisplayNameRole, CountryRole, ProtocolRole, SelectedRole, MeasuringRole,
        HasResultRole, MsRole, MbpsRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void apply(QList<Row> next);
    const QList<Row>& rows() const { return m_rows; }

Q_SIGNALS:
    void countChanged();

private:
    QList<Row> m_rows;
};

// The phone location picker sheet's state.
class LocationPickerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorn::AppController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(QString tab READ tabText WRITE setTabText NOTIFY changed)
    Q_PROPERTY(QString sort READ sortName NOTIFY changed)
    Q_PROPERTY(bool tabs READ tabs NOTIFY changed)
    Q_PROPERTY(bool nothingFound READ nothingFound NOTIFY changed)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(bool pingEnabled READ pingEnabled NOTIFY changed)
    Q_PROPERTY(bool pinging READ pinging NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(int maxColumns READ maxColumns NOTIFY changed)
    Q_PROPERTY(bool speedMode READ speedMode NOTIFY changed)
public:
    explicit LocationPickerState(QObject* parent = nullptr);
    ~LocationPickerState() override;

    AppController* controller() const { return m_controller; }
    void setController(AppController* controller);
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    QString tabText() const { return m_tab.value_or(QString()); }
    void setTabText(const QString& tab);
    QString sortName() const { return locationSortName(sort()); }
    LocationSort sort() const;
    bool tabs() const { return m_layout.tabs; }
    bool nothingFound() const { return m_layout.nothingFound(); }
    QVariantList sections() const;
    const PickerLayout& layout() const { return m_layout; }
    PickerSectionModel* model(const QString& key);
    bool pingEnabled() const;
    bool pinging() const;
    bool loading() const;
    int maxColumns() const;
    bool speedMode() const;

    Q_INVOKABLE void chooseSort(const QString& name);
    // The sort sheet; a dismissed sheet changes nothing.
    Q_INVOKABLE void openSortSheet(QQuickItem* context);
    // True when the tap selected a location; the sheet closes either way.
    Q_INVOKABLE bool tap(const QString& name);
    Q_INVOKABLE void pingAll();
    Q_INVOKABLE void refreshSubscription();
    Q_INVOKABLE QVariantMap cellCorners(int index, int count, int columns, bool rounded) const;
    Q_INVOKABLE QColor badgeTone(const QVariant& ms, const QVariant& mbps, const QColor& error, bool dark) const;
    Q_INVOKABLE QString badgeIcon(const QVariant& ms, const QVariant& mbps) const;
    Q_INVOKABLE QString badgeKey(bool shown, bool measuring, const QVariant& ms, const QVariant& mbps) const;
    Q_INVOKABLE int focusStep(int key, int columns) const { return pickerFocusStep(key, columns); }
    Q_INVOKABLE double revealOffset(
        double itemTop, double itemHeight, double offset, double viewHeight, double contentHeight) const;
    Q_INVOKABLE QString speedText(double mbps) const { return formatSpeedMbps(mbps); }
    Q_INVOKABLE QColor chipColor(const QString& label, bool dark) const;

Q_SIGNALS:
    void controllerChanged();
    void changed();

private:
    void rebuild();
    QCoro::Task<> presentSortSheet(QPointer<QQuickItem> context);
    PickerSectionModel::Row rowOf(const Location& location) const;

    QPointer<AppController> m_controller;
    ControllerListeners m_listeners;
    QString m_query;
    std::optional<QString> m_tab;
    mutable std::optional<LocationSort> m_sort;
    PickerLayout m_layout;
    QHash<QString, PickerSectionModel*> m_models;
};

} // namespace vorn
