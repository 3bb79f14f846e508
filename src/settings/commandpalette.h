#pragma once

#include "config/location.h"
#include "settings/settingssearch.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vorn {

class AppController;
class DesktopSettingsHub;

// The palette's groups, in display order.
enum class PaletteKind { action, location, setting };
QString paletteKindTitle(PaletteKind kind);

// What an action item does.
enum class PaletteAction { toggleConnection, switchMode, bestLocation, checkPing, openSettings, openSubscription };

struct CommandPaletteItem {
    PaletteKind kind = PaletteKind::action;
    QString title;
    std::optional<QString> subtitle;
    QString keywords;
    QString icon;
    std::optional<Location> location;
    std::optional<QString> countryCode;
    std::optional<int> ping;
    bool current = false;
    PaletteAction action = PaletteAction::toggleConnection;
    int settingPosition = -1; // the settings entry of a setting item
};

// The catalogue as the palette opens: the six actions, every location
// (matched by the location screens' search key), then every settings entry.
QList<CommandPaletteItem> buildCommandPaletteItems(const AppController& controller);
// The empty query lists the actions and the first six locations; otherwise
// every item that matches, grouped by kind, best first within a kind.
QList<CommandPaletteItem> filterPaletteItems(const QList<CommandPaletteItem>& items, const QString& query);

// One open palette: the catalogue built when it opens, the results of the
// query and the highlighted row. Choosing closes the palette first; the
// window then runs the chosen item with the panel's rectangle.
class CommandPaletteState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("settings/desktopsettingshub.h")
    Q_PROPERTY(vorn::DesktopSettingsHub* hub READ hub WRITE setHub NOTIFY hubChanged)
    Q_PROPERTY(QVariantList results READ results NOTIFY resultsChanged)
    Q_PROPERTY(int selected READ selected NOTIFY selectedChanged)
    Q_PROPERTY(bool movedForward READ movedForward NOTIFY selectedChanged)
    Q_PROPERTY(QString query READ query NOTIFY resultsChanged)
public:
    static constexpr int kEmptyQueryLocations = 6;

    explicit CommandPaletteState(QObject* parent = nullptr);

    DesktopSettingsHub* hub() const { return m_hub; }
    void setHub(DesktopSettingsHub* hub);
    QVariantList results() const;
    int selected() const { return m_selected; }
    bool movedForward() const { return m_movedForward; }
    QString query() const { return m_query; }
    const QList<CommandPaletteItem>& resultItems() const { return m_results; }
    const QList<CommandPaletteItem>& catalogue() const { return m_items; }

    Q_INVOKABLE void onQueryChanged(const QString& text);
    // Keys of the search field before its own editing keys.
    Q_INVOKABLE bool onKey(int key, int modifiers, bool autoRepeat = false);
    Q_INVOKABLE void moveSelection(int step);
    Q_INVOKABLE void hoverRow(int index);
    // The chosen row: the palette closes with it (chosen) when it exists.
    Q_INVOKABLE void submitItem(int index);
    // Runs a chosen item once the palette has closed, with the panel's
    // rectangle in window coordinates (an invalid one when unknown).
    Q_INVOKABLE void runChosen(int index, const QRectF& panel);

Q_SIGNALS:
    void hubChanged();
    void resultsChanged();
    void selectedChanged();
    void clearQueryRequested();
    void closeRequested();
    void chosen(int index);

private:
    QPointer<DesktopSettingsHub> m_hub;
    QList<CommandPaletteItem> m_items;
    QList<CommandPaletteItem> m_results;
    QString m_query;
    int m_selected = 0;
    bool m_movedForward = true;
};

} // namespace vorn
