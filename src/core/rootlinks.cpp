/*
 * Brings links and shortcuts from the host's channel to the controller. They arrive in two ways,
 * as calls to the installed handler while the application runs and as answers to the questions
 * asked at the start, and both ways end in openLink() and runShortcut(). The outcome of a link
 * goes back to the user through the Ui callbacks, either of which may be empty.
 */
#include "core/rootlinks.h"

#include "core/appcontroller.h"
#include "base/detached.h"
#include "core/vpnconnection.h"
#include "platform/channels.h"
#include "platform/platformflags.h"

#include <QPointer>

namespace vorn {

namespace {

const QString kLinksChannel = QStringLiteral("vorn/links");
const QString kTag = QStringLiteral("App");

// The host's answer as text, none for null.
std::optional<QString> textOf(const QVariant& value)
{
    // Without this test a null answer would become an empty string and be opened as a link.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

} // namespace

QStringList deepLinksIn(const QStringList& arguments)
{
    QStringList links;
    for (const QString& argument : arguments) {
        if (argument.startsWith(QStringLiteral("vorn:")))
            links << argument;
    }
    return links;
}

RootLinks::RootLinks(AppController& controller, PlatformHost& host, Ui ui, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
    , m_host(host)
    , m_ui(std::move(ui))
{
}

void RootLinks::initState()
{
    if (!PlatformFlags::isAndroid())
        return;
    // The channel keeps the handler and may outlive this object, so the handler holds a QPointer
    // and answers with an empty value once the object is gone.
    QPointer<RootLinks> self(this);
    m_host.methodChannel(kLinksChannel)
        ->setMethodCallHandler([self](const QString& method, const QVariant& arguments) -> QCoro::Task<QVariant> {
            if (!self)
                co_return QVariant();
            co_return co_await self->onLinkCall(method, arguments);
        });
    fireAndForget(askInitial(), kTag, QStringLiteral("starting link"));
}

QCoro::Task<> RootLinks::askInitial()
{
    QPointer<RootLinks> self(this);
    MethodChannel* channel = m_host.methodChannel(kLinksChannel);
    const std::optional<QString> link = textOf(co_await channel->invokeMethod(QStringLiteral("initial")));
    if (!self)
        co_return;
    // The starting link is dealt with to its end before the shortcut is asked for, so the two do
    // not act at once. The object can go during either wait, hence the repeated tests.
    if (link)
        co_await openLink(*link);
    if (!self)
        co_return;
    const std::optional<QString> shortcut = textOf(co_await channel->invokeMethod(QStringLiteral("initialShortcut")));
    if (self && shortcut)
        co_await runShortcut(*shortcut);
}

QCoro::Task<QVariant> RootLinks::onLinkCall(QString method, QVariant arguments)
{
    if (method == u"open")
        co_await openLink(arguments.toString());
    else if (method == u"shortcut")
        co_await runShortcut(arguments.toString());
    co_return QVariant();
}

QCoro::Task<> RootLinks::openLink(QString text)
{
    QPointer<RootLinks> self(this);
    const AppController::LinkOutcome outcome = co_await m_controller.openLink(std::move(text));
    if (!self)
        co_return;
    if (outcome.selectFirstTab && m_ui.selectFirstTab)
        m_ui.selectFirstTab();
    if (outcome.message && m_ui.snackBar)
        m_ui.snackBar(*outcome.message);
}

QCoro::Task<> RootLinks::runShortcut(QString name)
{
    // A connection that is still starting counts as active: "connect" then does nothing and
    // "disconnect" stops it. Being active implies a non-null vpn, which the last branch relies on.
    VpnConnection* vpn = m_controller.vpn();
    const bool active = vpn && (vpn->status() == VpnStatus::running || vpn->status() == VpnStatus::starting);
    if (name == u"connect" && !active)
        co_await m_controller.connect();
    else if (name == u"disconnect" && active)
        co_await vpn->stop(QStringLiteral("shortcut"));
}

} // namespace vorn
