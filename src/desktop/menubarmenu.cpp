/*
 * Turns the connection state into a native tray menu in two steps. The free functions make labels,
 * a signature for spotting changes, and a list of TrayMenuItem entries. SystemMenuBarIcon then
 * rebuilds its QMenu from such a list and reports clicks by the entry's key, which
 * WindowController::onTrayMenuItem maps to actions, so the key strings are a contract between
 * buildTrayMenu and that method. Setting the icon, tooltip or menu throws when the desktop has no
 * tray, so callers must be ready to catch.
 */
#include "desktop/menubarmenu.h"

#include "core/vpnconnection.h"

#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QRegularExpression>
#include <QSystemTrayIcon>

#include <stdexcept>

namespace vorn {

QString trayStatusText(VpnStatus status, const std::optional<QString>& selectedDisplayName)
{
    switch (status) {
    case VpnStatus::stopped:
        return QStringLiteral("Не подключено");
    case VpnStatus::starting:
        return QStringLiteral("Подключаемся…");
    case VpnStatus::running:
        return selectedDisplayName ? QStringLiteral("Подключено · ") + *selectedDisplayName
                                   : QStringLiteral("Подключено");
    case VpnStatus::stopping:
        return QStringLiteral("Отключаемся…");
    case VpnStatus::error:
        return QStringLiteral("Ошибка подключения");
    }
    return {};
}

std::optional<QString> flagEmojiForCode(const std::optional<QString>& code)
{
    if (!code)
        return std::nullopt;
    // Just the part before the first hyphen counts, in upper case: gb-eng becomes GB, while a
    // three-letter code such as usa fails the pattern and gives no flag.
    const QString letters = code->section(u'-', 0, 0).toUpper();
    static const QRegularExpression twoLetters(QStringLiteral("^[A-Z]{2}$"));
    if (!twoLetters.match(letters).hasMatch())
        return std::nullopt;
    QString flag;
    for (QChar letter : letters) {
        // The sum moves A to Z onto the regional indicator symbols: G is 71, giving 127468 or
        // U+1F1EC, and B is 66, giving U+1F1E7. These lie beyond 16 bits, so one QChar cannot hold
        // them and fromUcs4() makes a surrogate pair.
        const char32_t indicator = char32_t(letter.unicode()) + 127397;
        flag += QString::fromUcs4(&indicator, 1);
    }
    return flag;
}

QString trayLocationLabel(const std::optional<QString>& countryCode, const QString& displayName)
{
    const auto flag = flagEmojiForCode(countryCode);
    return flag ? *flag + u' ' + displayName : displayName;
}

// One string for all that the menu shows, so updateTray can skip a rebuild when nothing differs. A
// new TrayMenuState field that affects the menu must be added here too, or its changes would go
// unnoticed.
QString traySignature(const TrayMenuState& state)
{
    auto truth = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    QStringList parts { state.statusText, truth(state.connected), truth(state.busy),
        state.selectedId.value_or(QStringLiteral("null")) };
    for (const auto& [name, label] : state.locations)
        parts << name + u'=' + label;
    return parts.join(QChar(0x0001));
}

QList<TrayMenuItem> buildTrayMenu(const std::optional<TrayMenuState>& state)
{
    using Kind = TrayMenuItem::Kind;
    QList<TrayMenuItem> items;
    const TrayMenuItem separator { Kind::separator, std::nullopt, {}, false, false, {} };
    // Without a state, as in WindowController::setUp, the menu holds just the show and quit
    // entries with a separator between.
    if (state) {
        items << TrayMenuItem { Kind::plain, std::nullopt, state->statusText, false, true, {} } << separator;
        const QString toggle = state->busy ? QStringLiteral("…")
            : state->connected             ? QStringLiteral("Отключить")
                                           : QStringLiteral("Подключить");
        items << TrayMenuItem { Kind::plain, QStringLiteral("toggle"), toggle, false, state->busy, {} };
        if (!state->locations.isEmpty()) {
            TrayMenuItem submenu { Kind::submenu, std::nullopt, QStringLiteral("Локация"), false, false, {} };
            // A selectedId without a value equals no name, so then no location is checked.
            for (const auto& [name, label] : state->locations)
                submenu.children << TrayMenuItem { Kind::check, QStringLiteral("location:") + name, label,
                    state->selectedId == name, false, {} };
            items << submenu;
        }
        items << separator;
    }
    items << TrayMenuItem { Kind::plain, QStringLiteral("show"), QStringLiteral("Показать окно vorn"), false, false,
        {} }
          << separator
          << TrayMenuItem { Kind::plain, QStringLiteral("quit"), QStringLiteral("Выйти из vorn"), false, false, {} };
    return items;
}

SystemMenuBarIcon::SystemMenuBarIcon(QObject* parent)
    : MenuBarIcon(parent)
    , m_icon(std::make_unique<QSystemTrayIcon>())
    , m_menu(std::make_unique<QMenu>())
{
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT pressed(Qt::LeftButton);
    });
}

SystemMenuBarIcon::~SystemMenuBarIcon() = default;

bool SystemMenuBarIcon::available() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemMenuBarIcon::requireTray() const
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        throw std::runtime_error("no system tray on this desktop");
}

void SystemMenuBarIcon::setIcon(const QString& resource)
{
    requireTray();
    QIcon icon(resource);
    icon.setIsMask(true); // a template image the system tints
    m_icon->setIcon(icon);
    // Shown after the icon is set, since QSystemTrayIcon complains when it is made visible without
    // one.
    m_icon->show();
}

void SystemMenuBarIcon::setToolTip(const QString& text)
{
    requireTray();
    m_icon->setToolTip(text);
}

static void fillMenu(QMenu* menu, const QList<TrayMenuItem>& items, MenuBarIcon* icon)
{
    for (const TrayMenuItem& item : items) {
        switch (item.kind) {
        case TrayMenuItem::Kind::separator:
            menu->addSeparator();
            break;
        case TrayMenuItem::Kind::submenu:
            fillMenu(menu->addMenu(item.label), item.children, icon);
            break;
        case TrayMenuItem::Kind::plain:
        case TrayMenuItem::Kind::check: {
            QAction* action = menu->addAction(item.label);
            action->setEnabled(!item.disabled);
            if (item.kind == TrayMenuItem::Kind::check) {
                action->setCheckable(true);
                action->setChecked(item.checked);
            }
            const QString key = item.key.value_or(QString());
            // The key is captured by value because the item list may be gone by the time of the
            // click. With the icon as context object, the connection ends when the icon is
            // destroyed.
            QObject::connect(action, &QAction::triggered, icon, [icon, key] { Q_EMIT icon->itemClicked(key); });
            break;
        }
        }
    }
}

void SystemMenuBarIcon::setMenu(const QList<TrayMenuItem>& items)
{
    requireTray();
    m_menu->clear();
    // clear() drops the actions, but submenus made by addMenu(title) are child objects that would
    // pile up with each rebuild.
    qDeleteAll(m_menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)); // the old submenus
    fillMenu(m_menu.get(), items, this);
}

void SystemMenuBarIcon::popUpMenu()
{
    m_menu->popup(QCursor::pos());
}

void SystemMenuBarIcon::remove()
{
    m_icon->hide();
}

} // namespace vorn
