#include "config/userproxy.h"

#include <QTest>

using namespace vorn;

Q_DECLARE_METATYPE(std::optional<vorn::UserProxy>)

namespace {

UserProxy proxy(bool socks, const char* host, int port, bool tls, const char* user, const char* pass, const char* name)
{
    return UserProxy{socks, QString::fromUtf8(host), port, tls, QString::fromUtf8(user), QString::fromUtf8(pass),
                     QString::fromUtf8(name)};
}

} // namespace

class TestUserProxy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<std::optional<UserProxy>>("expected");
        const std::optional<UserProxy> none;
        QTest::newRow("socks5 plain") << "socks5://1.2.3.4:1080" << std::optional(proxy(true, "1.2.3.4", 1080, false, "", "", ""));
        QTest::newRow("upper-case scheme") << "  SOCKS5H://h.example:1#Дом  "
                                           << std::optional(proxy(true, "h.example", 1, false, "", "", "Дом"));
        QTest::newRow("bare scheme word") << "socks5" << none;
        QTest::newRow("two at signs") << "socks://a@b:c@host:9"
                                      << std::optional(proxy(true, "host", 9, false, "a@b", "c", ""));
        QTest::newRow("base64 user info") << "socks5://dXNlcjpwYXNz@host:1080"
                                          << std::optional(proxy(true, "host", 1080, false, "user", "pass", ""));
        QTest::newRow("url-safe base64 without padding") << "socks5://dTpwPz5-@h:2"
                                                         << std::optional(proxy(true, "h", 2, false, "u", "p?>~", ""));
        QTest::newRow("letters that decode without colon") << "socks5://alice@host:1080"
                                                           << std::optional(proxy(true, "host", 1080, false, "alice", "", ""));
        QTest::newRow("socks password with colon") << "socks5://u:p:q@host:1080"
                                                   << std::optional(proxy(true, "host", 1080, false, "u", "p:q", ""));
        QTest::newRow("socks percent-encoded") << "socks5://u%40x:p%25@host:1080/ignored?x#n%20m"
                                               << std::optional(proxy(true, "host", 1080, false, "u@x", "p%", "n m"));
        QTest::newRow("socks ipv6") << "socks5://[::1]:1080" << std::optional(proxy(true, "::1", 1080, false, "", "", ""));
        QTest::newRow("socks port zero") << "socks5://h:0" << none;
        QTest::newRow("socks port too big") << "socks5://h:65536" << none;
        QTest::newRow("socks no port") << "socks5://h" << none;
        QTest::newRow("http with login") << "http://u:p@Proxy.Example:3128#office"
                                         << std::optional(proxy(false, "proxy.example", 3128, false, "u", "p", "office"));
        QTest::newRow("https slash") << "https://h.example:443/" << std::optional(proxy(false, "h.example", 443, true, "", "", ""));
        QTest::newRow("http unencoded colon in password") << "http://u:p:q@h:1" << none;
        QTest::newRow("http no port") << "http://h.example" << none;
        QTest::newRow("http path") << "http://h.example:80/x" << none;
        QTest::newRow("http query") << "http://h.example:80/?a=1" << none;
        QTest::newRow("http ipv6") << "http://[2001:db8::1]:8080" << std::optional(proxy(false, "2001:db8::1", 8080, false, "", "", ""));
        QTest::newRow("other scheme") << "ftp://h:21" << none;
        QTest::newRow("bad escape in name stays") << "socks5://h:1#100%"
                                                  << std::optional(proxy(true, "h", 1, false, "", "", "100%"));
    }

    void parse()
    {
        QFETCH(QString, link);
        QFETCH(std::optional<UserProxy>, expected);
        const auto got = UserProxy::parse(link);
        QCOMPARE(got.has_value(), expected.has_value());
        if (got) {
            QCOMPARE(got->isSocks, expected->isSocks);
            QCOMPARE(got->host, expected->host);
            QCOMPARE(got->port, expected->port);
            QCOMPARE(got->tls, expected->tls);
            QCOMPARE(got->user, expected->user);
            QCOMPARE(got->password, expected->password);
            QCOMPARE(got->name, expected->name);
        }
    }

    void hostPortBracketsIpv6()
    {
        QCOMPARE(UserProxy::parse(QStringLiteral("http://[::1]:8080"))->hostPort(), QStringLiteral("[::1]:8080"));
        QCOMPARE(UserProxy::parse(QStringLiteral("socks5://h:1"))->hostPort(), QStringLiteral("h:1"));
    }

    void buildProxyLink_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // empty: refused
        QTest::newRow("ipv6 in brackets") << "socks5" << "::1" << 1080 << "" << "" << "" << "socks5://[::1]:1080";
        QTest::newRow("bracketed input") << "http" << " [::1] " << 8080 << "" << "" << "" << "http://[::1]:8080";
        QTest::newRow("credentials and name") << "https" << "h.example" << 443 << "ю з" << "p:@/" << " Офис 2 "
                                              << "https://%D1%8E%20%D0%B7:p%3A%40%2F@h.example:443#%D0%9E%D1%84%D0%B8%D1%81%202";
        QTest::newRow("colon not ipv6") << "socks5" << "a:b" << 1 << "" << "" << "" << "";
        QTest::newRow("blank in host") << "socks5" << "a b" << 1 << "" << "" << "" << "";
        QTest::newRow("password without user") << "socks5" << "h" << 1 << "" << "p" << "" << "";
        QTest::newRow("bad scheme") << "socks4" << "h" << 1 << "" << "" << "" << "";
        QTest::newRow("bad port") << "http" << "h" << 0 << "" << "" << "" << "";
    }

    void buildProxyLink()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const auto link = vorn::buildProxyLink(host, name, password, port, scheme, user);
        QCOMPARE(link.value_or(QString()), expected);
        if (!link)
            return;
        // Every built link parses back to the fields it was built from.
        const auto parsed = UserProxy::parse(*link);
        QVERIFY(parsed);
        QCOMPARE(parsed->host, host.trimmed().remove(u'[').remove(u']'));
        QCOMPARE(parsed->port, port);
        QCOMPARE(parsed->user, user);
        QCOMPARE(parsed->password, password);
        QCOMPARE(parsed->name, name.trimmed());
        QCOMPARE(parsed->isSocks, scheme == u"socks5");
        QCOMPARE(parsed->tls, scheme == u"https");
    }

    void coreConfig()
    {
        const auto p = UserProxy::parse(QStringLiteral("https://u:p@h.example:443"));
        const auto doc = p->toCoreConfig(QStringLiteral("Мой"));
        QCOMPARE(QString::fromStdString(doc["outbounds"][0].dump()),
                 QStringLiteral(R"({"tag":"proxy","protocol":"http","settings":{"address":"h.example","port":443,"user":"u","pass":"p"},)"
                                R"("streamSettings":{"network":"tcp","security":"tls","tlsSettings":{"serverName":"h.example"}}})"));
        QCOMPARE(QString::fromStdString(doc["remarks"].get<std::string>()), QStringLiteral("Мой"));
        const auto socks = UserProxy::parse(QStringLiteral("socks5://h:1"))->toCoreConfig(QStringLiteral("x"));
        QCOMPARE(QString::fromStdString(socks["outbounds"][0]["settings"].dump()), QStringLiteral(R"({"address":"h","port":1})"));
        QVERIFY(socks["routing"]["rules"][0]["outboundTag"] == "direct");
    }

    void proxyLocationNames()
    {
        const QStringList lines = {
            QStringLiteral("socks5://a.example:1#N"),
            QStringLiteral("socks5://b.example:2#N"),
            QStringLiteral("socks5://u:p@b.example:2#N"),
            QStringLiteral("not a link"),
            QStringLiteral("http://c.example:3128#Германия"),
            QStringLiteral("socks5://d.example:4"),
        };
        const auto list = buildProxyLocations(lines, {QStringLiteral("Германия")},
                                              {{QStringLiteral("N (b.example:2)"), QStringLiteral("Офис")}});
        QStringList names;
        for (const Location& l : list)
            names << l.name();
        QCOMPARE(names, QStringList({"N", "N (b.example:2)", "N (b.example:2) 2", "Германия (c.example:3128)",
                                     "d.example:4"}));
        QCOMPARE(list[1].alias(), std::optional<QString>(QStringLiteral("Офис")));
        QCOMPARE(list[2].proxyLink(), std::optional<QString>(lines[2]));
        QCOMPARE(QString::fromStdString(list[3].config()["remarks"].get<std::string>()), names[3]);
    }

    void exitCountryKeyHasNoCredentials()
    {
        QCOMPARE(exitCountryKey(QStringLiteral("socks5h://user:secret@h.example:1080#x")),
                 QStringLiteral("socks5://h.example:1080"));
        QCOMPARE(exitCountryKey(QStringLiteral("https://u:p@[::1]:443")), QStringLiteral("https://[::1]:443"));
    }

    void identity()
    {
        QCOMPARE(proxyIdentity(QStringLiteral("  socks5://h:1#a#b")), QStringLiteral("socks5://h:1"));
        QCOMPARE(proxyIdentity(QStringLiteral("socks5://H:1 ")), QStringLiteral("socks5://H:1"));
    }
};

QTEST_GUILESS_MAIN(TestUserProxy)
#include "tst_userproxy.moc"
