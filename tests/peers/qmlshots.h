#pragma once

#include "look/sharedcontrols.h"
#include "look/theme.h"
#include "look/themebuilder.h"
#include "peers/animationclock.h"
#include "peers/shotchecks.h"
#include "platform/qmlengine.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>

#include <memory>

// Screen checks: a QML scene in an offscreen window, its QML warnings, and
// pictures under <build>/shots/<folder>/<screen>-<state>.png. The test target
// defines VORN_SHOT_ROOT as <build>/shots.
namespace vorn::test {

// Every warning and error printed while it lives.
class QmlMessages {
public:
    QmlMessages()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&QmlMessages::handle);
    }
    ~QmlMessages()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList take() { return std::exchange(m_lines, {}); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (s_current && type != QtDebugMsg && type != QtInfoMsg && !isQtReplyRace(text))
            s_current->m_lines << text;
        if (s_current && s_current->m_previous)
            s_current->m_previous(type, context, text);
    }
    // Qt's HTTP thread can report a transfer's error while the reply is being
    // aborted on ours; Qt then warns about its own second error. Nothing of
    // ours is wrong then, and a loaded machine shows it now and then.
    static bool isQtReplyRace(const QString& text)
    {
        return text.startsWith(
            QLatin1String("QNetworkReplyImplPrivate::error: Internal problem, this method must only be called once"));
    }
    static inline QmlMessages* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

// Light compression: zlib's default made saving a large share of a shot's time.
inline constexpr int kShotQuality = 80;

// Writes <build>/shots/<folder>/<screen>-<state>.png.
inline void saveShot(const QImage& image, const QString& folder, const QString& screen, const QString& state)
{
    const QString dir = QStringLiteral(VORN_SHOT_ROOT) + u'/' + folder;
    QDir().mkpath(dir);
    image.save(QDir(dir).filePath(screen + u'-' + state + QStringLiteral(".png")), "PNG", kShotQuality);
}

// Saves a settled picture of the window and fails the test with every fault
// the picture shows (cut text, a control out of the window, unreadable text).
inline void saveCheckedShot(
    QQuickWindow* window, const QImage& image, const QString& folder, const QString& screen, const QString& state)
{
    saveShot(image, folder, screen, state);
    const QStringList faults = shotFaults(window, image);
    if (!faults.isEmpty()) {
        const QString message
            = folder + u'/' + screen + u'-' + state + QStringLiteral(":\n  ") + faults.join(QStringLiteral("\n  "));
        QTest::qFail(qPrintable(message), __FILE__, __LINE__);
    }
}

class ShotScene {
public:
    // The scene's animations run on the test's animation clock, so that a
    // shot skips to the settled state instead of waiting for it.
    ShotScene(QQmlEngine& engine, QString folder)
        : m_engine(engine)
        , m_folder(std::move(folder))
    {
        useAnimationClock();
    }
    ~ShotScene() { clear(); }

    void clear()
    {
        m_root.reset();
        m_window.reset();
    }
    void setDark(bool dark) { Theme::of(m_engine)->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light); }

    // The body is a whole QML document whose root is an Item; it fills the window.
    QQuickItem* load(const QByteArray& body, QSize size, const QVariantMap& properties = {})
    {
        clear();
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(size);
        m_window->setColor(Theme::of(m_engine)->surface());
        SharedControls::installToolTip(m_engine);
        QQmlComponent component(&m_engine);
        component.setData(body, QUrl(QStringLiteral("qrc:/shot.qml")));
        QObject* object = component.createWithInitialProperties(properties);
        m_root.reset(qobject_cast<QQuickItem*>(object));
        if (!m_root) {
            qWarning() << component.errorString();
            delete object;
            return nullptr;
        }
        m_root->setParentItem(m_window->contentItem());
        m_root->setSize(size);
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            return nullptr;
        return m_root.get();
    }
    QQuickWindow* window() const { return m_window.get(); }
    QQuickItem* root() const { return m_root.get(); }

    QImage shot(const QString& screen, const QString& state, int settleMs = 450)
    {
        settleAnimations(m_window.get(), settleMs);
        const QImage image = m_window->grabWindow();
        saveCheckedShot(m_window.get(), image, m_folder, screen, state);
        return image;
    }

    // A state caught on purpose in the middle of a transition: saved, not
    // held to the checks of a settled picture.
    QImage shotInMotion(const QString& screen, const QString& state, int settleMs)
    {
        settleAnimations(m_window.get(), settleMs);
        const QImage image = m_window->grabWindow();
        saveShot(image, m_folder, screen, state);
        return image;
    }

private:
    QQmlEngine& m_engine;
    QString m_folder;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQuickItem> m_root;
};

// Walks the visual tree: delegates are not always QObject children.
inline QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (!root || root->objectName() == name)
        return root;
    const auto children = root->childItems();
    for (QQuickItem* child : children)
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

// The first visible item showing exactly this text, with its font's pixel size.
inline QQuickItem* findShownText(QQuickItem* root, const QString& text)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->property("text").toString() == text)
        return root;
    const auto children = root->childItems();
    for (QQuickItem* child : children)
        if (QQuickItem* found = findShownText(child, text))
            return found;
    return nullptr;
}

inline int shownPixelSize(QQuickItem* root, const QString& text)
{
    QQuickItem* item = findShownText(root, text);
    return item ? item->property("font").value<QFont>().pixelSize() : -1;
}

} // namespace vorn::test
