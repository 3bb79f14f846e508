#pragma once

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QQmlEngine;

namespace vorn {

class SettingsStore;

enum class HapticKind { lightImpact, mediumImpact, heavyImpact, selectionClick, vibrate };

// The platform's haptic feedback service.
class HapticFeedback {
public:
    virtual ~HapticFeedback() = default;
    virtual void perform(HapticKind kind) = 0;
};

// Linux has no haptic hardware: the stand-in keeps the requests, so tests
// can see what would have been played.
class RecordingHapticFeedback final : public HapticFeedback {
public:
    void perform(HapticKind kind) override { m_requests.append(kind); }
    const QList<HapticKind>& requests() const { return m_requests; }
    void clear() { m_requests.clear(); }

private:
    QList<HapticKind> m_requests;
};

// Tactile feedback for taps, confirmations and toolbar actions. Reads only
// its cached copy of the haptics setting, refreshed by whoever writes it.
class Haptics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool hapticsEnabled READ hapticsEnabled WRITE setHapticsEnabled NOTIFY hapticsEnabledChanged)
public:
    explicit Haptics(QObject* parent = nullptr);
    ~Haptics() override;

    // The instance of an engine (created on first use).
    static Haptics* of(QQmlEngine& engine);

    bool hapticsEnabled() const { return m_enabled; }
    void setHapticsEnabled(bool enabled);
    // Copies the stored setting into the cache.
    void refresh(const SettingsStore& settings);
    // Follows the `hapticsEnabled` property of the object that keeps the
    // process-wide flag (the application controller), so there is one cache.
    void follow(QObject* owner);

    // Replaces the feedback service (the recording stand-in by default).
    void setFeedback(std::unique_ptr<HapticFeedback> feedback);
    HapticFeedback& feedback() const { return *m_feedback; }

    Q_INVOKABLE void hapticTap() { play(HapticKind::selectionClick); }
    Q_INVOKABLE void hapticConfirm() { play(HapticKind::mediumImpact); }
    Q_INVOKABLE void hapticAction() { play(HapticKind::lightImpact); }

Q_SIGNALS:
    void hapticsEnabledChanged();

private Q_SLOTS:
    void followed();

private:
    void play(HapticKind kind);

    std::function<void()> m_follow;
    bool m_enabled = true;
    std::unique_ptr<HapticFeedback> m_feedback;
};

} // namespace vorn
