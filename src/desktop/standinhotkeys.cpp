/*
 * Plays the host's part for global hotkeys inside the application. The constructor makes the fake
 * host store each binding list sent with setGlobalHotkeys, and an application-wide event filter
 * compares key presses with that list. A match goes back through the host as onHotkeyPressed, on
 * the same channel that carried the bindings.
 */
#include "desktop/standinhotkeys.h"

#include "base/detached.h"
#include "platform/fakehost.h"
#include "platform/keypositions.h"
#include "desktop/hotkeys.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace vorn {

StandInHotkeys::StandInHotkeys(FakeHost& host, QObject* parent)
    : QObject(parent)
    , m_host(host)
{
    m_host.setAnswer(GlobalHotkeys::kChannel, QStringLiteral("setGlobalHotkeys"), [this](const QVariant& arguments) {
        m_bindings = arguments.toList();
        return QVariant(); // nothing here takes the keys away
    });
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

StandInHotkeys::~StandInHotkeys()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool StandInHotkeys::eventFilter(QObject* watched, QEvent* event)
{
    // One key press can be delivered to the window and again to objects inside it; taking it at
    // the window alone keeps it from firing twice.
    if (event->type() != QEvent::KeyPress || !watched->isWindowType())
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const auto usage = KeyPositions::usageOf(*key);
    const auto name = usage ? hotkeyKeyName(*usage) : std::nullopt;
    if (!name || key->isAutoRepeat())
        return QObject::eventFilter(watched, event);
    const KeyPositions::Modifiers held = KeyPositions::modifiersOf(key->modifiers());
    for (const QVariant& binding : std::as_const(m_bindings)) {
        const QVariantMap b = binding.toMap();
        const KeyPositions::Modifiers wanted { b.value("ctrl").toBool(), b.value("alt").toBool(),
            b.value("shift").toBool(), b.value("meta").toBool() };
        // Modifiers must match exactly: with ctrl+shift+keyK held, a ctrl+keyK binding does not
        // fire.
        if (b.value("key").toString() != *name || !(wanted == held))
            continue;
        // The lambda captures nothing: the coroutine may outlive this call, and its parameters are
        // kept in its own frame, while captures would die with the lambda.
        auto pressing = [](FakeHost* host, QVariantMap arguments) -> QCoro::Task<> {
            co_await host->callApplication(GlobalHotkeys::kChannel, QStringLiteral("onHotkeyPressed"), arguments);
        };
        fireAndForget(pressing(&m_host, QVariantMap { { QStringLiteral("action"), b.value("action") } }),
            QStringLiteral("Hotkeys"), QStringLiteral("stand-in press"));
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vorn
