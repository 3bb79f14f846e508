#pragma once

#include "config/location.h"
#include "core/appcontroller.h"
#include "base/locations.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <chrono>
#include <optional>

namespace vorn {

using namespace std::chrono_literals;

class SettingsStore;

// The desktop sort orders by stored member name; any other name reads as none.
QString desktopSortName(DesktopSort sort);
DesktopSort desktopSortFromName(const QString& name);
// "DesktopSort." followed by the member name.
QString desktopSortText(DesktopSort sort);
QString desktopSortLabel(DesktopSort sort);
DesktopSort storedDesktopSort(const SettingsStore& settings);
// The menu's orders: speed only once some speed is known or while it is chosen.
QList<DesktopSort> desktopSortOptions(DesktopSort current, bool hasSpeed);
QString desktopSortTooltip(DesktopSort current);
// Stores the order and lets every screen redraw.
QCoro::Task<> selectDesktopSort(AppController& controller, QString name);

// The chip colour of a protocol label before harmonising.
QRgb desktopProtocolColor(const QString& label);
// The chip's colour as shown: harmonised toward primary, lifted in the dark
// theme, onPrimaryContainer when selected, onSurfaceVariant in a greyscale palette.
QColor desktopChipColor(const QString& label, bool selected, bool greyscale, bool dark, QColor primary,
    QColor onSurfaceVariant, QColor onPrimaryContainer);

// The latency a row shows: none (never measured), -1 (no answer) or ms.
std::optional<int> desktopShownPing(bool hasPing, std::optional<int> ping);
QString desktopPingText(std::optional<int> ping);
// None when no dot is drawn.
std::optional<QColor> desktopPingDotColor(
    std::optional<int> ping, bool greyscale, QColor error, QColor onSurface, QColor onSurfaceVariant);

// The list's text when no row remains.
QString desktopListEmptyText(bool hasLocations, bool loading);

// The first rows of a list glide in only while it is young.
inline constexpr std::chrono::milliseconds kListEntranceWindow = 900ms;
inline constexpr std::chrono::milliseconds kListEntranceStep = 30ms;
inline constexpr int kListEntranceRows = 15;
// The entrance delay of a row built this long after the list was made; none
// when it appears without an entrance.
std::optional<std::chrono::milliseconds> desktopRowEntrance(int index, std::chrono::milliseconds sinceCreated);

// One row of the desktop list as it is drawn.
struct DesktopListRow {
    QString name;
    QString displayName;
    QString countryCode;
    QString chip;
    bool selected = false;
    bool pinned = false;
    bool measuring = false;
    std::optional<int> ping;

    bool operator==(const DesktopListRow&) const = default;
};

// The desktop location list: filtered by the query, ordered by the stored
// order with pins first, and updated by difference keyed by name, so rows
// keep their delegates across controller notifications.
class DesktopLocationListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorn::AppController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY countChanged)
    Q_PROPERTY(bool greyscale READ greyscale NOTIFY greyscaleChanged)
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        DisplayNameRole,
        CountryCodeRole,
        ChipRole,
        SelectedRole,
        PinnedRole,
        MeasuringRole,
        PingRole,
    };

    explicit DesktopLocationListModel(QObject* parent = nullptr);

    AppController* controller() const { return m_controller; }
    void setController(AppController* controller);
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    QString emptyText() const;
    bool greyscale() const { return m_greyscale; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<DesktopListRow>& rows() const { return m_rows; }
    // The entrance delay in ms for a row built now, or -1 for none.
    Q_INVOKABLE int entranceDelay(int index) const;
    // Rebuilds from the controller and applies the difference.
    void refresh();
    // Applies the difference to the given rows (inserts, removes, moves, changes).
    void applyRows(QList<DesktopListRow> next);

Q_SIGNALS:
    void controllerChanged();
    void queryChanged();
    void countChanged();
    void greyscaleChanged();

private:
    // Per-location texts that change only with the location itself.
    struct Derived {
        Location location;
        QString displayName;
        QString countryCode;
        QString chip;
        QString searchKey;
    };
    const Derived& derived(const Location& location);

    QPointer<AppController> m_controller;
    QMetaObject::Connection m_listener;
    QString m_query;
    QList<DesktopListRow> m_rows;
    QHash<QString, Derived> m_derived;
    bool m_hasLocations = false;
    bool m_loading = false;
    bool m_greyscale = false;
    qint64 m_createdMs = 0;
};

// The menu of the sort orders, for QML.
class DesktopSortMenuModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorn::AppController* controller READ controller WRITE setController NOTIFY changed)
    Q_PROPERTY(QString current READ current NOTIFY changed)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)
    Q_PROPERTY(QVariantList options READ options NOTIFY changed)
public:
    explicit DesktopSortMenuModel(QObject* parent = nullptr);

    AppController* controller() const { return m_controller; }
    void setController(AppController* controller);
    QString current() const;
    QString tooltip() const;
    // [{ value, label, icon }] in menu order.
    QVariantList options() const;
    Q_INVOKABLE void choose(const QString& name);

Q_SIGNALS:
    void changed();

private:
    QPointer<AppController> m_controller;
    QMetaObject::Connection m_listener;
};

// Colours and texts of the rows, for QML.
class DesktopListLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static QColor chipColor(const QString& label, bool selected, bool greyscale, bool dark,
        const QColor& primary, const QColor& onSurfaceVariant, const QColor& onPrimaryContainer)
    {
        return desktopChipColor(label, selected, greyscale, dark, primary, onSurfaceVariant, onPrimaryContainer);
    }
    Q_INVOKABLE static QString pingText(const QVariant& ping);
    // Transparent when no dot is drawn.
    Q_INVOKABLE static QColor pingDotColor(const QVariant& ping, bool greyscale, const QColor& error,
        const QColor& onSurface, const QColor& onSurfaceVariant);
    // The search bar's ping control carries its label from this width on.
    Q_INVOKABLE static bool pingButtonLabelled(double barWidth) { return barWidth >= 400; }
};

} // namespace vorn
