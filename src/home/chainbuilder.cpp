#include "home/chainbuilder.h"

#include "config/assembly.h"
#include "core/detached.h"
#include "platform/clock.h"

namespace vorn {

QList<Location> chainEligibleServers(const AppController& controller)
{
    QList<Location> servers;
    for (const QList<Location>* list : { &controller.locations(), &controller.proxyLocations() })
        for (const Location& location : *list)
            if (!location.hasBalancers() && !location.isChain() && mainOutbound(location))
                servers << location;
    return servers;
}

QList<Location> chainPickerServers(const QList<Location>& servers, bool isEntry, const std::optional<Location>& other)
{
    QList<Location> offered;
    for (const Location& location : servers) {
        if (other && location.name() == other->name())
            continue;
        if (!isEntry && !location.canChain())
            continue;
        offered << location;
    }
    return offered;
}

ChainBuilderState::ChainBuilderState(AppController& controller, std::optional<Location> editing, QObject* parent)
    : QObject(parent)
    , m_controller(&controller)
    , m_editing(std::move(editing))
{
    if (m_editing && m_editing->chain()) {
        m_entry = controller.findLocation(m_editing->chain()->entry);
        m_exit = controller.findLocation(m_editing->chain()->exit);
    }
    connect(&controller, &AppController::changed, this, &ChainBuilderState::changed);
}

void ChainBuilderState::setEnd(bool isEntry, std::optional<Location> location)
{
    if (m_successRunning)
        return;
    (isEntry ? m_entry : m_exit) = std::move(location);
    Q_EMIT changed();
}

QList<Location> ChainBuilderState::visibleChains() const
{
    QList<Location> chains;
    if (m_controller)
        for (const Location& chain : m_controller->chainLocations())
            if (chain.name() != m_animating)
                chains << chain;
    return chains;
}

QCoro::Task<> ChainBuilderState::saveChain()
{
    if (!m_entry || !m_exit || m_saving || !m_controller)
        co_return;
    haptic(HapticKind::mediumImpact);
    m_saving = true;
    Q_EMIT changed();
    QPointer self(this);
    QPointer<AppController> controller = m_controller;
    Clock* clock = controller->clock();
    try {
        // Two statements: g++ 12 miscompiles co_await inside a conditional expression.
        Location created;
        if (m_editing)
            created = co_await controller->changeChain(*m_editing, *m_entry, *m_exit);
        else
            created = co_await controller->saveChain(*m_entry, *m_exit);
        if (!self)
            co_return;
        m_animating = created.name();
        Q_EMIT changed();
        fireAndForget(playSuccessHaptics(), QStringLiteral("Locations"), QStringLiteral("chain haptics"));
        m_successRunning = true;
        co_await clock->sleep(kSuccessDuration);
        if (!self)
            co_return;
        m_successRunning = false;
        if (m_editing) {
            toast(QStringLiteral("Цепочка изменена"), false);
            if (m_seams.close)
                m_seams.close();
            if (self) {
                m_saving = false;
                Q_EMIT changed();
            }
            co_return;
        }
        toast(QStringLiteral("Цепочка готова — она в списке серверов"), false);
        m_highlighted = created.name();
        m_animating.reset();
        m_entry.reset();
        m_exit.reset();
        m_saving = false;
        Q_EMIT changed();
    } catch (...) {
        if (!self)
            co_return;
        m_successRunning = false;
        m_animating.reset();
        toast(QStringLiteral("Не удалось сохранить цепочку"), true);
        m_saving = false;
        Q_EMIT changed();
    }
}

QCoro::Task<> ChainBuilderState::playSuccessHaptics()
{
    QPointer self(this);
    Clock* clock = m_controller ? m_controller->clock() : nullptr;
    haptic(HapticKind::selectionClick);
    for (HapticKind kind : { HapticKind::selectionClick, HapticKind::selectionClick, HapticKind::mediumImpact }) {
        if (!clock)
            co_return;
        co_await clock->sleep(kHapticStep);
        if (!self)
            co_return;
        haptic(kind);
    }
}

QCoro::Task<> ChainBuilderState::deleteChain(Location chain)
{
    if (!m_controller)
        co_return;
    haptic(HapticKind::selectionClick);
    const QString name = chain.name();
    m_deleting.insert(name);
    Q_EMIT changed();
    QPointer self(this);
    QPointer<AppController> controller = m_controller;
    bool removed = false;
    try {
        co_await controller->clock()->sleep(kDeleteDelay);
        if (controller) {
            co_await controller->removeChain(std::move(chain));
            removed = true;
        }
    } catch (...) {
    }
    if (!self)
        co_return;
    // The name always leaves the set, so a failed removal does not leave the
    // item collapsed for good.
    m_deleting.remove(name);
    Q_EMIT changed();
    if (removed)
        toast(QStringLiteral("Цепочка удалена"), false);
    else
        toast(QStringLiteral("Не удалось удалить цепочку"), true);
}

void ChainBuilderState::haptic(HapticKind kind)
{
    if (m_seams.haptic)
        m_seams.haptic(kind);
}

void ChainBuilderState::toast(const QString& text, bool error)
{
    if (m_seams.toast)
        m_seams.toast(text, error);
}

} // namespace vorn
