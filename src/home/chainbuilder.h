#pragma once

#include "config/location.h"
#include "core/appcontroller.h"
#include "home/locationpicker.h"
#include "look/haptics.h"
#include "look/toast.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace vorn {

using namespace std::chrono_literals;

// The subscription locations, then the proxies, that may be a chain's end:
// no balancers, not a chain, a main outbound.
QList<Location> chainEligibleServers(const AppController& controller);
// What the picker of one end offers: not the other end, and for the exit
// only locations that can carry a chain's second hop.
QList<Location> chainPickerServers(const QList<Location>& servers, bool isEntry, const std::optional<Location>& other);

// The texts of the picker of one end.
struct ChainPickerTexts {
    QString title;
    QString subtitle;
};
ChainPickerTexts chainPickerTexts(bool isEntry);

// The create button's row: "idle", "ready" or "busy".
QString createChainButtonKey(bool ready, bool busy);

// The staggered entrance of the screen's item `index`: the part of the
// entrance run it plays in.
struct EntranceInterval {
    double start = 0;
    double end = 1;
};
EntranceInterval chainEntranceInterval(int index);
// How long tile `index` of an end's picker takes to come in.
std::chrono::milliseconds chainPickerTileDuration(int index);

// The decisions of the chain builder: the two ends, the one save at a time,
// its success run and haptics, and deleting saved chains. The screen makes
// it from QML; tests make it directly over a controller.
class ChainBuilderState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorn::AppController* controller READ controller WRITE setController NOTIFY controllerChanged)
    // The name of the chain being changed; empty for a new one.
    Q_PROPERTY(QString editingName READ editingName WRITE setEditingName NOTIFY controllerChanged)
    Q_PROPERTY(bool editing READ isEditing NOTIFY changed)
    // Each end as {name, displayName, endName, countryCode, protocolLabel}, or null.
    Q_PROPERTY(QVariant entryEnd READ entryEnd NOTIFY changed)
    Q_PROPERTY(QVariant exitEnd READ exitEnd NOTIFY changed)
    Q_PROPERTY(bool enoughServers READ enoughServers NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool successRunning READ successRunning NOTIFY changed)
    // The diagram's dots run while at least one end is chosen.
    Q_PROPERTY(bool flowing READ flowing NOTIFY changed)
    // The create button's row.
    Q_PROPERTY(QString buttonKey READ buttonKey NOTIFY changed)
    Q_PROPERTY(QString highlighted READ highlightedName NOTIFY changed)
    Q_PROPERTY(QStringList deleting READ deletingNames NOTIFY changed)
    Q_PROPERTY(vorn::PickerSectionModel* chains READ chainsModel CONSTANT)
public:
    static constexpr std::chrono::milliseconds kSuccessDuration = 1500ms;
    static constexpr std::chrono::milliseconds kHapticStep = 330ms;
    static constexpr std::chrono::milliseconds kDeleteDelay = 320ms;

    // Each seam left unset plays through the engine's haptics and toasts
    // (when the state lives in QML) or does nothing.
    struct Seams {
        std::function<void(HapticKind)> haptic;
        std::function<void(const QString& text, std::optional<SnackTone> tone)> toast;
        std::function<void()> close;
    };

    explicit ChainBuilderState(QObject* parent = nullptr);
    ChainBuilderState(AppController& controller, std::optional<Location> editing, QObject* parent = nullptr);

    AppController* controller() const { return m_controller; }
    void setController(AppController* controller);
    QString editingName() const { return m_editingName; }
    void setEditingName(const QString& name);
    bool isEditing() const { return m_editing.has_value(); }

    Seams& seams() { return m_seams; }
    const std::optional<Location>& entry() const { return m_entry; }
    const std::optional<Location>& exit() const { return m_exit; }
    void setEnd(bool isEntry, std::optional<Location> location);
    QVariant entryEnd() const { return endValue(m_entry); }
    QVariant exitEnd() const { return endValue(m_exit); }
    bool enoughServers() const;
    bool ready() const { return m_entry && m_exit; }
    bool saving() const { return m_saving; }
    bool successRunning() const { return m_successRunning; }
    bool flowing() const { return m_entry || m_exit; }
    QString buttonKey() const { return createChainButtonKey(ready(), m_saving); }
    const std::optional<QString>& highlighted() const { return m_highlighted; }
    QString highlightedName() const { return m_highlighted.value_or(QString()); }
    const std::optional<QString>& animating() const { return m_animating; }
    const QSet<QString>& deleting() const { return m_deleting; }
    QStringList deletingNames() const;
    // The controller's chains less the one whose success is playing.
    QList<Location> visibleChains() const;
    PickerSectionModel* chainsModel() const { return m_chains; }

    // Lets the user choose one end in a bottom sheet over the context's window.
    QCoro::Task<> pickEnd(bool isEntry, QQuickItem* context);
    QCoro::Task<> saveChain();
    QCoro::Task<> deleteChain(Location chain);
    QCoro::Task<> playSuccessHaptics();

    Q_INVOKABLE void startPickEnd(bool isEntry, QQuickItem* context);
    Q_INVOKABLE void startSave();
    Q_INVOKABLE void startDelete(const QString& name);
    // {start, end} of the entrance run for the screen's item `index`.
    Q_INVOKABLE QVariantMap entranceOf(int index) const;
    Q_INVOKABLE int pickerTileMs(int index) const { return int(chainPickerTileDuration(index).count()); }

Q_SIGNALS:
    void controllerChanged();
    void changed();
    // After a changed chain is saved: the page closes itself.
    void closeRequested();

private:
    void listen();
    void resolveEditing();
    void refreshChains();
    QVariant endValue(const std::optional<Location>& location) const;
    void haptic(HapticKind kind);
    void toast(const QString& text, std::optional<SnackTone> tone);

    QPointer<AppController> m_controller;
    QMetaObject::Connection m_listener;
    QString m_editingName;
    bool m_editingResolved = false;
    std::optional<Location> m_editing;
    std::optional<Location> m_entry;
    std::optional<Location> m_exit;
    bool m_saving = false;
    bool m_picking = false;
    bool m_successRunning = false;
    std::optional<QString> m_highlighted;
    std::optional<QString> m_animating;
    QSet<QString> m_deleting;
    PickerSectionModel* m_chains;
    Seams m_seams;
};

} // namespace vorn
