/*
 * Opens the application's main QML window on a desktop shell with fake host and menu bar parts,
 * and finds and clicks items in it. Lookups walk the visible item tree from the window's content
 * item, so they need a successful open() first. A tap goes from name to item, then waits for
 * transitions, scrolls the item into view, waits until it stops moving and clicks its centre.
 */
#include "peers/appwindow.h"

#include "peers/eventwait.h"
#include "peers/shellfakes.h"

#include "core/appcontroller.h"
#include "look/toast.h"
#include "platform/fakehost.h"
#include "platform/qmlengine.h"

#include <algorithm>

namespace vorn::test {

namespace {

// The visible items of that name, in paint order.
void shownItems(QQuickItem* root, const QString& name, QList<QQuickItem*>& found)
{
    // A hidden item ends the walk for its whole subtree. A parent is added before its children,
    // which lets callers take the last match as the topmost.
    if (!root || !root->isVisible())
        return;
    if (root->objectName() == name)
        found.append(root);
    const auto children = root->childItems();
    for (QQuickItem* child : children)
        shownItems(child, name, found);
}

} // namespace

QQuickItem* shownItem(QQuickItem* root, const std::function<bool(QQuickItem*)>& test)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (test(root))
        return root;
    const auto children = root->childItems();
    for (QQuickItem* child : children)
        if (QQuickItem* found = shownItem(child, test))
            return found;
    return nullptr;
}

AppWindow::~AppWindow()
{
    close();
}

bool AppWindow::open(AppController& controller, Clock* clock, FakeHost& host, QSize size)
{
    close();
    DesktopShell::Options options { LoginAgent(m_dir.path()), false, std::make_unique<FakeMenuBarIcon>() };
    m_shell = std::make_unique<DesktopShell>(controller, clock, &host, std::move(options));
    m_engine = std::make_unique<QQmlApplicationEngine>();
    prepareQmlEngine(*m_engine);
    // Passed as initial properties because the root object needs both while it is being created,
    // before load() returns.
    m_engine->setInitialProperties({ { QStringLiteral("controller"), QVariant::fromValue(&controller) },
        { QStringLiteral("shell"), QVariant::fromValue(m_shell.get()) } });
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Vorn/Shell/MainShell.qml")));
    // load() returns nothing; a QML file that fails to load shows up as an empty list of root
    // objects.
    if (m_engine->rootObjects().isEmpty())
        return false;
    m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().constFirst());
    m_window->resize(size);
    // As main() does: the desktop shell's toasts show in the window.
    QQmlEngine* engine = m_engine.get();
    m_shell->state()->setToastFunction([engine](const QString& text) { ToastHost::of(*engine)->showToast(text); });
    QCoro::waitFor(m_shell->setUp(m_window));
    return QTest::qWaitForWindowExposed(m_window);
}

void AppWindow::close()
{
    // The engine goes before the shell because the QML root holds a pointer to the shell.
    m_window = nullptr;
    m_engine.reset();
    m_shell.reset();
}

QQuickItem* AppWindow::item(const QString& name) const
{
    QList<QQuickItem*> found;
    shownItems(m_window->contentItem(), name, found);
    const QRectF area(QPointF(), m_window->size());
    // Searched from the end, so the topmost match wins. A 1280 wide page slid to x = -1280 only
    // touches the window's edge, which doesn't count as intersecting, and is passed over.
    for (auto it = found.crbegin(); it != found.crend(); ++it)
        if (area.intersects((*it)->mapRectToScene(QRectF(QPointF(), (*it)->size()))))
            return *it;
    return nullptr;
}

QQuickItem* AppWindow::shownItem(const std::function<bool(QQuickItem*)>& test) const
{
    return vorn::test::shownItem(m_window->contentItem(), test);
}

QQuickItem* AppWindow::itemToTap(const QString& name) const
{
    if (QQuickItem* inView = item(name))
        return inView;
    QList<QQuickItem*> found;
    shownItems(m_window->contentItem(), name, found);
    return found.isEmpty() ? nullptr : found.constLast();
}

void AppWindow::press(QQuickItem* target, Qt::MouseButton button)
{
    QVERIFY(target);
    // Checks each enclosing stack view, not only the nearest, since an outer one may be the one in
    // transition.
    for (QQuickItem* it = target->parentItem(); it; it = it->parentItem())
        if (it->inherits("QQuickStackView"))
            QVERIFY(settleUntil(m_window, [it] { return !it->property("busy").toBool(); }));
    for (QQuickItem* it = target->parentItem(); it; it = it->parentItem()) {
        if (!it->inherits("QQuickFlickable"))
            continue;
        const double top = target->mapToItem(it, QPointF(0, 0)).y();
        if (top < 0 || top + target->height() > it->height()) {
            // Puts the item about a third of the way down the view, within the scroll range. With
            // a 600 high view, content of 1200 and an item at 900 from contentY 0, y is 700,
            // clamped to 600, so the item lands at 300.
            const double y = it->property("contentY").toDouble() + top - it->height() / 3;
            const double max = it->property("contentHeight").toDouble() - it->height();
            it->setProperty("contentY", std::clamp(y, 0.0, std::max(0.0, max)));
        }
        break;
    }
    QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    // Two equal positions 50 ms apart count as standing still; after 40 rounds, 2 s of animation,
    // the last position is used anyway.
    for (int i = 0; i < 40; ++i) {
        settleAnimations(m_window, 50);
        const QPointF now = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        if (now == at)
            break;
        at = now;
    }
    QVERIFY2(QRectF(QPointF(), m_window->size()).contains(at), qPrintable(target->objectName()));
    QTest::mouseClick(m_window, button, {}, at.toPoint());
}

void AppWindow::tap(const QString& name)
{
    QQuickItem* target = nullptr;
    // The lookup repeats inside the condition, so an item that appears late is still found and
    // target holds the latest result.
    VORN_TRY_VERIFY2((target = itemToTap(name)), qPrintable(name));
    press(target);
}

} // namespace vorn::test
