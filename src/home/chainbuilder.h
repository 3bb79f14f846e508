#pragma once

#include "config/location.h"
#include "core/appcontroller.h"
#include "look/haptics.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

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
QList<Location> chainPickerServers(
    const QList<Location>& servers, bool isEntry, const std::optional<Location>& other);

// The decisions of the chain builder: the two ends, the one save at a time,
// its success run and haptics, and deleting saved chains.
class ChainBuilderState : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSuccessDuration = 1500ms;
    static constexpr std::chrono::milliseconds kHapticStep = 330ms;
    static constexpr std::chrono::milliseconds kDeleteDelay = 320ms;

    // Each seam left unset does nothing.
    struct Seams {
        std::function<void(HapticKind)> haptic;
        std::function<void(const QString& text, bool error)> toast;
        std::function<void()> close;
    };

    ChainBuilderState(AppController& controller, std::optional<Location> editing, QObject* parent = nullptr);

    Seams& seams() { return m_seams; }
    const std::optional<Location>& entry() const { return m_entry; }
    const std::optional<Location>& exit() const { return m_exit; }
    void setEnd(bool isEntry, std::optional<Location> location);
    bool saving() const { return m_saving; }
    bool successRunning() const { return m_successRunning; }
    const std::optional<QString>& highlighted() const { return m_highlighted; }
    const std::optional<QString>& animating() const { return m_animating; }
    const QSet<QString>& deleting() const { return m_deleting; }
    // The controller's chains less the one whose success is playing.
    QList<Location> visibleChains() const;

    QCoro::Task<> saveChain();
    QCoro::Task<> deleteChain(Location chain);
    QCoro::Task<> playSuccessHaptics();

Q_SIGNALS:
    void changed();

private:
    void haptic(HapticKind kind);
    void toast(const QString& text, bool error);

    QPointer<AppController> m_controller;
    std::optional<Location> m_editing;
    std::optional<Location> m_entry;
    std::optional<Location> m_exit;
    bool m_saving = false;
    bool m_successRunning = false;
    std::optional<QString> m_highlighted;
    std::optional<QString> m_animating;
    QSet<QString> m_deleting;
    Seams m_seams;
};

} // namespace vorn
