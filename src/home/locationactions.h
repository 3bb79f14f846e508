#pragma once

#include "config/location.h"
#include "core/appcontroller.h"

#include <QList>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <optional>

namespace vorn {

struct SpeedTestRecord;

enum class LocationKind { chain, userProxy, subscription };
LocationKind locationKind(const Location& location);

// One row of the action sheet; group 0 and 1 are the action groups, 2 the
// delete row on its own.
struct LocationActionRow {
    QString action; // ping, services, speed, pin, chain, rename, config, copy, delete
    QString title;
    QString subtitle;
    QString icon;
    bool danger = false;
    int group = 0;
    double topRadius = 6;
    double bottomRadius = 6;

    bool operator==(const LocationActionRow&) const = default;
};

// The rows for a location of its kind, with their corners.
QList<LocationActionRow> locationActionRows(
    const Location& location, bool pinned, bool overridden, const std::optional<QString>& speedSubtitle);
// The muted header line: the protocol label and "N мс" joined with " · ".
QString locationActionHeader(const QString& protocolLabel, std::optional<int> ping);
// "Последний замер: V Мбит/с" from the newest record of this location with a download speed.
std::optional<QString> speedSubtitle(const QList<SpeedTestRecord>& history, const QString& name);

bool hasConfigOverride(const AppController& controller, const Location& location);
// Hides a subscription location until the next refresh; the chains through it go too.
QCoro::Task<> hideLocation(AppController& controller, Location location);

// The sheet of one location; each action closes it first and then runs on
// the screen of context.
QCoro::Task<> showLocationActions(QQuickItem* context, AppController* controller, Location location);
// The text typed, untrimmed; none when cancelled or dismissed.
QCoro::Task<std::optional<QString>> showRenameDialog(QQuickItem* context, Location location);
QCoro::Task<> renameLocation(QQuickItem* context, AppController* controller, Location location);
// Pushes the configuration editor of a subscription location.
void openServerConfig(QQuickItem* context, AppController* controller, const Location& location);
// Pushes the chain builder, changing `editing` when given: on the desktop
// window's shell, else on the page stack of context (of its window, for a
// sheet over the phone's tabs).
void openChainBuilder(QQuickItem* context, AppController* controller, const std::optional<Location>& editing);

// What the sheet shows, for QML.
class LocationActionsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showLocationActions")
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)
    Q_PROPERTY(QString countryCode READ countryCode CONSTANT)
    Q_PROPERTY(QString headerLine READ headerLine CONSTANT)
    Q_PROPERTY(QVariantList rows READ rows CONSTANT)
public:
    LocationActionsModel(const AppController& controller, const Location& location, QObject* parent = nullptr);

    QString name() const { return m_name; }
    QString displayName() const { return m_displayName; }
    QString countryCode() const { return m_countryCode; }
    QString headerLine() const { return m_headerLine; }
    QVariantList rows() const;
    const QList<LocationActionRow>& actionRows() const { return m_rows; }

private:
    QString m_name;
    QString m_displayName;
    QString m_countryCode;
    QString m_headerLine;
    QList<LocationActionRow> m_rows;
};

} // namespace vorn
