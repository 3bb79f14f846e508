#include "peers/awaittask.h"
#include "peers/connectfixture.h"
#include "peers/servicesigner.h"
#include "peers/servicestandin.h"
#include "peers/supportpeer.h"
#include "service/serviceaccess.h"
#include "support/engine/supportapi.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

using namespace vorn;
using namespace vorn::test;
using json = nlohmann::ordered_json;

namespace {

const QString kLink = QStringLiteral("https://s.vorn-link.net/sub/Tok3n_abc");
const QString kSecondBase = QStringLiteral("https://app.second-route.net");

// Encodes a real 8 by 6 picture in memory, so an upload and the later download can be compared
// byte for byte.
QByteArray pngBytes()
{
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Gives the message of the SupportError the task threw, or an empty string if it succeeded.
// Comparing with a non-empty text therefore also proves that the call failed; an exception of
// another type passes through.
template <typename T> QString supportFailure(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const SupportError& error) {
        return error.message();
    }
    return {};
}

} // namespace

// The support client against the stand-in service over loopback TLS.
class TestSupportApi : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceStandIn> m_standIn;
    BootstrapSigner m_signer;
    std::unique_ptr<ControllerFixture> m_fx;
    std::unique_ptr<SupportPeer> m_peer;

    // By default only the first built-in base is used, so a failure there has no other base to
    // hide it.
    ServiceAccess& access(const QStringList& bases = { ServiceEndpoints::builtInApiBases().first() })
    {
        m_standIn->reset();
        ServiceAccess& a = accessThroughStandIn(m_fx->make(), m_fx->clock(), *m_standIn, m_signer, bases);
        m_peer = std::make_unique<SupportPeer>(*m_standIn);
        m_peer->install();
        return a;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_standIn = std::make_unique<ServiceStandIn>(QStringList { QUrl(kSecondBase).host() });
        QVERIFY2(m_standIn->isReady(), qPrintable(m_standIn->problem()));
        m_fx = std::make_unique<ControllerFixture>();
    }

    // One token per link for the whole access: a second client reuses it.
    void sessionSharedByClients()
    {
        ServiceAccess& a = access();
        SupportApi first(a, kLink);
        const SupportChat chat = awaitTask(first.fetchChat());
        QVERIFY(!chat.ticket);
        QVERIFY(chat.messages.isEmpty());
        const auto sessions = m_peer->requests(SupportPeer::kSessionPath);
        QCOMPARE(sessions.size(), 1);
        QVERIFY(
            json::parse(sessions.first().body.toStdString()) == json({ { "subscription_url", kLink.toStdString() } }));
        // No token exists yet: the session request identifies the user by the link in its body
        // alone.
        QVERIFY(!sessions.first().header("Authorization"));

        SupportApi second(a, kLink);
        awaitTask(second.fetchChat());
        QCOMPARE(m_peer->sessionsIssued(), 1);
        const auto reads = m_peer->requests(SupportPeer::kChatPath);
        QCOMPARE(reads.size(), 2);
        QCOMPARE(reads.last().header("Authorization"), std::optional<QByteArray>("Bearer token-1"));
    }

    // A 401 renews the token once; the retried send repeats its nonce.
    void renewalKeepsNonce()
    {
        ServiceAccess& a = access();
        SupportApi api(a, kLink);
        awaitTask(api.fetchChat());
        // The client still holds token-1, so the send below is refused, a second session is opened
        // and the message is posted again.
        m_peer->expireTokens();
        const SupportChat chat = awaitTask(api.sendMessage(QStringLiteral("Не подключается"), false));
        QCOMPARE(chat.messages.size(), 1);
        QCOMPARE(chat.messages.first().text, QStringLiteral("Не подключается"));
        QVERIFY(chat.ticket);
        QCOMPARE(m_peer->sessionsIssued(), 2);
        const auto bodies = m_peer->messageBodies();
        // The refused and the repeated post are both recorded, which gives two bodies for the one
        // message in the chat.
        QCOMPARE(bodies.size(), 2);
        QVERIFY(bodies.at(0)["nonce"] == bodies.at(1)["nonce"]);
        QCOMPARE(bodies.at(0)["nonce"].get<std::string>().size(), size_t(24));
        QVERIFY(bodies.at(1)["new_chat"] == json(false));
    }

    // With no detail in the body the text is the general one with the status code; with a detail,
    // the service's own words are shown.
    void secondUnauthorizedFails_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QByteArray("{}") << QStringLiteral("Поддержка недоступна (код 401)");
        QTest::newRow("with detail") << QByteArray(R"({"detail":"Сессия истекла"})")
                                     << QStringLiteral("Сессия истекла");
    }
    void secondUnauthorizedFails()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        ServiceAccess& a = access();
        SupportApi api(a, kLink);
        const json detail = json::parse(body.toStdString());
        // Two refusals are needed: the first leads to a new session, the second has to end the
        // call. A third read would get the peer's ordinary answer, and supportFailure would return
        // an empty string.
        m_peer->queue(SupportPeer::kChatPath, StandInReply::json(401, detail));
        m_peer->queue(SupportPeer::kChatPath, StandInReply::json(401, detail));
        QCOMPARE(supportFailure(api.fetchChat()), text);
        QCOMPARE(m_peer->sessionsIssued(), 2);
        QCOMPARE(m_peer->requests(SupportPeer::kChatPath).size(), 2);
    }

    // Two separate sends must differ in nonce, in contrast to the retry of one send. The second
    // also passes true, which has to arrive as new_chat.
    void sendsDrawNewNonces()
    {
        ServiceAccess& a = access();
        SupportApi api(a, kLink);
        awaitTask(api.sendMessage(QStringLiteral("раз"), false));
        const SupportChat chat = awaitTask(api.sendMessage(QStringLiteral("два"), true));
        QCOMPARE(chat.messages.size(), 2);
        const auto bodies = m_peer->messageBodies();
        QVERIFY(bodies.at(0)["nonce"] != bodies.at(1)["nonce"]);
        QVERIFY(bodies.at(1)["new_chat"] == json(true));
    }

    // A hostile file name reaches the service as one well-formed part; the
    // photo then comes back by its id.
    void photoWithHostileName()
    {
        ServiceAccess& a = access();
        SupportApi api(a, kLink);
        const QByteArray png = pngBytes();
        // Written raw into a part header, the quote would end the file name and the line breaks
        // would add a header. Exactly two header lines, the second being the content type, show
        // that neither happened.
        const SupportChat chat = awaitTask(api.sendPhoto(png, QStringLiteral("x\"\r\nX-Evil: 1\r\n.png"), false));
        QCOMPARE(m_peer->uploads().size(), 1);
        const auto& parts = m_peer->uploads().first();
        QVERIFY(parts);
        QCOMPARE(parts->size(), 2);
        QCOMPARE(parts->at(0).headerLines.size(), 2);
        QCOMPARE(parts->at(0).headerLines.at(1), QByteArray("Content-Type: image/png"));
        QCOMPARE(parts->at(0).body, png);
        QCOMPARE(parts->at(1).name, QByteArray("nonce"));
        QCOMPARE(chat.messages.size(), 1);
        QVERIFY(chat.messages.first().isPhoto());
        const auto bytes = awaitTask(api.fetchMedia(chat.messages.first().rid));
        QCOMPARE(bytes, std::optional<QByteArray>(png));
    }

    // Status 200 is not enough for a picture: an HTML type is refused with a charset or in other
    // letter case, and so is an image type with no bytes.
    void mediaRefusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("html page") << 200 << QByteArray("text/html; charset=utf-8") << QByteArray("<html></html>");
        QTest::newRow("upper-case html") << 200 << QByteArray("Text/HTML") << QByteArray("<html></html>");
        QTest::newRow("empty body") << 200 << QByteArray("image/png") << QByteArray();
        QTest::newRow("not found") << 404 << QByteArray("application/json") << QByteArray(R"({"detail":"нет"})");
    }
    void mediaRefusals()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        ServiceAccess& a = access();
        // A real photo is stored first, so an empty result comes from the queued reply and not
        // from an unknown id.
        m_peer->operatorSendsPhoto(pngBytes());
        StandInReply reply = StandInReply::text(status, body, contentType);
        m_peer->queue(SupportPeer::kMediaPrefix + QStringLiteral("1"), reply);
        SupportApi api(a, kLink);
        // A refused picture is an empty optional, not a SupportError; a throw here would fail the
        // test.
        QCOMPARE(awaitTask(api.fetchMedia(1)), std::optional<QByteArray>());
    }

    // A 2xx answer that is not a chat fails that base and the next one answers.
    void refusedChatMovesOn()
    {
        ServiceAccess& a = access({ ServiceEndpoints::builtInApiBases().first(), kSecondBase });
        const QString second = QUrl(kSecondBase).host();
        m_standIn->on(second, "POST", SupportPeer::kSessionPath, StandInReply::json(200, { { "token", "t2" } }));
        m_standIn->on(second, "GET", SupportPeer::kChatPath,
            StandInReply::json(
                200, { { "ticket", { { "id", 4 }, { "status", "open" } } }, { "messages", json::array() } }));
        // Valid JSON with status 200, but without the ticket key that the second host's answer
        // has. Ticket id 4 below can come only from that second host.
        m_peer->queue(SupportPeer::kChatPath, StandInReply::json(200, { { "messages", json::array() } }));
        SupportApi api(a, kLink);
        const SupportChat chat = awaitTask(api.fetchChat());
        QVERIFY(chat.ticket);
        QCOMPARE(chat.ticket->id, 4);
        QCOMPARE(m_standIn->requestsTo(second, SupportPeer::kChatPath).size(), 1);
    }

    // A session answer without a token fails every base; the user reads code 200.
    void sessionWithoutToken()
    {
        ServiceAccess& a = access();
        // An empty token counts as none. The status of the reply still fills the general text,
        // hence a failure that reads code 200.
        m_peer->queue(SupportPeer::kSessionPath, StandInReply::json(200, { { "token", "" } }));
        SupportApi api(a, kLink);
        QCOMPARE(supportFailure(api.fetchChat()), QStringLiteral("Поддержка недоступна (код 200)"));
    }

    // Rating returns the updated chat, so the caller sees the score and the cleared needsRating
    // without another fetch. False travels as score 0.
    void rating()
    {
        ServiceAccess& a = access();
        m_peer->operatorSays(QStringLiteral("Готово"));
        m_peer->closeTicket();
        SupportApi api(a, kLink);
        const SupportChat before = awaitTask(api.fetchChat());
        QVERIFY(before.ticket->needsRating);
        const SupportChat after = awaitTask(api.rate(before.ticket->id, false));
        QCOMPARE(after.ticket->rating, std::optional<int>(0));
        QVERIFY(!after.ticket->needsRating);
        // ordered_json compares objects in key order, so this also fixes ticket_id before score.
        QVERIFY(json::parse(m_peer->requests(SupportPeer::kRatePath).first().body.toStdString())
            == json({ { "ticket_id", before.ticket->id }, { "score", 0 } }));
    }
};

// A core application is enough here, since QImage encodes and decodes without a GUI one.
QTEST_GUILESS_MAIN(TestSupportApi)
#include "tst_supportapi.moc"
