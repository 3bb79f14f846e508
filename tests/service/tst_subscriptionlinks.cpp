/*
 * Pins the rules for subscription links as tables of cases: cutting a link out of pasted text,
 * telling the service's own links from foreign ones, reading the token, listing the URLs to try
 * and checking a new link against the stored one. A slot whose name ends in _data fills the rows,
 * and Qt Test runs the slot of the same name once per row. Slots that need hosts build their own
 * ServiceEndpoints, so no row affects another.
 */
#include "service/serviceendpoints.h"
#include "service/subscriptionlinks.h"

#include <QTest>

using namespace vorn;

// Lets an optional string serve as the type of a test column. The macro has to stand at global
// scope, outside the namespace below.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The first built-in subscription host, and one only a configuration lists.
QString builtIn(const QString& path)
{
    // The path is appended as it is, so an empty one gives a link that ends with the host.
    return QStringLiteral("https://") + ServiceEndpoints::builtInSubscriptionHosts().first() + path;
}

// These two names reach the code only through setSubscriptionHosts. Most slots install just the
// first; the candidates slot installs both, and their order there is the order expected in its
// results.
const QString kConfigured = QStringLiteral("s.fresh-hosts.net");
const QString kConfiguredToo = QStringLiteral("upd.fresh-hosts.net");

const std::optional<QString> none;

// The type of each streamed value must match its column exactly, so a bare string cannot go into
// an optional column. This helper and none supply the right type.
std::optional<QString> some(const QString& text)
{
    return text;
}

} // namespace

class TestSubscriptionLinks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void extract_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("expected");
        // Outer blanks are trimmed and the url parameter is percent-decoded: %3A becomes a colon,
        // %2F a slash, %3F a question mark and %3D an equals sign.
        QTest::newRow("deep link with spaces") << "  vorn://add?url=https%3A%2F%2Fs.x.net%2Fsub%2Fabcdef%3Fa%3D1 \n"
                                               << some("https://s.x.net/sub/abcdef?a=1");
        // Only a parameter named url counts, and the link inside it must itself have an accepted
        // scheme, which ftp is not.
        QTest::newRow("deep link without url") << "vorn://add?link=https%3A%2F%2Fs.x.net%2Fabcdef" << none;
        QTest::newRow("deep link to ftp") << "vorn://add?url=ftp%3A%2F%2Fs.x.net%2Fabcdef" << none;
        // Schemes are matched with regard to case, both for the deep link and for a plain one.
        QTest::newRow("deep link in capitals") << "VORN://add?url=https%3A%2F%2Fs.x.net%2Fabcdef" << none;
        QTest::newRow("https in capitals") << "HTTPS://s.x.net/abcdef" << none;
        // The link ends at the first blank, be it a space or a tab, and the rest is dropped.
        QTest::newRow("link then words") << "https://s.x.net/abcdef моя подписка" << some("https://s.x.net/abcdef");
        QTest::newRow("link then tab") << "https://s.x.net/abcdef\tx" << some("https://s.x.net/abcdef");
        // Extraction lets plain http through; it is isKnownSubscriptionUrl that refuses it, as the
        // recognised rows show.
        QTest::newRow("plain http") << "http://s.x.net/abcdef" << some("http://s.x.net/abcdef");
        // The link must open the trimmed text. Text before it is not searched through, whether on
        // the same line or on an earlier one.
        QTest::newRow("link on the second line") << "Ваша подписка:\nhttps://s.x.net/abcdef" << none;
        QTest::newRow("label before link") << "link https://s.x.net/abcdef" << none;
        QTest::newRow("empty") << "   " << none;
    }

    void extract()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(extractSubscriptionLink(text), expected);
    }

    void recognised_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("expected");
        QTest::newRow("token path") << builtIn("/abcdef") << true;
        QTest::newRow("token with query") << builtIn("/abcdef?format=json") << true;
        // The host is compared without regard to case, unlike the scheme in extraction.
        QTest::newRow("host in capitals") << builtIn("/abcdef").replace("s.", "S.") << true;
        QTest::newRow("surrounding spaces") << "  " + builtIn("/abcdef") + " " << true;
        QTest::newRow("configured host") << "https://" + kConfigured + "/abcdef" << true;
        // A written port is refused even when it is the default one for https. The replacement
        // needs a built-in host ending in .net; with another ending the link would stay unchanged,
        // be recognised, and the row would fail.
        QTest::newRow("explicit port 443") << builtIn("/abcdef").replace(".net/", ".net:443/") << false;
        QTest::newRow("user info") << builtIn("/abcdef").replace("https://", "https://u:p@") << false;
        QTest::newRow("fragment") << builtIn("/abcdef#x") << false;
        // The path must hold something beyond a slash, so both the bare host and the host with a
        // lone slash are refused.
        QTest::newRow("empty path") << builtIn("") << false;
        QTest::newRow("slash only") << builtIn("/") << false;
        QTest::newRow("plain http") << builtIn("/abcdef").replace("https://", "http://") << false;
        QTest::newRow("other host") << "https://s.elsewhere.org/abcdef" << false;
        QTest::newRow("not a link") << "abcdef" << false;
    }

    void recognised()
    {
        QFETCH(QString, link);
        QFETCH(bool, expected);
        ServiceEndpoints endpoints;
        // Only one configured host is set, yet the rows on a built-in host expect true, so both
        // kinds of host are covered.
        endpoints.setSubscriptionHosts({ kConfigured });
        QCOMPARE(isKnownSubscriptionUrl(link, endpoints), expected);
    }

    void builtInHostsStayKnownAfterReplacement()
    {
        ServiceEndpoints endpoints;
        endpoints.setSubscriptionHosts({ kConfigured });
        const QStringList known = endpoints.knownSubscriptionHosts();
        // The 6 is the length of the built-in list and must change along with it. The order
        // matters too: built-in hosts first, configured ones after them.
        QCOMPARE(known.mid(0, 6), ServiceEndpoints::builtInSubscriptionHosts());
        QCOMPARE(known.last(), kConfigured);
    }

    void token_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<std::optional<QString>>("expected");
        // The host plays no part here: any https host yields a token, so a token alone does not
        // show that a link is the service's own.
        QTest::newRow("sub then token") << "https://any.host.org/sub/abc123" << some("abc123");
        QTest::newRow("sub alone") << "https://any.host.org/sub" << none;
        // Three characters are too few, while the six of abc123 are enough; at the upper end 64
        // pass and 65 do not.
        QTest::newRow("sub then short") << "https://any.host.org/sub/abc" << none;
        // Doubled and trailing slashes make empty segments, which are passed over. Underscore and
        // minus are allowed in a token.
        QTest::newRow("empty segments skipped") << "https://any.host.org//sub//Ab_-9z//" << some("Ab_-9z");
        QTest::newRow("token then sub") << "https://any.host.org/abcdefg/sub" << some("abcdefg");
        QTest::newRow("64 characters") << "https://h.org/" + QString(64, 'a') << some(QString(64, 'a'));
        QTest::newRow("65 characters") << "https://h.org/" + QString(65, 'a') << none;
        // A character outside the allowed set rules out the whole segment; the part before the dot
        // is not taken instead.
        QTest::newRow("dot in segment") << "https://h.org/abc.def" << none;
        QTest::newRow("no path") << "https://h.org" << none;
        // The link must be https without port, user info or fragment, even where the path holds a
        // good token.
        QTest::newRow("http") << "http://h.org/abcdef" << none;
        QTest::newRow("port") << "https://h.org:8443/abcdef" << none;
        QTest::newRow("user info") << "https://u@h.org/abcdef" << none;
        QTest::newRow("fragment") << "https://h.org/abcdef#top" << none;
    }

    void token()
    {
        QFETCH(QString, link);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(subscriptionToken(link), expected);
    }

    void candidates_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<std::optional<QString>>("preferred");
        QTest::addColumn<QStringList>("expected");
        // Path and query are carried over to each host, so the two candidates differ only in the
        // host.
        const QString onFirst = "https://" + kConfigured + "/sub/abcdef?x=1";
        const QString onSecond = "https://" + kConfiguredToo + "/sub/abcdef?x=1";
        QTest::newRow("configured hosts in order") << onFirst << none << QStringList { onFirst, onSecond };
        // The preferred link moves to the front and is not listed twice. One that is not among the
        // candidates is ignored, as the next row shows.
        QTest::newRow("preferred first") << onFirst << some(onSecond) << QStringList { onSecond, onFirst };
        QTest::newRow("preferred not among them")
            << onFirst << some(QStringLiteral("https://s.other.net/abcdef")) << QStringList { onFirst, onSecond };
        // The built-in host is still recognised, so its path and query move to the configured
        // hosts, but the host itself is left out.
        QTest::newRow("dropped built-in host is not tried")
            << builtIn("/sub/abcdef?x=1") << none << QStringList { onFirst, onSecond };
        // A link the service does not know comes back alone. The preferred link is ignored here
        // although its host is configured.
        QTest::newRow("unrecognised link alone")
            << "https://s.other.net/abcdef" << some(onFirst) << QStringList { "https://s.other.net/abcdef" };
    }

    void candidates()
    {
        QFETCH(QString, link);
        QFETCH(std::optional<QString>, preferred);
        QFETCH(QStringList, expected);
        ServiceEndpoints endpoints;
        endpoints.setSubscriptionHosts({ kConfigured, kConfiguredToo });
        QCOMPARE(subscriptionUrlCandidates(link, preferred, endpoints), expected);
    }

    void validate_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<std::optional<QString>>("expected");
        // The result is the text of the refusal, and none means the link is accepted.
        const auto onlyOurs = some(QStringLiteral("Поддерживаются только подписки vorn"));
        const auto onlyOne = some(QStringLiteral("В vorn может быть только одна подписка"));
        const QString link = builtIn("/sub/abcdef?x=1");
        QTest::newRow("first link") << link << none << none;
        QTest::newRow("same link") << link << some(link) << none;
        // Host aside, path and query are equal, so this counts as the same subscription and not as
        // a second one.
        QTest::newRow("same path on another host")
            << link << some("https://" + kConfigured + "/sub/abcdef?x=1") << none;
        // The query belongs to the identity: x=1 against x=2 is refused although the token is the
        // same.
        QTest::newRow("same path, other query") << link << some(builtIn("/sub/abcdef?x=2")) << onlyOne;
        QTest::newRow("other token") << link << some(builtIn("/sub/zzzzzz?x=1")) << onlyOne;
        // With http the stored link is no longer recognised, so it cannot count as the same
        // subscription even though host, path and query agree.
        QTest::newRow("stored no longer recognised")
            << link << some(builtIn("/sub/abcdef?x=1").replace("https://", "http://")) << onlyOne;
        // Nothing is stored, so only the rule about foreign hosts can refuse this link.
        QTest::newRow("foreign new link") << "https://s.other.net/abcdef" << none << onlyOurs;
    }

    void validate()
    {
        QFETCH(QString, link);
        QFETCH(std::optional<QString>, stored);
        QFETCH(std::optional<QString>, expected);
        ServiceEndpoints endpoints;
        endpoints.setSubscriptionHosts({ kConfigured });
        QCOMPARE(validateSubscriptionLink(link, stored, endpoints), expected);
    }
};

QTEST_GUILESS_MAIN(TestSubscriptionLinks)
#include "tst_subscriptionlinks.moc"
