#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

class QMenu;
class QSystemTrayIcon;

namespace vorn {

enum class VpnStatus;

// What the menu-bar menu shows, derived from the controller.
struct TrayMenuState {
    QString statusText;
    bool connected = false;
    bool busy = false;
    QList<std::pair<QString, QString>> locations; // (name, label)
    std::optional<QString> selectedId;
};

// "Подключено · Germany" and the other status lines.
QString trayStatusText(VpnStatus status, const std::optional<QString>& selectedDisplayName);
// The two regional indicators of a country code ("gb-eng" gives the GB flag).
std::optional<QString> flagEmojiForCode(const std::optional<QString>& code);
// The flag and the display name, or the display name alone.
QString trayLocationLabel(const std::optional<QString>& countryCode, const QString& displayName);
QString traySignature(const TrayMenuState& state);

// One entry of the native menu.
struct TrayMenuItem {
    enum class Kind { plain, separator, check, submenu };
    Kind kind = Kind::plain;
    std::optional<QString> key;
    QString label;
    bool checked = false;
    bool disabled = false;
    QList<TrayMenuItem> children;
};

QList<TrayMenuItem> buildTrayMenu(const std::optional<TrayMenuState>& state);

// The system menu-bar (tray) icon; tests fake it.
class MenuBarIcon : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Each may throw when the system has no place for the icon.
    virtual void setIcon(const QString& resource) = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual void setMenu(const QList<TrayMenuItem>& items) = 0;
    virtual void popUpMenu() = 0;
    virtual void remove() = 0;
    // Whether the system shows the icon at all: without it, a hidden window
    // could not be brought back.
    virtual bool available() const { return true; }

Q_SIGNALS:
    void pressed(Qt::MouseButton button);
    void released(Qt::MouseButton button);
    // key is empty for items without one.
    void itemClicked(const QString& key);
};

// QSystemTrayIcon with a QMenu.
class SystemMenuBarIcon final : public MenuBarIcon {
    Q_OBJECT
public:
    explicit SystemMenuBarIcon(QObject* parent = nullptr);
    ~SystemMenuBarIcon() override;

    void setIcon(const QString& resource) override;
    void setToolTip(const QString& text) override;
    void setMenu(const QList<TrayMenuItem>& items) override;
    void popUpMenu() override;
    void remove() override;
    bool available() const override;

private:
    void requireTray() const;

    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
};

} // namespace vorn
