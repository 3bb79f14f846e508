#pragma once

#include "settings/settingstab.h"

#include <optional>

namespace vorn {

inline constexpr int kMinMtu = 1280;
inline constexpr int kMaxMtu = 9000;

int clampMtu(qint64 mtu);
// The dialog's field read as a whole number; none for anything else.
std::optional<int> parseMtuInput(const QString& text);
// What the dialog says under the field as it is typed: a text that is not a
// number is refused, one out of range says what will be stored; empty when
// the text is stored as typed.
QString mtuInputNote(const QString& text);
// "LAN прокси" subtitle: "Выкл" or "Вкл · SOCKS5 2080, HTTP 2081".
QString lanProxySummary(const SettingsStore& settings);

// The all-settings page: the summaries of its tiles and the MTU editor.
class AllSettingsState : public SettingsControllerView {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString appearanceSummary READ appearanceSummary NOTIFY changed)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
    Q_PROPERTY(int mtu READ mtu NOTIFY changed)
    Q_PROPERTY(QString mtuSubtitle READ mtuSubtitle NOTIFY changed)
    Q_PROPERTY(QString lanSummary READ lanSummary NOTIFY changed)
public:
    using SettingsControllerView::SettingsControllerView;

    QString appearanceSummary() const;
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    int mtu() const { return settings() ? settings()->mtu() : kMaxMtu; }
    QString mtuSubtitle() const;
    QString lanSummary() const { return settings() ? lanProxySummary(*settings()) : QString(); }

    // Stored clamped, straight into the store; then the controller reloads
    // and a running tunnel reconnects.
    QCoro::Task<> applyMtu(int mtu);
    // The dialog's "Сохранить": false (nothing stored) when the text is not a number.
    Q_INVOKABLE bool saveMtuText(const QString& text);
    Q_INVOKABLE QString mtuNote(const QString& text) const { return mtuInputNote(text); }
    Q_INVOKABLE void saveDefaultMtu() { run(applyMtu(kMaxMtu), QStringLiteral("MTU")); }

private:
    bool m_dark = false;
};

} // namespace vorn
