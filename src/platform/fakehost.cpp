/*
 * Plays the native host in memory, answering method calls from a table of functions keyed by
 * channel and method. A call from the application first passes the silence check, then answer()
 * records it and runs the registered function. Calls in the other direction go through
 * callApplication() to the handler set on the channel. Channels are made on first request and
 * belong to the host, so both directions meet on the same object for a given name.
 */
#include "platform/fakehost.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <qcorosignal.h>

namespace vorn {

class FakeMethodChannel final : public MethodChannel {
public:
    FakeMethodChannel(QString name, FakeHost* host)
        : MethodChannel(std::move(name), host)
        , m_host(host)
    {
    }

    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override
    {
        // Silence wins over a registered answer. The call is recorded here because answer(), which
        // records the others, is not reached. The check is made once, so clearAnswer() does not
        // release a call that is already waiting.
        if (m_host->isSilent(name(), method)) {
            m_host->m_calls.append({ name(), method, arguments });
            co_await qCoro(m_host, &QObject::destroyed);
            throw PlatformException(QStringLiteral("gone"), QStringLiteral("the host went away"));
        }
        co_return m_host->answer(name(), method, arguments);
    }

    // Takes its parameters by value because the handler receives references to them, which must
    // stay valid while it is suspended. What the handler throws reaches the awaiting caller.
    QCoro::Task<QVariant> deliver(QString method, QVariant arguments)
    {
        if (!m_handler)
            throw MissingPluginException(method);
        co_return co_await m_handler(method, arguments);
    }

private:
    FakeHost* m_host;
};

// The line break keeps the two names apart: "ab" with "c" and "a" with "bc" would otherwise share
// the key "abc".
static QString answerKey(const QString& channel, const QString& method) { return channel + QChar(u'\n') + method; }

MethodChannel* FakeHost::methodChannel(const QString& name)
{
    // A reference to the table's slot: an unknown name inserts a null pointer, which the
    // assignment below then fills.
    auto*& channel = m_methods[name];
    if (!channel)
        channel = new FakeMethodChannel(name, this);
    return channel;
}

EventChannel* FakeHost::eventChannel(const QString& name)
{
    auto*& channel = m_events[name];
    if (!channel)
        channel = new EventChannel(name, this);
    return channel;
}

void FakeHost::setAnswer(const QString& channel, const QString& method, Answer answer)
{
    m_answers.insert(answerKey(channel, method), std::move(answer));
}

void FakeHost::setAnswer(const QString& channel, const QString& method, const QVariant& value)
{
    // Wraps the value in a function that ignores the arguments. It replaces an earlier answer but
    // does not lift setSilent(); clearAnswer() does that.
    setAnswer(channel, method, [value](const QVariant&) { return value; });
}

void FakeHost::clearAnswer(const QString& channel, const QString& method)
{
    m_answers.remove(answerKey(channel, method));
    m_silent.remove(answerKey(channel, method));
}

void FakeHost::setSilent(const QString& channel, const QString& method) { m_silent.insert(answerKey(channel, method)); }

bool FakeHost::isSilent(const QString& channel, const QString& method) const
{
    return m_silent.contains(answerKey(channel, method));
}

void FakeHost::answerDeviceQueries(const QVariantList& apps, const QVariantMap& permissions)
{
    const QString vpn = QStringLiteral("vorn/vpn");
    setAnswer(vpn, QStringLiteral("apps"), QVariant(apps));
    // A small square in a colour of the package's name stands for its icon.
    setAnswer(vpn, QStringLiteral("appIcon"), [](const QVariant& arguments) {
        const QString package = arguments.toMap().value(QStringLiteral("package")).toString();
        QImage image(48, 48, QImage::Format_ARGB32);
        // The hash picks the hue, so repeated requests for a package give the same colour. The
        // remainder keeps it within 0 to 359: a hash of 725 gives hue 5.
        image.fill(QColor::fromHsv(int(qHash(package) % 360), 160, 210));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return QVariant(bytes);
    });
    setAnswer(vpn, QStringLiteral("permissions"), QVariant(permissions));
    // Reports success without changing anything: "permissions" goes on returning the map captured
    // above.
    setAnswer(vpn, QStringLiteral("openPermission"), QVariant(true));
}

QList<FakeHost::Call> FakeHost::callsTo(const QString& channel, const QString& method) const
{
    QList<Call> out;
    for (const Call& c : m_calls)
        if (c.channel == channel && c.method == method)
            out << c;
    return out;
}

QVariant FakeHost::answer(const QString& channel, const QString& method, const QVariant& arguments)
{
    // Recorded before the lookup, so calls that end in MissingPluginException also show up in
    // calls().
    m_calls.append({channel, method, arguments});
    const auto it = m_answers.constFind(answerKey(channel, method));
    if (it == m_answers.constEnd())
        throw MissingPluginException(method);
    return (*it)(arguments);
}

void FakeHost::answerClipboardImage(qint64 maxBytes)
{
    setAnswer(QStringLiteral("vorn_vpn_channel"), QStringLiteral("getClipboardImage"), [maxBytes](const QVariant&) {
        // The clipboard is read at each call, not when the answer is registered.
        const QClipboard* clipboard = QGuiApplication::clipboard();
        const QImage image = clipboard ? clipboard->image() : QImage();
        if (image.isNull())
            return QVariant();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // The limit applies to the encoded PNG, not to the pixels, and is inclusive: with maxBytes
        // 1000, 1000 bytes pass and 1001 give the text.
        if (bytes.size() > maxBytes)
            return QVariant(QStringLiteral("too_large"));
        return QVariant(QVariantMap { { QStringLiteral("bytes"), bytes } });
    });
}

void FakeHost::answerDeviceQueries()
{
    const auto app = [](const char* package, const char* label, bool system) {
        return QVariant(QVariantMap { { QStringLiteral("package"), QString::fromLatin1(package) },
            { QStringLiteral("label"), QString::fromUtf8(label) }, { QStringLiteral("system"), system } });
    };
    // Labels hold Cyrillic text, hence the UTF-8 decoding above. "autostart" carries a text where
    // the other permissions carry a bool.
    answerDeviceQueries(
        { app("org.telegram.messenger", "Telegram", false), app("ru.sberbankmobile", "СберБанк", false),
            app("ru.yandex.taxi", "Яндекс Go", false), app("com.android.chrome", "Chrome", true),
            app("ru.example.shop", "Магазин", false), app("com.android.settings", "Настройки", true) },
        { { QStringLiteral("notifications"), false }, { QStringLiteral("battery"), false },
            { QStringLiteral("camera"), true }, { QStringLiteral("install"), true },
            { QStringLiteral("autostart"), QStringLiteral("appDetails") } });
}

// Nothing is queued: an event sent before a slot is connected to the channel is lost.
void FakeHost::sendEvent(const QString& channel, const QVariant& value) { Q_EMIT eventChannel(channel)->event(value); }

QCoro::Task<QVariant> FakeHost::callApplication(const QString& channel, const QString& method, const QVariant& arguments)
{
    // The cast relies on methodChannel() filling its table with FakeMethodChannel objects alone. A
    // channel the application never asked for is created here, has no handler, and so ends in
    // MissingPluginException.
    auto* ch = static_cast<FakeMethodChannel*>(methodChannel(channel));
    co_return co_await ch->deliver(method, arguments);
}

} // namespace vorn
