/*
 * Derives a small set of colours from the current scheme and passes them to the Android host over
 * a method channel. A theme change runs syncTheme(), then sync(), which compares a text signature
 * with the last one and, if it differs, schedules send() for a later turn of the event loop. The
 * host pointer is read only when send() runs.
 */
#include "look/panelcolours.h"

#include "look/looksource.h"
#include "base/detached.h"
#include "look/theme.h"
#include "platform/channels.h"
#include "platform/platformflags.h"

#include <QQmlEngine>
#include <QTimer>

#include <cmath>

namespace vorn {

namespace {

qint64 argb(QRgb colour)
{
    // Widened as unsigned, so an opaque colour stays positive: 0xFF7B2CBF becomes 4286262463
    // rather than a negative number.
    return qint64(quint32(colour));
}

// Replaces the colour's own alpha. The value is a fraction from 0 to 1, rounded to a byte: 0.12 *
// 255 = 30.6 gives 31.
qint64 withAlpha(QRgb colour, double alpha)
{
    return argb(qRgba(qRed(colour), qGreen(colour), qBlue(colour), int(std::lround(alpha * 255))));
}

} // namespace

QList<QPair<QString, qint64>> panelColourMap(const ColorScheme& s)
{
    // The keys are the argument names sent to the host, so they have to match what it reads. The
    // "on" badge reverses the panel's own pair, primary on onPrimary.
    return {
        { QStringLiteral("off_bg"), argb(s[ColorRole::surfaceContainerHigh]) },
        { QStringLiteral("off_fg"), argb(s[ColorRole::onSurface]) },
        { QStringLiteral("off_fg2"), argb(s[ColorRole::onSurfaceVariant]) },
        { QStringLiteral("off_badge_bg"), argb(s[ColorRole::primaryContainer]) },
        { QStringLiteral("off_badge_fg"), argb(s[ColorRole::onPrimaryContainer]) },
        { QStringLiteral("off_decor"), withAlpha(s[ColorRole::primary], 0.12) },
        { QStringLiteral("on_bg"), argb(s[ColorRole::primary]) },
        { QStringLiteral("on_fg"), argb(s[ColorRole::onPrimary]) },
        { QStringLiteral("on_fg2"), withAlpha(s[ColorRole::onPrimary], 0.8) },
        { QStringLiteral("on_badge_bg"), argb(s[ColorRole::onPrimary]) },
        { QStringLiteral("on_badge_fg"), argb(s[ColorRole::primary]) },
        { QStringLiteral("on_decor"), withAlpha(s[ColorRole::onPrimary], 0.18) },
    };
}

// Depends on the order of entries as well as their values, which is why the map is a list with a
// fixed order.
QString panelColourSignature(const QList<QPair<QString, qint64>>& map)
{
    QStringList parts;
    for (const auto& [key, value] : map)
        parts << key << QString::number(value);
    return parts.join(u',');
}

PanelColourSync::PanelColourSync(QObject* parent)
    : QObject(parent)
{
}

void PanelColourSync::setController(QObject* controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    if (const LookSource* source = lookSourceOf(controller))
        m_host = source->lookHost();
    Q_EMIT controllerChanged();
    // A theme set earlier through setTheme() is kept. Without a QML engine for this object none is
    // found, and nothing is synced yet.
    if (!m_theme) {
        if (QQmlEngine* engine = qmlEngine(this))
            setTheme(Theme::of(*engine));
    }
}

void PanelColourSync::setTheme(Theme* theme)
{
    if (m_theme)
        m_theme->disconnect(this);
    m_theme = theme;
    if (m_theme)
        connect(m_theme, &Theme::changed, this, &PanelColourSync::syncTheme);
    // Syncs at once, since the theme may already hold a scheme and not emit a change soon.
    syncTheme();
}

void PanelColourSync::syncTheme()
{
    if (m_theme)
        sync(m_theme->current().scheme);
}

bool PanelColourSync::sync(const ColorScheme& scheme)
{
    if (!PlatformFlags::isAndroid())
        return false;
    const auto map = panelColourMap(scheme);
    const QString signature = panelColourSignature(map);
    // The stored signature is empty until the first sync, so the first scheme always counts as
    // new.
    if (m_lastSignature == signature)
        return false;
    // Recorded before the timer fires, so repeated changes to the same scheme in the meantime do
    // not queue another send.
    m_lastSignature = signature;
    QVariantMap arguments;
    for (const auto& [key, value] : map)
        arguments.insert(key, value);
    // After the frame that shows the new scheme.
    QTimer::singleShot(0, this, [this, arguments] {
        // The arguments are captured by copy because the scheme may be gone by now; with this
        // object as the timer's context, the call is dropped if it is destroyed first.
        fireAndForget(send(arguments), QStringLiteral("App"), QStringLiteral("panel colours"));
    });
    // True means a send was scheduled, not that the host received it.
    return true;
}

// Takes the map by value so that the coroutine owns it while suspended, after the caller's copy is
// gone.
QCoro::Task<> PanelColourSync::send(QVariantMap map)
{
    QPointer<PlatformHost> host = m_host;
    if (!host)
        co_return;
    try {
        co_await host->methodChannel(QStringLiteral("vorn/vpn"))->invokeMethod(QStringLiteral("widgetTheme"), map);
    } catch (...) {
        // A missing or failing panel on the host changes nothing here.
    }
}

} // namespace vorn
