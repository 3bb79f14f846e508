/*
 * Finds the phone's address for the LAN page, checks the two typed ports and assembles the
 * settings of the shared SOCKS5 and HTTP inbounds. Address search runs over a list from a
 * replaceable lister, so it can be fed made-up interfaces. Ports go from text through
 * parseLanPorts to saveLanProxyPorts, and lanProxySettings later reads them back from the settings
 * store together with the credentials.
 */
#include "config/lansharing.h"

#include "store/settingsstore.h"

#include <QNetworkInterface>

namespace vorn {

namespace {

constexpr int kMinLanPort = 1024;
constexpr int kMaxLanPort = 65535;

} // namespace

QList<InterfaceAddress> systemInterfaceAddresses()
{
    QList<InterfaceAddress> out;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : iface.addressEntries())
            out.append({iface.name(), entry.ip().toString(), entry.ip().isLoopback()});
    }
    return out;
}

std::optional<QString> findLanAddress(const InterfaceLister& lister)
{
    for (const InterfaceAddress& a : lister()) {
        if (a.interfaceName.startsWith(QStringLiteral("tun")) || a.loopback)
            continue;
        // The first match in the lister's order wins; the order of the prefixes gives no range
        // preference over another.
        if (a.address.startsWith(QStringLiteral("192.168.")) || a.address.startsWith(QStringLiteral("10."))
            || a.address.startsWith(QStringLiteral("172.")))
            return a.address;
    }
    return std::nullopt;
}

std::optional<QString> findLanAddress() { return findLanAddress(systemInterfaceAddresses); }

QString lanPortsProblem(const QString& socksText, const QString& httpText)
{
    const auto portProblem = [](const QString& text, const QString& name) -> QString {
        bool ok = false;
        const int port = text.trimmed().toInt(&ok);
        // Empty text also fails toInt, so it is tested first to get its own message.
        if (text.trimmed().isEmpty())
            return QStringLiteral("Укажите порт ") + name;
        if (!ok || port < kMinLanPort || port > kMaxLanPort)
            return QStringLiteral("Порт ") + name + QStringLiteral(" — число от 1024 до 65535");
        return {};
    };
    if (QString problem = portProblem(socksText, QStringLiteral("SOCKS5")); !problem.isEmpty())
        return problem;
    if (QString problem = portProblem(httpText, QStringLiteral("HTTP")); !problem.isEmpty())
        return problem;
    // Compares the numbers, not the texts: "1080" and " 01080 " are the same port and are refused.
    if (socksText.trimmed().toInt() == httpText.trimmed().toInt())
        return QStringLiteral("Порты SOCKS5 и HTTP должны отличаться");
    return {};
}

std::optional<std::pair<int, int>> parseLanPorts(const QString& socksText, const QString& httpText)
{
    if (!lanPortsProblem(socksText, httpText).isEmpty())
        return std::nullopt;
    return std::pair{socksText.trimmed().toInt(), httpText.trimmed().toInt()};
}

void saveLanProxyPorts(SettingsStore& settings, int socksPort, int httpPort)
{
    settings.setSocksPort(socksPort);
    settings.setHttpPort(httpPort);
}

std::optional<LanProxySettings> lanProxySettings(SettingsStore& settings)
{
    if (!settings.lanProxyEnabled())
        return std::nullopt;
    auto user = settings.lanUser();
    auto password = settings.lanPassword();
    // If either half is missing, both are replaced, so the stored user and password come from one
    // generated endpoint. They are stored before returning, which makes later calls give the same
    // pair.
    if (!user || !password) {
        const LocalEndpoint fresh = LocalEndpoint::random();
        user = QStringLiteral("vorn") + fresh.user().left(4);
        password = fresh.password().left(12);
        settings.setLanUser(*user);
        settings.setLanPassword(*password);
    }
    return LanProxySettings{*user, *password, settings.socksPort(), settings.httpPort()};
}

} // namespace vorn
