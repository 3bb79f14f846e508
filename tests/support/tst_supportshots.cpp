#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "peers/qmlshots.h"
#include "peers/servicesigner.h"
#include "peers/servicestandin.h"
#include "peers/supportpeer.h"
#include "service/serviceendpoints.h"
#include "support/screens/supportchatstate.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace vorn;
using namespace vorn::test;

namespace {

// Pasted into the QML source below inside double quotes, so it must not contain a quote or a
// backslash.
const QString kLink = QStringLiteral("https://s.vorn-link.net/sub/Tok3n_abc");

// Gives PNG bytes of a coloured field with a white ellipse in the middle. For 640 by 400 the
// ellipse starts at 160, 100 and measures 320 by 200.
QByteArray picture(QColor color, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRect(QPoint(size.width() / 4, size.height() / 4), size / 2));
    // The painter has to let go of the image before it is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The controller is a required property, so it must be passed when the scene is loaded. The object
// name "chat" is how the tests find the page and name the item to shoot.
const QByteArray kScene = R"(
import QtQuick
import Vorn.Support
Item {
    id: root
    required property var controller
    SupportChatScreen {
        objectName: "chat"
        anchors.fill: parent
        controller: root.controller
        subscriptionUrl: ")"
    + kLink.toUtf8() + R"("
    }
}
)";

} // namespace

// The chat page offscreen in its named states; any QML warning fails.
class TestSupportShots : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceStandIn> m_standIn;
    BootstrapSigner m_signer;
    std::unique_ptr<ControllerFixture> m_fx;
    std::unique_ptr<SupportPeer> m_peer;
    std::unique_ptr<QQmlEngine> m_engine;
    // Declared after the engine, so it is also destroyed before it if a test object goes away
    // without cleanup.
    std::unique_ptr<ShotScene> m_scene;
    std::unique_ptr<QmlMessages> m_messages;

    // Loads the page and waits up to five seconds for its first load to end. Returns null if the
    // scene does not load, the chat or its state is not found, or loading takes too long, so
    // callers check the result first. What the first load should show must be given to the peer
    // beforehand.
    SupportChatScreenState* open(QSize size)
    {
        QQuickItem* root = m_scene->load(
            kScene, size, { { QStringLiteral("controller"), QVariant::fromValue(&m_fx->controller()) } });
        if (!root)
            return nullptr;
        auto* chat = findItem(root, QStringLiteral("chat"));
        auto* state = chat ? chat->property("chatState").value<SupportChatScreenState*>() : nullptr;
        if (state && !QTest::qWaitFor([state] { return !state->loading(); }, 5000))
            return nullptr;
        return state;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_standIn = std::make_unique<ServiceStandIn>();
        QVERIFY2(m_standIn->isReady(), qPrintable(m_standIn->problem()));
        m_fx = std::make_unique<ControllerFixture>();
    }
    void init()
    {
        m_standIn->reset();
        accessThroughStandIn(
            m_fx->make(), m_fx->clock(), *m_standIn, m_signer, { ServiceEndpoints::builtInApiBases().first() });
        m_peer = std::make_unique<SupportPeer>(*m_standIn);
        m_peer->install();
        m_engine = std::make_unique<QQmlEngine>();
        prepareQmlEngine(*m_engine);
        m_scene = std::make_unique<ShotScene>(*m_engine, QStringLiteral("support"));
        m_messages = std::make_unique<QmlMessages>();
    }
    void cleanup()
    {
        // The scene goes before the engine it was built on, and both go before the messages are
        // read, so warnings raised while the page is torn down fail the test too.
        m_scene.reset();
        m_engine.reset();
        const QStringList warnings = m_messages->take();
        m_messages.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
    }

    void empty()
    {
        SupportChatScreenState* state = open({ 412, 915 });
        QVERIFY(state);
        QCOMPARE(state->area(), QStringLiteral("empty"));
        m_scene->shot(QStringLiteral("chat"), QStringLiteral("empty"));
    }

    void messagesAndPhotos_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("name");
        QTest::newRow("phone") << QSize(412, 915) << false << QStringLiteral("messages");
        QTest::newRow("phone dark") << QSize(412, 915) << true << QStringLiteral("messages-dark");
        QTest::newRow("desktop") << QSize(1280, 800) << false << QStringLiteral("messages-desktop");
    }
    void messagesAndPhotos()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        QFETCH(QString, name);
        m_scene->setDark(dark);
        m_peer->operatorSays(QStringLiteral("Здравствуйте! Опишите, пожалуйста, что происходит при подключении."));
        m_peer->operatorSendsPhoto(picture(QColor("#3f7fbf"), { 640, 400 }));
        // A photo message whose content is not an image: the page has to show it without a QML
        // warning, and it still counts as a message.
        m_peer->operatorSendsPhoto("<html>", "text/html");
        SupportChatScreenState* state = open(size);
        QVERIFY(state);
        state->setComposeText(QStringLiteral("Не открываются сайты через Германию, хотя VPN подключён."));
        state->sendNow();
        VORN_TRY_VERIFY(!state->sending());
        // Three messages from the operator and the one just sent. Row 0 is the greeting, so the
        // real picture is in row 1.
        VORN_TRY_COMPARE(state->messages()->count(), 4);
        const QModelIndex photo = state->messages()->index(1);
        // Photos arrive after the messages do. Without this wait the shot could catch the picture
        // still loading.
        VORN_TRY_COMPARE(photo.data(SupportMessageModel::PhotoStateRole).toString(), QStringLiteral("ready"));
        m_scene->shot(QStringLiteral("chat"), name, 700);
        m_scene->setDark(false);
    }

    void ratingCard()
    {
        m_peer->operatorSays(QStringLiteral("Проблема на нашей стороне, уже исправили."));
        // Closed before the page opens, so the card has to come from the first load alone.
        m_peer->closeTicket(true);
        SupportChatScreenState* state = open({ 412, 915 });
        QVERIFY(state);
        QVERIFY(state->needsRating());
        QVERIFY(findItem(m_scene->root(), QStringLiteral("ratingCard"))->isVisible());
        m_scene->shot(QStringLiteral("chat"), QStringLiteral("rating"), 700);
    }

    void viewer()
    {
        m_peer->operatorSendsPhoto(picture(QColor("#bf5f3f"), { 800, 600 }));
        SupportChatScreenState* state = open({ 412, 915 });
        QVERIFY(state);
        const QModelIndex photo = state->messages()->index(0);
        // The photo role is read for the viewer below, so the picture must have arrived by then.
        VORN_TRY_COMPARE(photo.data(SupportMessageModel::PhotoStateRole).toString(), QStringLiteral("ready"));
        auto* chat = findItem(m_scene->root(), QStringLiteral("chat"));
        // Untyped QML function parameters are QVariant to the meta-object system, so both
        // arguments are wrapped as such.
        QMetaObject::invokeMethod(chat, "showPhoto", Q_ARG(QVariant, photo.data(SupportMessageModel::PhotoRole)),
            Q_ARG(QVariant, QStringLiteral("support-photo-1")));
        m_scene->shot(QStringLiteral("chat"), QStringLiteral("viewer"), 600);
    }
};

// Quick items need a GUI application, which the guiless main would not create.
QTEST_MAIN(TestSupportShots)
#include "tst_supportshots.moc"
