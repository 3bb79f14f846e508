#include "look/haptics.h"

#include "core/settingsstore.h"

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

void Haptics::setFeedback(std::unique_ptr<HapticFeedback> feedback)
{
    if (feedback)
        m_feedback = std::move(feedback);
}

void Haptics::play(HapticKind kind)
{
    if (m_enabled)
        m_feedback->perform(kind);
}

} // namespace vorn
