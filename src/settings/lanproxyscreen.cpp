/*
 * Feeds the LAN sharing page from the controller's settings and writes its edits back. The getters
 * read the settings at every call, so apart from the address nothing is cached here, and the
 * controller's changed signal is passed on to make QML ask them again. The switch is stored
 * through the controller at once, while typed ports arrive only with leave(), which stores them if
 * they parse and then has the tunnel reconnected.
 */
#include "settings/lanproxyscreen.h"

#include "base/detached.h"
#include "look/toast.h"
#include "store/settingsstore.h"

#include <QQmlEngine>

namespace vorn {

QStringList lanConnectionLines(const SettingsStore& settings, const std::optional<QString>& address)
{
    // The switch can be on before a user name exists; the dereference of lanUser() below relies on
    // this test.
    if (!settings.lanProxyEnabled() || !settings.lanUser())
        return {};
    // With no address found the lines still appear: port 1080 gives "SOCKS5  адрес телефона в
    // Wi-Fi:1080".
    const QString host = address.value_or(LanProxyScreenState::kAddressPlaceholder);
    return { QStringLiteral("SOCKS5  ") + host + u':' + QString::number(settings.socksPort()),
        QStringLiteral("HTTP    ") + host + u':' + QString::number(settings.httpPort()),
        QStringLiteral("Логин   ") + *settings.lanUser(),
        QStringLiteral("Пароль  ") + settings.lanPassword().value_or(QString()) };
}

LanProxyScreenState::LanProxyScreenState(QObject* parent)
    : QObject(parent)
{
}

void LanProxyScreenState::setControllerObject(QObject* controller)
{
    // An object of another type casts to null and so detaches the page.
    setController(qobject_cast<AppController*>(controller));
}

void LanProxyScreenState::setController(AppController* controller)
{
    if (controller == m_controller)
        return;
    // Without this a replaced controller would go on triggering changed().
    QObject::disconnect(m_listener);
    m_controller = controller;
    if (m_controller) {
        m_listener = connect(m_controller, &AppController::changed, this, &LanProxyScreenState::changed);
        // Looked up once when the page opens.
        m_address = m_lister ? findLanAddress(m_lister) : findLanAddress();
    }
    Q_EMIT changed();
}

bool LanProxyScreenState::enabled() const { return m_controller && m_controller->settings().lanProxyEnabled(); }

QString LanProxyScreenState::socksText() const
{
    return m_controller ? QString::number(m_controller->settings().socksPort()) : QString();
}

QString LanProxyScreenState::httpText() const
{
    return m_controller ? QString::number(m_controller->settings().httpPort()) : QString();
}

QStringList LanProxyScreenState::connectionLines() const
{
    return m_controller ? lanConnectionLines(m_controller->settings(), m_address) : QStringList();
}

void LanProxyScreenState::setEnabled(bool on)
{
    if (!m_controller)
        return;
    // The lambda takes the value by copy, as it may run after this call has returned.
    fireAndForget(m_controller->changeSetting([on](SettingsStore& settings) { settings.setLanProxyEnabled(on); }),
        QStringLiteral("LAN"), QStringLiteral("switch"));
}

QString LanProxyScreenState::portsProblem(const QString& socksText, const QString& httpText) const
{
    return lanPortsProblem(socksText, httpText);
}

void LanProxyScreenState::leave(const QString& socksText, const QString& httpText)
{
    fireAndForget(leaveTask(socksText, httpText), QStringLiteral("LAN"), QStringLiteral("leave"));
}

// Takes its texts by value: a coroutine's reference parameters could dangle once it suspends.
QCoro::Task<> LanProxyScreenState::leaveTask(QString socksText, QString httpText)
{
    QPointer<AppController> controller = m_controller;
    if (!controller)
        co_return;
    // Both ports or neither: one bad field leaves the two stored values as they were.
    if (const auto ports = parseLanPorts(socksText, httpText))
        saveLanProxyPorts(controller->settings(), ports->first, ports->second);
    else if (QQmlEngine* engine = qmlEngine(this))
        // The page has closed: the toast says the typed ports were not kept.
        ToastHost::of(*engine)->show(
            QStringLiteral("Порты не сохранены. ") + lanPortsProblem(socksText, httpText), SnackTone::error);
    co_await controller->reconnectIfRunning();
}

} // namespace vorn
