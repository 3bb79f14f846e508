// The first states the running application's window shows, offscreen,
// through the real start-up over a stored subscription: on the desktop, the
// phone and TV no frame ever shows the "no subscription" states (the pairing,
// the add-subscription button or prompt, the phone layout on TV), and the
// stored locations fill the list.
#include "peers/appwindow.h"
#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "peers/localpeers.h"

#include "core/appcontroller.h"
#include "core/startup.h"
#include "platform/clock.h"
#include "platform/fakehost.h"
#include "platform/keyvaluestore.h"
#include "platform/platformflags.h"
#include "store/settingsstore.h"

#include <QCoreApplication>
#include <QTest>

using namespace vorn;
using namespace vorn::test;

namespace {

enum class Layout { desktop, phone, tv };

// Two locations as the service sends them.
QString storedBody()
{
    // Joins the array by hand: with two names it becomes one object for Рига on host s0, a comma,
    // and one for Таллин on host s1. The index keeps the two servers different.
    QString body = QStringLiteral("[");
    const char* names[] = { "Рига", "Таллин" };
    for (int i = 0; i < 2; ++i) {
        if (i > 0)
            body += u',';
        // The first arg() fills the lowest-numbered marker with the name, the second fills the one
        // left with the index, so the two calls can't change places.
        body += QStringLiteral(
            R"({"remarks":"%1","outbounds":[{"tag":"proxy","protocol":"vless","settings":{"vnext":[{"address":"s%2.example.net","port":443,"users":[{"id":"5b0c6e2e-8d1c-4b7e-9a55-0c7d2f3e4a11","encryption":"none"}]}]}},{"tag":"direct","protocol":"freedom"}]})")
                    .arg(QString::fromUtf8(names[i]))
                    .arg(i);
    }
    return body + u']';
}

// Names of what a window without a subscription shows, by layout.
QStringList wrongStates(Layout layout)
{
    switch (layout) {
    case Layout::desktop:
        return { QStringLiteral("homeEmpty"), QStringLiteral("addSubscription"), QStringLiteral("pairingPanel") };
    case Layout::phone:
        return { QStringLiteral("addSubscriptionPrompt"), QStringLiteral("pairingPanel") };
    case Layout::tv:
        return { QStringLiteral("phoneShell"), QStringLiteral("pairingPanel") };
    }
    // Reached for a value outside the enum; the empty list matches no item, so showsWrongState()
    // answers false.
    return {};
}

bool showsWrongState(QQuickItem* root, Layout layout)
{
    const QStringList names = wrongStates(layout);
    return shownItem(root, [&names](QQuickItem* item) {
        if (!names.contains(item->objectName()))
            return false;
        // The prompt stays in the tree and fades out when it has nothing to ask.
        const QVariant shown = item->property("shown");
        // An item without this property gives an invalid QVariant and counts as wrong as soon as
        // it is found; one that has it counts while the property is true.
        return !shown.isValid() || shown.toBool();
    }) != nullptr;
}

// Before every exposure and frame of a window: whether any showed a wrong state.
class FrameWatch : public QObject {
public:
    // Filtering the application object catches events of windows that don't exist yet. The watch
    // has to be made before the window opens, or the first exposure goes uncounted.
    explicit FrameWatch(Layout layout)
        : m_layout(layout)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~FrameWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Counts the checked events, not pictures drawn. It must be above zero before wrongFrames
    // means anything, because both stay 0 if nothing was watched.
    int frames = 0;
    int wrongFrames = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Expose && event->type() != QEvent::UpdateRequest)
            return false;
        auto* window = qobject_cast<QQuickWindow*>(watched);
        // The filter sees events of all kinds of objects, so the cast keeps Quick windows. An
        // update request counts for an exposed window alone, an Expose event whatever isExposed()
        // says.
        if (!window || (!window->isExposed() && event->type() != QEvent::Expose))
            return false;
        ++frames;
        if (showsWrongState(window->contentItem(), m_layout))
            ++wrongFrames;
        // False passes the event on, so watching doesn't hold up the window's own handling.
        return false;
    }

private:
    Layout m_layout;
};

} // namespace

class TestFirstShownState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void neverShowsNoSubscription_data()
    {
        // The "shown" column names an item that must appear. The TV row is that of the second
        // stored location, so finding it shows that the list got past the first.
        QTest::addColumn<int>("layout");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("shown");
        QTest::newRow("desktop") << int(Layout::desktop) << QSize(1040, 700) << QStringLiteral("desktopLocationList");
        QTest::newRow("phone") << int(Layout::phone) << QSize(412, 915) << QStringLiteral("phoneHomePage");
        QTest::newRow("tv") << int(Layout::tv) << QSize(1280, 720) << QStringLiteral("tvRow-Таллин");
    }

    void neverShowsNoSubscription()
    {
        QFETCH(int, layout);
        QFETCH(QSize, size);
        QFETCH(QString, shown);
        const auto which = Layout(layout);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        FakeClock clock;
        {
            // The inner scope ends the writing store before start-up opens the same path; flush()
            // puts the values in the file first.
            KeyValueStore kv(path);
            SettingsStore settings(&kv, &clock);
            settings.setSubscriptionUrl(QStringLiteral("https://sub.example.net/sub/abc"));
            settings.setSubscriptionBody(storedBody());
            settings.setSubscriptionHeaders({});
            kv.flush();
        }
        FakeHost host;
        // The flag is static and outlives a row, so each row sets it before start-up. Phone and TV
        // both count as Android and differ in the "tv" answer below.
        PlatformFlags::setAndroid(which != Layout::desktop);
        if (which != Layout::desktop) {
            host.answerDeviceQueries();
            host.setAnswer(QStringLiteral("vorn/vpn"), QStringLiteral("device"),
                QVariantMap { { QStringLiteral("model"), QStringLiteral("vorn-phone") },
                    { QStringLiteral("tv"), which == Layout::tv } });
        }
        StartupOptions o;
        o.clock = &clock;
        o.host = &host;
        o.storePath = path;
        o.package = { QStringLiteral("2.0.0"), QStringLiteral("41"), QStringLiteral("local.vorn.vorn") };
        o.configureController = [](AppController& c) {
            // A loopback address keeps the connectivity check on this machine.
            c.setConnectivityCheckUrl(QUrl(QStringLiteral("http://127.0.0.1:9/generate_204")));
            c.seams().checkEndpoint = &freeLocalEndpoint;
        };
        std::unique_ptr<AppController> controller = QCoro::waitFor(createAppController(std::move(o)));
        QVERIFY(controller);

        // Declared before the window, so it is listening at the first exposure and is destroyed
        // after the window.
        FrameWatch watch(which);
        AppWindow app;
        QVERIFY(app.open(*controller, &clock, host, size));
        // Checked without waiting: a retrying check would let a wrong state pass if it went away
        // in time.
        QVERIFY(!showsWrongState(app.window()->contentItem(), which));
        VORN_TRY_VERIFY(app.item(shown));
        settleAnimations(app.window(), 1000);
        QVERIFY(watch.frames > 0);
        QCOMPARE(watch.wrongFrames, 0);
        QVERIFY(!showsWrongState(app.window()->contentItem(), which));
        QCOMPARE(controller->locations().size(), 2);
        if (which == Layout::desktop)
            QVERIFY(!app.item(QStringLiteral("emptyText")));
        app.close();
        PlatformFlags::setAndroid(false);
    }
};

// Unlike the guiless variant, this main makes a GUI application, which the window needs.
QTEST_MAIN(TestFirstShownState)
#include "tst_firstshownstate.moc"
