/*
 * Passes haptic requests to a replaceable feedback object while a cached flag is on. The flag can
 * be set directly, copied from the settings store, or mirrored from another object's property, and
 * each route ends in setHapticsEnabled().
 */
#include "look/haptics.h"

#include "store/settingsstore.h"

#include <QMetaProperty>
#include <QQmlEngine>

namespace vorn {

Haptics::Haptics(QObject* parent)
    : QObject(parent)
    , m_feedback(std::make_unique<RecordingHapticFeedback>())
{
}

Haptics::~Haptics() = default;

Haptics* Haptics::of(QQmlEngine& engine)
{
    return engine.singletonInstance<Haptics*>(qmlTypeId("Vorn.Look", 1, 0, "Haptics"));
}

void Haptics::setHapticsEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    Q_EMIT hapticsEnabledChanged();
}

void Haptics::refresh(const SettingsStore& settings)
{
    setHapticsEnabled(settings.haptics());
}

void Haptics::follow(QObject* owner)
{
    const QMetaObject* meta = owner->metaObject();
    const int index = meta->indexOfProperty("hapticsEnabled");
    // Without such a property the flag keeps its current value.
    if (index < 0)
        return;
    const QMetaProperty property = meta->property(index);
    auto copy = [this, owner, property] { setHapticsEnabled(property.read(owner).toBool()); };
    copy();
    if (property.hasNotifySignal()) {
        // The notify signal is known only as a QMetaMethod, so connect needs a slot in the same
        // form; followed() is that slot and runs the stored copy.
        const int slot = metaObject()->indexOfMethod("followed()");
        connect(owner, property.notifySignal(), this, metaObject()->method(slot));
        m_follow = copy;
    }
}

void Haptics::followed()
{
    if (m_follow)
        m_follow();
}

void Haptics::setFeedback(std::unique_ptr<HapticFeedback> feedback)
{
    // Ignoring null keeps m_feedback set, which play() and feedback() rely on when they
    // dereference it.
    if (feedback)
        m_feedback = std::move(feedback);
}

void Haptics::play(HapticKind kind)
{
    if (m_enabled)
        m_feedback->perform(kind);
}

} // namespace vorn
