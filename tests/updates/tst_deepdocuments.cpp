#include "updatefixture.h"

#include "peers/eventwait.h"
#include "peers/pairingpeer.h"
#include "peers/supportpeer.h"
#include "platform/outsidejson.h"
#include "service/subscriptionerror.h"
#include "service/subscriptionfetch.h"
#include "settings/backup.h"
#include "subscription/pairing.h"
#include "support/engine/supportapi.h"
#include "updates/engine/releasefeed.h"

#include <QTest>

using namespace vorn;
using namespace vorn::test;
using json = nlohmann::ordered_json;

namespace {

enum class Entry { feed, subscription, supportReply, pairingReply, backup, settingsFile };

const QString kLink = QStringLiteral("https://s.vorn-link.net/sub/Tok3n_abc");
const QString kSubscriptionPath = QStringLiteral("/sub/Tok3n_abc");

// Arrays nested depth deep, as the value "@" stands for in a document.
QByteArray nestedValue(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// A real document of each entry point with "@" where the nested value goes.
QByteArray documentOf(Entry entry)
{
    switch (entry) {
    case Entry::feed:
        return QByteArray("[{\"tag_name\":\"v2.0.0\",\"body\":@,\"assets\":[{\"name\":\"vorn-2.0.0-macos.dmg\",")
            + "\"browser_download_url\":\"" + ReleasePeer::fileUrl(QStringLiteral("vorn-2.0.0-macos.dmg")).toUtf8()
            + "\",\"size\":1234}]}]";
    case Entry::subscription:
        return "[{\"remarks\":\"Deep\",\"outbounds\":[],\"extra\":@}]";
    case Entry::supportReply:
        return "{\"ticket\":null,\"messages\":[{\"rid\":1,\"text\":@}]}";
    case Entry::pairingReply:
        return "{\"code\":\"482913\",\"secret\":\"s\",\"extra\":@}";
    case Entry::backup:
        return "{\"values\":{\"vorn2_haptics\":false},\"extra\":@}";
    case Entry::settingsFile:
        return "{\"vorn2_haptics\":{\"kind\":\"bool\",\"value\":false},\"extra\":@}";
    }
    return {};
}

struct Outcome {
    bool ok = false;
    QString text; // what the caller made of the document, or its error
};

} // namespace

// Every entry point of outside JSON, fed one document nested just past the
// limit: each refuses it with the error it gives any document that is not
// JSON, and nothing falls over; the same document nested less goes through.
class TestDeepDocuments : public QObject {
    Q_OBJECT

    std::unique_ptr<UpdateFixture> m_fx;
    QTemporaryDir m_dir;

    Outcome feed(const QByteArray& body)
    {
        m_fx->releases().publishFeedBody(body);
        try {
            const auto update
                = awaitTask(fetchLatestRelease(m_fx->services(), m_fx->controller->version(), std::nullopt));
            if (!update)
                return { false, QStringLiteral("no update") };
            return { true, update->version + u' ' + QString::number(update->notes.size()) };
        } catch (const std::exception& e) {
            return { false, QString::fromUtf8(e.what()) };
        }
    }

    Outcome subscription(const QByteArray& body)
    {
        const QString host = ServiceEndpoints::builtInSubscriptionHosts().first();
        m_fx->standIn.on(host, "GET", kSubscriptionPath, StandInReply::text(200, body, "application/json"));
        try {
            const SubscriptionFetch fetched = awaitTask(fetchSubscription(
                ClientInfo { QStringLiteral("1.0.0"), {}, {} }, QStringLiteral("https://") + host + kSubscriptionPath,
                std::nullopt, std::nullopt, m_fx->controller->serviceAccess()));
            return { true, QString::number(parseSubscriptionLocations(fetched.body).size()) };
        } catch (const SubscriptionError& e) {
            return { false, e.message() };
        }
    }

    Outcome supportReply(const QByteArray& body)
    {
        SupportPeer peer(m_fx->standIn);
        peer.install();
        peer.queue(SupportPeer::kChatPath, StandInReply::text(200, body, "application/json"));
        SupportApi api(*m_fx->controller->serviceAccess(), kLink);
        try {
            const SupportChat chat = awaitTask(api.fetchChat());
            if (chat.messages.size() != 1)
                return { true, QStringLiteral("messages: %1").arg(chat.messages.size()) };
            return { true, QString::number(chat.messages.first().text.size()) };
        } catch (const SupportError& e) {
            return { false, e.message() };
        }
    }

    Outcome pairingReply(const QByteArray& body)
    {
        m_fx->standIn.pairing().startReply(StandInReply::text(200, body, "application/json"));
        PairingState state;
        state.setControllerObject(m_fx->controller.get());
        state.start();
        if (!test::waitOnEvents([&] { return state.stage() != PairingState::Stage::Loading; }))
            return { false, QStringLiteral("still loading") };
        if (state.stage() == PairingState::Stage::Failed)
            return { false, state.error() };
        return { true, state.code() };
    }

    Outcome backup(const QByteArray& bytes)
    {
        try {
            importBackupBytes(m_fx->controller->settings(), bytes, {});
            const bool on = m_fx->controller->settings().haptics();
            return { true, on ? QStringLiteral("haptics on") : QStringLiteral("haptics off") };
        } catch (const BackupRefused& e) {
            return { false, QString::fromUtf8(e.what()) };
        }
    }

    Outcome settingsFile(const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("settings.json"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return { false, QStringLiteral("not written") };
        file.close();
        KeyValueStore store(path);
        const QString problem = store.lastOpenProblem();
        // The damage's place differs from document to document; the caller's answer does not.
        if (problem.startsWith(QStringLiteral("unreadable settings file moved to")))
            return { false, QStringLiteral("moved aside, %1 keys").arg(store.keys().size()) };
        return { true, store.keys().join(u',') };
    }

    Outcome feedTo(Entry entry, const QByteArray& document)
    {
        m_fx->make();
        switch (entry) {
        case Entry::feed:
            return feed(document);
        case Entry::subscription:
            return subscription(document);
        case Entry::supportReply:
            return supportReply(document);
        case Entry::pairingReply:
            return pairingReply(document);
        case Entry::backup:
            return backup(document);
        case Entry::settingsFile:
            return settingsFile(document);
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fx = std::make_unique<UpdateFixture>();
        QVERIFY2(m_fx->standIn.isReady(), qPrintable(m_fx->standIn.problem()));
        QVERIFY(m_dir.isValid());
    }

    void everyEntryPoint_data()
    {
        QTest::addColumn<int>("entryNumber");
        QTest::addColumn<QString>("under"); // what the document nested 200 deep gives
        // The feed's notes and the message's text are the nested value written out.
        QTest::newRow("release feed") << int(Entry::feed) << QStringLiteral("2.0.0 400");
        QTest::newRow("subscription body") << int(Entry::subscription) << QStringLiteral("1");
        QTest::newRow("support reply") << int(Entry::supportReply) << QStringLiteral("400");
        QTest::newRow("pairing reply") << int(Entry::pairingReply) << QStringLiteral("482913");
        QTest::newRow("settings backup") << int(Entry::backup) << QStringLiteral("haptics off");
        // The nested value is no setting: that entry alone is set aside.
        QTest::newRow("settings file") << int(Entry::settingsFile) << QStringLiteral("vorn2_haptics");
    }
    void everyEntryPoint()
    {
        QFETCH(int, entryNumber);
        QFETCH(QString, under);
        const auto entry = Entry(entryNumber);
        const QByteArray document = documentOf(entry);
        const auto with = [&document](const QByteArray& value) {
            QByteArray text = document;
            return text.replace("@", value);
        };
        // The usual error: what the entry point makes of a value that is not JSON.
        const Outcome broken = feedTo(entry, with("[1,"));
        QVERIFY2(!broken.ok, qPrintable(broken.text));
        // The whole document is one level deeper than its nested value.
        const Outcome deep = feedTo(entry, with(nestedValue(kMaxJsonDepth)));
        QVERIFY(!deep.ok);
        QCOMPARE(deep.text, broken.text);
        // The depth that overflowed the stack, in 200 KB: under every size cap.
        const Outcome crashing = feedTo(entry, with(nestedValue(100000)));
        QCOMPARE(crashing.text, broken.text);
        const Outcome fits = feedTo(entry, with(nestedValue(200)));
        QVERIFY2(fits.ok, qPrintable(fits.text));
        QCOMPARE(fits.text, under);
    }

    // Support answers have a size cap like the service's other answers.
    void supportAnswerOverTheCap()
    {
        m_fx->make();
        QByteArray body = "{\"ticket\":null,\"messages\":[{\"rid\":1,\"text\":\"";
        body += QByteArray(SupportApi::kMaxAnswerBytes, 'a') + "\"}]}";
        const Outcome outcome = supportReply(body);
        QVERIFY(!outcome.ok);
        QVERIFY(!outcome.text.isEmpty());
    }
};

QTEST_MAIN(TestDeepDocuments)
#include "tst_deepdocuments.moc"
