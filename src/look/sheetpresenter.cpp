/*
 * Shows QML content in a modal frame and suspends the calling coroutine until the sheet ends.
 * present() creates a SheetRequest and its frame, records the request in m_open and awaits it. A
 * value from close(), a dismissal, or the death of the frame or the context item ends in finish(),
 * which fills the shared SheetWait once and queues the resumption. Presenter, request and
 * component can be deleted during that wait, so they are held in QPointers.
 */
#include "look/sheetpresenter.h"

#include "platform/platformflags.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <utility>

namespace vorn {

Q_LOGGING_CATEGORY(lcSheets, "vorn.look.sheets")

namespace {

const QUrl kFrameUrl(QStringLiteral("qrc:/qt/qml/Vorn/Look/SheetFrame.qml"));

// Resumes later from the event loop: never inside the handler or destructor
// that ended the request.
void resumeQueued(const std::shared_ptr<SheetWait>& state)
{
    // No waiter means nobody has awaited yet; a later await sees done and does not suspend.
    if (!state->waiter)
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state] {
            // Emptying the slot before resuming means a handle is resumed at most once, and the
            // captured shared_ptr keeps the state alive when the request is already gone.
            if (auto handle = std::exchange(state->waiter, {}))
                handle.resume();
        },
        Qt::QueuedConnection);
}

} // namespace

namespace {

QQuickItem* firstStackView(QQuickItem* root)
{
    if (!root || root->inherits("QQuickStackView"))
        return root;
    const auto children = root->childItems();
    for (QQuickItem* child : children)
        if (QQuickItem* found = firstStackView(child))
            return found;
    return nullptr;
}

} // namespace

QQuickItem* pageStackOf(QQmlEngine& engine, QQuickItem* context)
{
    QQuickItem* stack = context;
    while (stack && !stack->inherits("QQuickStackView"))
        stack = stack->parentItem();
    if (!stack && context && context->window()) {
        // Reached when the walk up ran out of parents; with a null context or no window the result
        // is null and open sheets stay.
        SheetPresenter::of(engine)->dismissAll();
        stack = firstStackView(context->window()->contentItem());
    }
    return stack;
}

double sheetWidth(SheetKind kind, double windowWidth, bool phone)
{
    if (kind == SheetKind::bottomSheet && phone)
        return windowWidth;
    // A dialog in a 400 wide window gets min(560, 400 - 48) = 352, in a 1000 wide one 560; below
    // 48 the outer max keeps the width at 0.
    const double margin = kind == SheetKind::dialog ? 48 : 0;
    return std::max(0.0, std::min(kSheetMaxWidth, windowWidth - margin));
}

bool SheetRequest::Awaiter::await_ready() const noexcept { return state->done; }

void SheetRequest::Awaiter::await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }

std::optional<QVariant> SheetRequest::Awaiter::await_resume() { return state->result; }

SheetRequest::SheetRequest(QObject* parent)
    : QObject(parent)
    , m_state(std::make_shared<SheetWait>())
{
}

SheetRequest::~SheetRequest()
{
    // Deleting an open request ends it without a value: result stays empty, and finished() is not
    // emitted.
    if (!m_state->done) {
        m_state->done = true;
        resumeQueued(m_state);
    }
}

void SheetRequest::close(const QVariant& value) { finish(value); }

void SheetRequest::dismiss() { finish(std::nullopt); }

void SheetRequest::finish(std::optional<QVariant> value)
{
    // The first ending wins: the frame's destroyed signal arriving after a close(value) changes
    // nothing.
    if (m_state->done)
        return;
    m_state->done = true;
    m_state->result = std::move(value);
    resumeQueued(m_state);
    Q_EMIT finished();
}

SheetPresenter::SheetPresenter(QObject* parent)
    : QObject(parent)
{
}

SheetPresenter::~SheetPresenter() = default;

SheetPresenter* SheetPresenter::of(QQmlEngine& engine)
{
    auto* presenter = engine.findChild<SheetPresenter*>(QString(), Qt::FindDirectChildrenOnly);
    if (!presenter) {
        presenter = new SheetPresenter(&engine);
        // The engine deletes the presenter as its child; this keeps QML from claiming ownership as
        // well.
        QJSEngine::setObjectOwnership(presenter, QJSEngine::CppOwnership);
    }
    return presenter;
}

int SheetPresenter::openCount() const
{
    // Ended requests stay in m_open until their coroutine resumes, so only those still open are
    // counted.
    return int(std::count_if(m_open.begin(), m_open.end(), [](const auto& r) { return r && r->isOpen(); }));
}

void SheetPresenter::dismissAll()
{
    // Iterates a copy, since dismiss() emits finished() and a handler may open another sheet and
    // alter m_open.
    const auto open = m_open;
    for (const auto& request : open)
        if (request)
            request->dismiss();
}

QCoro::Task<std::optional<QVariant>> SheetPresenter::present(
    QQuickItem* context, QUrl content, QVariantMap properties, SheetKind kind)
{
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (!engine) {
        qCWarning(lcSheets) << "no QML engine to show" << content;
        co_return std::nullopt;
    }
    QPointer<QQmlComponent> component(new QQmlComponent(engine, content, this));
    if (!component->isReady()) {
        qCWarning(lcSheets).noquote() << component->errorString();
        delete component;
        co_return std::nullopt;
    }
    QPointer<SheetPresenter> self(this);
    const auto result = co_await present(context, component, std::move(properties), kind);
    if (component)
        component->deleteLater();
    co_return result;
}

QCoro::Task<std::optional<QVariant>> SheetPresenter::present(
    QQuickItem* context, QQmlComponent* content, QVariantMap properties, SheetKind kind)
{
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    QQuickWindow* window = context ? context->window() : nullptr;
    if (!engine || !window || !content) {
        qCWarning(lcSheets) << "a sheet needs a shown screen item and its content";
        co_return std::nullopt;
    }
    QPointer<SheetRequest> request(new SheetRequest(this));
    // Inserted last, so it replaces an entry of that name from the caller.
    properties.insert(QStringLiteral("sheet"), QVariant::fromValue<QObject*>(request));
    const QVariantMap frameProperties {
        { QStringLiteral("parent"), QVariant::fromValue<QObject*>(window->contentItem()) },
        { QStringLiteral("request"), QVariant::fromValue<QObject*>(request) },
        { QStringLiteral("dialog"), kind == SheetKind::dialog },
        { QStringLiteral("phone"), PlatformFlags::isAndroid() },
        { QStringLiteral("content"), QVariant::fromValue<QObject*>(content) },
        { QStringLiteral("contentProperties"), properties },
    };
    QQmlComponent frameComponent(engine, kFrameUrl);
    // In the engine's own context: the frame outlives the screen's, and a
    // screen that goes takes its sheet with it.
    QObject* frame = frameComponent.createWithInitialProperties(frameProperties, engine->rootContext());
    if (!frame) {
        qCWarning(lcSheets).noquote() << frameComponent.errorString();
        delete request;
        co_return std::nullopt;
    }
    // The frame plays its exit and then goes; a frame that goes first
    // (its window closed) dismisses the request.
    frame->setParent(this);
    // closed() is declared in QML and has no C++ member pointer, hence the connection by name.
    QObject::connect(frame, SIGNAL(closed()), frame, SLOT(deleteLater()));
    QObject::connect(frame, &QObject::destroyed, request, &SheetRequest::dismiss);
    QObject::connect(context, &QObject::destroyed, request, &SheetRequest::dismiss);
    QObject::connect(request, &SheetRequest::finished, this, &SheetPresenter::openCountChanged);
    // Listed before the signal, so openCount already includes it when bindings read it again.
    m_open.append(request);
    Q_EMIT openCountChanged();
    QMetaObject::invokeMethod(frame, "open");

    QPointer<SheetPresenter> self(this);
    const auto result = co_await request->wait();
    // If the request was deleted meanwhile, its pointer is null here and removeAll clears the dead
    // entries.
    if (self)
        self->m_open.removeAll(request);
    if (request)
        request->deleteLater();
    co_return result;
}

} // namespace vorn
