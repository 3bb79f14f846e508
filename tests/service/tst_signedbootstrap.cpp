#include "peers/servicefixture.h"
#include "service/formaterror.h"
#include "service/signedbootstrap.h"

#include <QTest>

#include <qcorotask.h>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

namespace {

const QString kBase = QStringLiteral("https://app.fresh-route.net");
const QString kOtherBase = QStringLiteral("https://app.second-route.org");

// The error apply() raises, or an empty text when it accepts the document.
QString applyError(SignedBootstrap& bootstrap, const QString& document)
{
    // Only FormatError becomes text; another kind of exception leaves this helper and fails the
    // test.
    try {
        bootstrap.apply(document);
        return {};
    } catch (const FormatError& error) {
        return error.message();
    }
}

json payloadAt(qint64 now, const json& changes)
{
    // The base payload is valid for its time: issued a minute ago, expiring in an hour. A row then
    // overwrites just the keys it names, and a null value is stored as null with the key left in
    // place.
    json payload = BootstrapSigner::payload({ kBase }, now - 60, now + 3600);
    for (const auto& [key, value] : changes.items())
        payload[key] = value;
    return payload;
}

bool refreshNow(SignedBootstrap& bootstrap, bool force)
{
    return QCoro::waitFor(bootstrap.refresh(std::nullopt, force));
}

} // namespace

class TestSignedBootstrap : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ServiceFixture> m_fx;
    // Looked up through the fixture at each call instead of being kept, so tests that call
    // restart() go on with whatever object the fixture holds then.
    SignedBootstrap& bootstrap() { return m_fx->access->bootstrap(); }

private Q_SLOTS:
    void initTestCase()
    {
        m_fx = std::make_unique<ServiceFixture>();
        QVERIFY2(m_fx->standIn.isReady(), qPrintable(m_fx->standIn.problem()));
    }

    void init() { m_fx->reset(); }

    void cleanupTestCase() { m_fx.reset(); }

    void checks_data()
    {
        QTest::addColumn<json>("changes");
        QTest::addColumn<QString>("error");
        // Qt Test fills the rows before init() runs, so the time comes from a new FakeClock. The
        // boundary rows hold only while reset() leaves the fixture's clock at that same start
        // time.
        const qint64 now = FakeClock().nowMs() / 1000;
        const QString outdated = QStringLiteral("Outdated bootstrap");
        const QString badApi = QStringLiteral("Invalid bootstrap API");
        const auto bases = [](const QStringList& list) {
            // Starting from an explicit array makes an empty list serialize as [] and not as null,
            // which the "no bases" row needs.
            json array = json::array();
            for (const QString& base : list)
                array.push_back(base.toStdString());
            return json { { "api_bases", array } };
        };
        QTest::newRow("valid") << json::object() << QString();
        QTest::newRow("expired") << json { { "expires_at", now - 1 } } << outdated;
        // Expiry is exclusive: a document whose expires_at equals the present second is already
        // outdated.
        QTest::newRow("expires now") << json { { "expires_at", now } } << outdated;
        // An issuer's clock may run ahead by up to 300 seconds, inclusive; 301 is refused.
        QTest::newRow("issued 301 s ahead") << json { { "issued_at", now + 301 } } << outdated;
        QTest::newRow("issued 300 s ahead") << json { { "issued_at", now + 300 } } << QString();
        // Issued 100 s ahead is within the allowance and expiry is still to come, so this row
        // isolates the rule that a document must be issued before it expires.
        QTest::newRow("issued when it expires")
            << json { { "issued_at", now + 100 }, { "expires_at", now + 100 } } << outdated;
        QTest::newRow("version 2") << json { { "version", 2 } } << outdated;
        // The type counts as well as the value: the text "1" is not the number 1.
        QTest::newRow("version as text") << json { { "version", "1" } } << outdated;
        QTest::newRow("issued_at not integer") << json { { "issued_at", 1.5 } } << outdated;
        QTest::newRow("issued_at missing") << json { { "issued_at", nullptr } } << outdated;
        // Eight bases is the largest list accepted; nine well-formed ones are refused as a whole,
        // not cut to eight.
        QTest::newRow("nine bases") << bases({ "https://app.a1.net", "https://app.a2.net", "https://app.a3.net",
            "https://app.a4.net", "https://app.a5.net", "https://app.a6.net", "https://app.a7.net",
            "https://app.a8.net", "https://app.a9.net" })
                                    << badApi;
        QTest::newRow("eight bases") << bases({ "https://app.a1.net", "https://app.a2.net", "https://app.a3.net",
            "https://app.a4.net", "https://app.a5.net", "https://app.a6.net", "https://app.a7.net",
            "https://app.a8.net" }) << QString();
        QTest::newRow("no bases") << bases({}) << badApi;
        QTest::newRow("bases not a list") << json { { "api_bases", "https://app.a1.net" } } << badApi;
        QTest::newRow("base with path") << bases({ "https://app.a1.net/api" }) << badApi;
        QTest::newRow("trailing slash") << bases({ "https://app.a1.net/" }) << badApi;
        QTest::newRow("http base") << bases({ "http://app.a1.net" }) << badApi;
        QTest::newRow("upper-case host") << bases({ "https://app.A1.net" }) << badApi;
        QTest::newRow("base with port") << bases({ "https://app.a1.net:8443" }) << badApi;
        QTest::newRow("not app host") << bases({ "https://api.a1.net" }) << badApi;
        // A pattern ending in $ can also match just before a final newline, so this row demands
        // that the whole text be matched.
        QTest::newRow("new line after base") << bases({ "https://app.a1.net\n" }) << badApi;
    }

    void checks()
    {
        QFETCH(json, changes);
        QFETCH(QString, error);
        const json payload = payloadAt(m_fx->nowSeconds(), changes);
        // The signature is made over the changed payload and is therefore correct, which leaves
        // the row's change as the reason for a refusal.
        QCOMPARE(applyError(bootstrap(), m_fx->signer.document(payload)), error);
        if (error.isEmpty()) {
            QStringList expected;
            for (const json& base : payload["api_bases"])
                expected.append(QString::fromStdString(base.get<std::string>()));
            QCOMPARE(bootstrap().apiBases(), expected);
        } else {
            // A refused document must leave nothing behind; the list was empty before the call.
            QVERIFY(bootstrap().apiBases().isEmpty());
        }
    }

    void duplicatesAreCollapsed()
    {
        const qint64 now = m_fx->nowSeconds();
        const QString document
            = m_fx->signer.document(BootstrapSigner::payload({ kOtherBase, kBase, kOtherBase }, now, now + 60));
        QCOMPARE(applyError(bootstrap(), document), QString());
        // The first appearance keeps its place: second, first, second becomes second, first.
        QCOMPARE(bootstrap().apiBases(), (QStringList { kOtherBase, kBase }));
    }

    void signatureCoversEveryByte_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("error");
        QTest::newRow("payload changed by one byte") << "tamper"
                                                     << "Invalid bootstrap signature";
        QTest::newRow("signed by another key") << "other key"
                                               << "Invalid bootstrap signature";
        QTest::newRow("payload not base64") << "bad base64"
                                            << "Invalid bootstrap";
        QTest::newRow("signature missing") << "no signature"
                                           << "Invalid bootstrap";
        QTest::newRow("signed bytes not UTF-8") << "not utf8"
                                                << "Invalid bootstrap";
        QTest::newRow("not JSON at all") << "garbage"
                                         << "Invalid bootstrap";
    }

    void signatureCoversEveryByte()
    {
        QFETCH(QString, how);
        QFETCH(QString, error);
        const QByteArray payload = QByteArray::fromStdString(payloadAt(m_fx->nowSeconds(), json::object()).dump());
        // The signed document is parsed back so that single fields of the outer object can be
        // altered while the rest stays as signed.
        json document = json::parse(m_fx->signer.document(payload).toStdString());
        if (how == u"tamper") {
            QByteArray changed = payload;
            // Swaps one letter for another, so length and JSON syntax stay intact and just the
            // signature can reveal the change.
            changed.replace("fresh-route", "fresh-roube"); // still valid JSON
            document["payload"] = changed.toBase64().toStdString();
        } else if (how == u"other key") {
            // Same payload, but signed by a newly made signer; the case depends on its key
            // differing from the fixture's.
            document = json::parse(BootstrapSigner().document(payload).toStdString());
        } else if (how == u"bad base64") {
            // Exclamation marks are outside the base64 alphabet, so a lenient decoder that skips
            // them would wrongly recover the payload.
            document["payload"] = "!!!" + document["payload"].get<std::string>();
        } else if (how == u"no signature") {
            document.erase("signature");
        } else if (how == u"not utf8") {
            // The stray byte is added before signing, so the signature matches and the refusal has
            // to come from decoding the text.
            document = json::parse(m_fx->signer.document(payload + "\xff").toStdString());
        }
        const QString text
            = how == u"garbage" ? QStringLiteral("<html>moved</html>") : QString::fromStdString(document.dump());
        QCOMPARE(applyError(bootstrap(), text), error);
        QVERIFY(bootstrap().apiBases().isEmpty());
    }

    void olderDocumentThanTheAppliedOneIsRefused()
    {
        QCOMPARE(applyError(bootstrap(), m_fx->signedBootstrap({ kBase }, -10)), QString());
        QCOMPARE(
            applyError(bootstrap(), m_fx->signedBootstrap({ kOtherBase }, -20)), QStringLiteral("Outdated bootstrap"));
        QCOMPARE(bootstrap().apiBases(), QStringList { kBase });
        // With the -10 document applied, -20 is refused and the list stays, yet another document
        // at -10 replaces it: equal age is accepted, and only an older one is turned away.
        QCOMPARE(applyError(bootstrap(), m_fx->signedBootstrap({ kOtherBase }, -10)), QString());
        QCOMPARE(bootstrap().apiBases(), QStringList { kOtherBase });
    }

    void builtInPlaceholderKeyVerifiesNothing()
    {
        const auto key = QByteArray::fromBase64Encoding(
            BootstrapSource::builtIn().publicKey.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // Shows that the key decodes strictly to the 32 bytes expected, so the refusal below isn't
        // explained by a malformed key.
        QVERIFY(key);
        QCOMPARE(key.decoded.size(), 32);
        SignedBootstrap builtIn(*m_fx->settings, m_fx->clock, BootstrapSource::builtIn());
        QCOMPARE(applyError(builtIn, m_fx->signedBootstrap({ kBase })), QStringLiteral("Invalid bootstrap signature"));
    }

    void mirrors_data()
    {
        QTest::addColumn<QString>("first");
        // Index of the mirror whose copy should be used: 0 when the first reply is accepted, 1
        // when refresh() has to move on.
        QTest::addColumn<int>("answering");
        QTest::newRow("404") << "404" << 1;
        QTest::newRow("redirect to a good copy") << "redirect" << 1;
        QTest::newRow("one byte over the cap") << "8193" << 1;
        QTest::newRow("exactly the cap") << "8192" << 0;
        QTest::newRow("bad signature") << "bad signature" << 1;
        QTest::newRow("invalid UTF-8") << "not utf8" << 1;
        QTest::newRow("refused") << "refused" << 1;
        QTest::newRow("verifies") << "good" << 0;
    }

    void mirrors()
    {
        QFETCH(QString, first);
        QFETCH(int, answering);
        const QString good = m_fx->signedBootstrap({ kBase });
        // The redirect points at a mirror that does hold a good copy, so following it would
        // succeed and show up as a request there.
        const QUrl third = m_fx->mirrors().at(2);
        StandInReply reply = StandInReply::text(200, good.toUtf8(), "application/json");
        if (first == u"404") {
            reply = StandInReply::text(404, "<html>Not Found</html>");
        } else if (first == u"redirect") {
            reply = StandInReply::redirect(third.toString());
        } else if (first == u"8193" || first == u"8192") {
            // Pads with trailing spaces, which JSON permits, to reach the exact size. A good
            // document of 500 bytes would get 7692 spaces for 8192, the largest size accepted, and
            // 7693 for 8193.
            reply.body = good.toUtf8() + QByteArray((first == u"8193" ? 8193 : 8192) - good.toUtf8().size(), ' ');
        } else if (first == u"bad signature") {
            reply.body = BootstrapSigner()
                             .document(QByteArray::fromStdString(BootstrapSigner::payload({ kOtherBase }, 1, 2).dump()))
                             .toUtf8();
        } else if (first == u"not utf8") {
            // The byte 0xFF can't occur in UTF-8, so decoding fails.
            reply.body = good.toUtf8().replace("{", "{\xff");
        } else if (first == u"refused") {
            m_fx->standIn.setHostMode(m_fx->mirrors().at(0).host(), ServiceStandIn::HostMode::refuse);
        }
        m_fx->onMirror(0, reply);
        m_fx->onMirror(1, StandInReply::text(200, good.toUtf8(), "text/plain"));
        m_fx->onMirror(2, StandInReply::text(200, good.toUtf8(), "text/plain"));

        QVERIFY(refreshNow(bootstrap(), false));
        QCOMPARE(bootstrap().apiBases(), QStringList { kBase });
        // Once a copy verifies, the mirrors after it are left alone: the second is asked just when
        // the first fails.
        QCOMPARE(m_fx->mirrorRequests(1).size(), answering == 1 ? 1 : 0);
        QVERIFY(m_fx->mirrorRequests(2).isEmpty()); // also: the redirect was not followed
        // The text stored is the one downloaded, padding included.
        QCOMPARE(m_fx->settings->signedBootstrap(), answering == 0 ? QString::fromUtf8(reply.body) : good);
        // The same Accept value goes to each mirror asked; GitHub's contents API answers it with
        // the raw file instead of a JSON description of it.
        for (const StandInRequest& request : m_fx->standIn.requests())
            QCOMPARE(request.header("accept"), QByteArray("application/vnd.github.raw+json"));
    }

    void contentsApiIsAskedForTheMainBranch()
    {
        // No mirror has been given a reply, so refresh() fails at each of the three in turn, which
        // lets the test see the whole sequence of requests.
        QVERIFY(!refreshNow(bootstrap(), false));
        const QList<StandInRequest> seen = m_fx->standIn.requests();
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen.at(2).query, QStringLiteral("ref=main"));
        QVERIFY(seen.at(0).path.endsWith(QStringLiteral("/android.json")));
        QVERIFY(bootstrap().apiBases().isEmpty());
    }

    void refreshSpacing()
    {
        m_fx->onMirror(0, StandInReply::text(200, m_fx->signedBootstrap({ kBase }).toUtf8(), "text/plain"));
        // Two limits are traced here. A forced refresh needs a minute since the last attempt, so
        // it is refused at 30 s. An unforced one needs 6 hours since the last success, so it is
        // refused at 5 h 30 s, where a forced one goes through. Seven hours later the unforced one
        // downloads again, giving three requests in total.
        QVERIFY(refreshNow(bootstrap(), true));
        m_fx->clock.advance(30s);
        QVERIFY(!refreshNow(bootstrap(), true)); // forced, but within a minute of the last attempt
        QCOMPARE(m_fx->mirrorRequests(0).size(), 1);

        m_fx->clock.advance(5h);
        QVERIFY(!refreshNow(bootstrap(), false)); // a success less than 6 hours ago
        QCOMPARE(m_fx->mirrorRequests(0).size(), 1);

        m_fx->onMirror(0, StandInReply::text(200, m_fx->signedBootstrap({ kOtherBase }).toUtf8(), "text/plain"));
        QVERIFY(refreshNow(bootstrap(), true)); // forced and a minute past
        QCOMPARE(bootstrap().apiBases(), QStringList { kOtherBase });
        m_fx->clock.advance(7h);
        m_fx->onMirror(0, StandInReply::text(200, m_fx->signedBootstrap({ kBase }).toUtf8(), "text/plain"));
        QVERIFY(refreshNow(bootstrap(), false));
        QCOMPARE(m_fx->mirrorRequests(0).size(), 3);
        QCOMPARE(bootstrap().apiBases(), QStringList { kBase });
    }

    void failedAttemptsAreSpacedToo()
    {
        QVERIFY(!refreshNow(bootstrap(), false));
        QCOMPARE(m_fx->standIn.requests().size(), 3);
        // The minute applies after failures as well: nothing is sent at 59 s, and at exactly 60 s
        // the three mirrors are asked again, taking the count from 3 to 6.
        m_fx->clock.advance(59s);
        QVERIFY(!refreshNow(bootstrap(), false));
        QCOMPARE(m_fx->standIn.requests().size(), 3);
        m_fx->clock.advance(1s);
        QVERIFY(!refreshNow(bootstrap(), false));
        QCOMPARE(m_fx->standIn.requests().size(), 6);
    }

    void concurrentRefreshesShareOneDownload()
    {
        m_fx->onMirror(0, StandInReply::text(200, m_fx->signedBootstrap({ kBase }).toUtf8(), "text/plain"));
        // Both refreshes are started before either is awaited, so the second finds the first under
        // way. It joins that download even though it is forced, and both report success.
        auto one = bootstrap().refresh(std::nullopt, false);
        auto two = bootstrap().refresh(std::nullopt, true);
        QVERIFY(QCoro::waitFor(std::move(one)));
        QVERIFY(QCoro::waitFor(std::move(two)));
        QCOMPARE(m_fx->mirrorRequests(0).size(), 1);
    }

    void storedDocumentSurvivesRestartUntilItExpires()
    {
        m_fx->onMirror(0, StandInReply::text(200, m_fx->signedBootstrap({ kBase }).toUtf8(), "text/plain"));
        QVERIFY(refreshNow(bootstrap(), false));

        m_fx->restart();
        // Clearing the records makes the later emptiness check prove that loadStored() worked from
        // settings without touching the network.
        m_fx->standIn.clearRecords();
        bootstrap().loadStored();
        QCOMPARE(bootstrap().apiBases(), QStringList { kBase });
        QVERIFY(m_fx->standIn.requests().isEmpty());

        m_fx->clock.advance(25h); // past expires_at
        // Restarting again drops the list held in memory, so the empty result shows that expiry is
        // checked when a stored document is loaded.
        m_fx->restart();
        bootstrap().loadStored();
        QVERIFY(bootstrap().apiBases().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSignedBootstrap)
#include "tst_signedbootstrap.moc"
