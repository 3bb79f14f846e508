/*
 * Keeps an editable JSON text for one location, loads it from the controller's location list and
 * writes the edited version back as an override. Setting a new controller or name reloads the
 * text, dropping unsaved edits. QML calls the start functions, which launch the save and revert
 * coroutines detached; save parses the text first and hands over only a JSON object. Success ends
 * in a toast and done(), while a failed parse or save leaves its message in the error property.
 */
#include "home/serverconfig.h"

#include "base/detached.h"
#include "base/locations.h"
#include "look/haptics.h"
#include "look/toast.h"
#include "platform/outsidejson.h"
#include "store/settingsstore.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>

namespace vorn {

namespace {

const QString kRefused = QStringLiteral("Не сохранилось: ядро не принимает такую конфигурацию");

} // namespace

// The replace handler turns invalid UTF-8 into U+FFFD; with the default strict handler dump()
// would throw on such a string.
QString serverConfigText(const nlohmann::ordered_json& document)
{
    return QString::fromStdString(document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

ServerConfigState::ServerConfigState(QObject* parent)
    : QObject(parent)
{
}

void ServerConfigState::setController(AppController* controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    load();
}

void ServerConfigState::setLocationName(const QString& name)
{
    if (m_name == name)
        return;
    m_name = name;
    load();
}

// Looked up anew on each call, so no copy of the location is kept between calls; none without a
// controller.
std::optional<Location> ServerConfigState::location() const
{
    return m_controller ? m_controller->findLocation(m_name) : std::nullopt;
}

// Both texts are set before either signal, so a handler never sees a new initial text beside an
// old edited one. An unknown location gives empty texts.
void ServerConfigState::load()
{
    const auto found = location();
    m_initialText = found ? serverConfigText(found->config()) : QString();
    m_text = m_initialText;
    Q_EMIT locationChanged();
    Q_EMIT textChanged();
}

void ServerConfigState::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    setError({});
}

bool ServerConfigState::overridden() const
{
    return m_controller && m_controller->settings().configOverrides().contains(m_name);
}

QString ServerConfigState::subtitle() const
{
    const auto found = location();
    const QString name = found ? locationDisplayName(*found) : m_name;
    return overridden() ? name + QStringLiteral(" · изменено вами") : name;
}

std::optional<nlohmann::ordered_json> ServerConfigState::parseEditor()
{
    // Pasted text is outside text: it goes through the parser of outside JSON.
    JsonProblem problem;
    auto document = parseOutsideJson(m_text.toStdString(), &problem);
    if (document && document->is_object())
        return document;
    // This default stands when the text parsed but is not an object, such as [1, 2].
    QString message = QStringLiteral("ожидался объект");
    if (!document && problem.parserMessage.empty()) {
        message = QString::fromStdString(problem.reason);
    } else if (!document) {
        // The reader's message without its "[json.exception...]" prefix.
        message = QString::fromStdString(problem.parserMessage);
        // For "[x] bad" the bracket is found at 2, and mid(4) leaves "bad". A message without the
        // prefix is kept whole.
        const int end = message.indexOf(QLatin1String("] "));
        if (message.startsWith(QLatin1Char('[')) && end > 0)
            message = message.mid(end + 2);
    }
    setError(QStringLiteral("JSON с ошибкой: ") + message);
    return std::nullopt;
}

// Returns false without an error text when a save is already running or the location can't be
// found.
QCoro::Task<bool> ServerConfigState::save()
{
    const auto found = location();
    if (m_saving || !m_controller || !found)
        co_return false;
    const auto document = parseEditor();
    if (!document)
        co_return false;
    haptic(true);
    // Set before the first suspension, so a second save started meanwhile stops at the m_saving
    // check.
    setSaving(true);
    setError({});
    // The page may be destroyed while the store call is suspended; after the co_await, members may
    // be touched only once this pointer is checked.
    QPointer self(this);
    bool stored = false;
    try {
        co_await m_controller->saveConfigOverride(*found, *document);
        stored = true;
    } catch (...) {
    }
    if (!self)
        co_return stored;
    setSaving(false);
    if (!stored) {
        setError(kRefused);
        co_return false;
    }
    toast(QStringLiteral("Конфигурация сохранена"));
    Q_EMIT done();
    co_return true;
}

QCoro::Task<> ServerConfigState::revert()
{
    const auto found = location();
    if (!m_controller || !found)
        co_return;
    haptic(false);
    QPointer self(this);
    try {
        // No document in place of an edited one: this is what separates a revert from a save.
        co_await m_controller->saveConfigOverride(*found, std::nullopt);
    } catch (...) {
        co_return;
    }
    if (!self)
        co_return;
    toast(QStringLiteral("Вернули как в подписке"));
    Q_EMIT done();
}

void ServerConfigState::startSave()
{
    // The pointer is a parameter, not a capture: parameters are copied into the coroutine frame,
    // whereas captures would die with the lambda object when this function returns.
    auto run = [](QPointer<ServerConfigState> state) -> QCoro::Task<> {
        if (state)
            co_await state->save();
    };
    fireAndForget(run(this), QStringLiteral("Config"), QStringLiteral("save override"));
}

void ServerConfigState::startRevert()
{
    auto run = [](QPointer<ServerConfigState> state) -> QCoro::Task<> {
        if (state)
            co_await state->revert();
    };
    fireAndForget(run(this), QStringLiteral("Config"), QStringLiteral("revert override"));
}

void ServerConfigState::copy()
{
    QGuiApplication::clipboard()->setText(m_text);
    toast(QStringLiteral("Скопировано"));
}

void ServerConfigState::setError(const QString& error)
{
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void ServerConfigState::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    Q_EMIT savingChanged();
}

// Without a QML engine, as for an object created in plain C++, nothing is shown.
void ServerConfigState::toast(const QString& text)
{
    if (QQmlEngine* engine = qmlEngine(this))
        ToastHost::of(*engine)->show(text, SnackTone::success);
}

void ServerConfigState::haptic(bool confirm)
{
    if (QQmlEngine* engine = qmlEngine(this)) {
        if (confirm)
            Haptics::of(*engine)->hapticConfirm();
        else
            Haptics::of(*engine)->hapticTap();
    }
}

} // namespace vorn
