/*
 * Checks how rule masks are parsed and matched against a host and port, using geosite and geoip
 * lists that the test encodes itself. The lists are written to a temporary folder before the first
 * row runs, and rows refer to that folder through a placeholder that is filled in just before
 * parsing. One table holds masks that must parse, with the expected match, and another holds masks
 * that must be refused, with part of the reason. The last test takes a whole core configuration
 * instead, to check that the order of rules decides.
 */
#include "peers/standingeo.h"
#include "standins/core/masks.h"
#include "standins/core/nativeconfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vorn::standin;
using namespace vorn::test;
using json = nlohmann::ordered_json;

namespace {

// True only if every byte was accepted; the file is closed when the function returns, so the lists
// can be read right after.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// The masks of rule entries as the translator writes them, matched against
// destinations the way the core routes a connection.
class TestStandinMasks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void maskMatchesDestination_data();
    void maskMatchesDestination();
    void unusableMaskIsRefused_data();
    void unusableMaskIsRefused();
    void firstMatchingRuleDecides();

private:
    // Throws ConfigError for a mask that cannot be used, which unusableMaskIsRefused relies on.
    Mask parse(const QByteArray& text);

    QTemporaryDir m_dir;
    // Shared by all masks that go through parse, and so kept across the rows.
    GeoCache m_geo;
};

void TestStandinMasks::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Codes are stored in capitals while the masks below ask in lower case, so each geosite match
    // also covers case folding. Only track.example carries the ads attribute; the attribute rows
    // depend on that.
    const QByteArray sites = encodeGeoSite({
        { QStringLiteral("CATEGORY-ADS-ALL"),
            { { GeoSiteDomain::Suffix, QStringLiteral("adserver.test"), {} },
                { GeoSiteDomain::Full, QStringLiteral("track.example"), { QStringLiteral("ads") } },
                { GeoSiteDomain::Keyword, QStringLiteral("doubleclick"), {} },
                { GeoSiteDomain::Regex, QStringLiteral("^pix[0-9]+\\.cdn\\.test$"), {} } } },
        { QStringLiteral("RU"), { { GeoSiteDomain::Suffix, QStringLiteral("ru"), {} } } },
    });
    // RU exists in both files on purpose, which lets a row open the wrong file without the code
    // being the reason for its failure.
    const QByteArray ips = encodeGeoIp({
        { QStringLiteral("PRIVATE"), { QStringLiteral("10.0.0.0/8"), QStringLiteral("fc00::/7") } },
        { QStringLiteral("RU"), { QStringLiteral("5.8.0.0/16") } },
    });
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("geosite.dat")), sites));
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("geoip.dat")), ips));
}

Mask TestStandinMasks::parse(const QByteArray& text)
{
    QByteArray filled = text;
    // Text without the placeholder passes through unchanged, so plain masks and list masks share
    // this path.
    filled.replace("@DIR@", m_dir.path().toUtf8());
    return Mask::parse(json::parse(filled.toStdString()), m_geo);
}

void TestStandinMasks::maskMatchesDestination_data()
{
    QTest::addColumn<QByteArray>("mask");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("matches");

    const QByteArray suffix = R"({"any":[{"domain_suffix":["example.com"]}]})";
    QTest::newRow("suffix: the domain itself") << suffix << "example.com" << 443 << true;
    QTest::newRow("suffix: a subdomain, any case") << suffix << "WWW.Example.COM" << 443 << true;
    // The name does end in example.com as text, but no dot stands before it, so a plain comparison
    // of endings would be wrong.
    QTest::newRow("suffix: a longer name is not a subdomain") << suffix << "badexample.com" << 443 << false;
    QTest::newRow("exact: only the name") << QByteArray(R"({"domain":["a.example"]})") << "b.a.example" << 80 << false;
    QTest::newRow("keyword: inside the name")
        << QByteArray(R"({"domain_keyword":["tube"]})") << "m.youtube.com" << 80 << true;
    // The doubled backslash is JSON escaping; the expression itself is ^api[0-9]\. and needs the
    // dot after the digit.
    QTest::newRow("regex: searched in the name")
        << QByteArray(R"({"domain_regex":["^api[0-9]\\."]})") << "api7.example" << 80 << true;
    // The digit 1 does occur in the address as text, so the row passes only if addresses are kept
    // away from domain masks.
    QTest::newRow("domain masks never match an address")
        << QByteArray(R"({"domain_keyword":["1"]})") << "10.1.1.1" << 80 << false;
    const QByteArray block = R"({"any":[{"ip_cidr":["192.168.0.0/16"]},{"ip_cidr":["2001:db8::1/128"]}]})";
    QTest::newRow("cidr: inside") << block << "192.168.4.5" << 80 << true;
    QTest::newRow("cidr: outside") << block << "192.169.0.1" << 80 << false;
    QTest::newRow("cidr: IPv6 in brackets") << block << "[2001:db8::1]" << 80 << true;
    QTest::newRow("cidr: a name is not resolved") << block << "router.lan" << 80 << false;
    QTest::newRow("port: listed") << QByteArray(R"({"destination_port":[53,443]})") << "x.test" << 443 << true;
    QTest::newRow("port: not listed") << QByteArray(R"({"destination_port":[53,443]})") << "x.test" << 80 << false;
    // Both ends of the range belong to it, so 8100 matches and 8101 is the first port above that
    // does not.
    const QByteArray ports = R"({"any":[{"destination_port":[22]},{"destination_port_range":"8000:8100"}]})";
    QTest::newRow("range: upper bound included") << ports << "x.test" << 8100 << true;
    QTest::newRow("range: above") << ports << "x.test" << 8101 << false;
    // The host fits in both rows; only the port changes, so the second row fails on one part
    // alone.
    const QByteArray all = R"({"all":[{"any":[{"domain_suffix":["corp.test"]}]},{"destination_port":[443]}]})";
    QTest::newRow("all: every part") << all << "git.corp.test" << 443 << true;
    QTest::newRow("all: one part missing") << all << "git.corp.test" << 80 << false;
    // An empty list has no part that could match, so it must not turn into a mask for everything.
    QTest::newRow("any of nothing matches nothing") << QByteArray(R"({"any":[]})") << "x.test" << 80 << false;
    QTest::newRow("everything") << QByteArray(R"({"any_destination":true})") << "10.0.0.1" << 1 << true;

    const QByteArray ads = R"({"path":"@DIR@/geosite.dat","format":"geosite_dat","code":"category-ads-all"})";
    QTest::newRow("geosite: suffix entry") << ads << "eu.adserver.test" << 443 << true;
    QTest::newRow("geosite: full entry") << ads << "track.example" << 443 << true;
    QTest::newRow("geosite: keyword entry") << ads << "static.doubleclick.net" << 443 << true;
    QTest::newRow("geosite: regex entry") << ads << "pix12.cdn.test" << 443 << true;
    QTest::newRow("geosite: not listed") << ads << "example.org" << 443 << false;
    // The same list narrowed to entries tagged ads: track.example stays, while adserver.test drops
    // out although its suffix fits.
    const QByteArray tagged
        = R"({"path":"@DIR@/geosite.dat","format":"geosite_dat","code":"category-ads-all","attributes":["ads"]})";
    QTest::newRow("geosite attribute: tagged entry") << tagged << "track.example" << 443 << true;
    QTest::newRow("geosite attribute: untagged entry") << tagged << "eu.adserver.test" << 443 << false;
    const QByteArray privateIps = R"({"path":"@DIR@/geoip.dat","format":"geoip_dat","code":"private"})";
    QTest::newRow("geoip: inside") << privateIps << "10.20.30.40" << 80 << true;
    // The /7 compares seven bits, and fc and fd differ only in the eighth, so fd00::5 lies inside
    // fc00::/7.
    QTest::newRow("geoip: IPv6 inside") << privateIps << "fd00::5" << 80 << true;
    QTest::newRow("geoip: outside") << privateIps << "8.8.8.8" << 80 << false;
    const QByteArray notRu = R"({"path":"@DIR@/geoip.dat","format":"geoip_dat","code":"ru","reverse_match":true})";
    QTest::newRow("geoip reversed: outside the list") << notRu << "8.8.8.8" << 80 << true;
    QTest::newRow("geoip reversed: inside the list") << notRu << "5.8.1.1" << 80 << false;
}

void TestStandinMasks::maskMatchesDestination()
{
    QFETCH(QByteArray, mask);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, matches);
    QCOMPARE(parse(mask).matches(Destination::from(host, quint16(port))), matches);
}

// The reason is looked for anywhere in the error text, so it need not be the whole message.
void TestStandinMasks::unusableMaskIsRefused_data()
{
    QTest::addColumn<QByteArray>("mask");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unknown mask") << QByteArray(R"({"source_ip_cidr":["10.0.0.0/8"]})")
                                  << QStringLiteral("unknown mask source_ip_cidr");
    // Each key would be valid alone; a mask object may hold just one kind of condition.
    QTest::newRow("two keys") << QByteArray(R"({"domain":["a"],"destination_port":[1]})") << QStringLiteral("mask");
    // An IPv4 prefix has at most 32 bits, so 33 is the first length to be refused.
    QTest::newRow("bad block") << QByteArray(R"({"ip_cidr":["10.0.0.0/33"]})") << QStringLiteral("bad ip_cidr");
    QTest::newRow("bad expression") << QByteArray(R"({"domain_regex":["(unclosed"]})")
                                    << QStringLiteral("bad domain_regex");
    // One above 65535, the highest port; cut to 16 bits it would silently become 0.
    QTest::newRow("port out of range") << QByteArray(R"({"destination_port":[65536]})")
                                       << QStringLiteral("bad destination_port");
    QTest::newRow("missing list file") << QByteArray(R"({"path":"@DIR@/none.dat","format":"geosite_dat","code":"ru"})")
                                       << QStringLiteral("cannot read");
    QTest::newRow("code not in the file")
        << QByteArray(R"({"path":"@DIR@/geoip.dat","format":"geoip_dat","code":"cn"})")
        << QStringLiteral("geoip code cn is not in");
    // The code ru is present in the geosite file too, so the refusal must come from reading its
    // entries as address blocks.
    QTest::newRow("file of another format")
        << QByteArray(R"({"path":"@DIR@/geosite.dat","format":"geoip_dat","code":"ru"})")
        << QStringLiteral("damaged list file");
}

void TestStandinMasks::unusableMaskIsRefused()
{
    QFETCH(QByteArray, mask);
    QFETCH(QString, reason);
    try {
        parse(mask);
        // Reached only when parse did not throw, which is itself the failure.
        QFAIL("the mask was accepted");
    } catch (const ConfigError& error) {
        QVERIFY2(QString::fromStdString(error.what()).contains(reason), error.what());
    }
}

// The rules overlap on purpose: a.direct.test fits all three, other.test the last two and
// example.org only the last. Swapping the first two would block a.direct.test.
void TestStandinMasks::firstMatchingRuleDecides()
{
    const QByteArray text = R"([
{"client_group":"proxy","client_chain":{"address":"127.0.0.1:1080","protocol":{"type":"socks"}}},
{"address":"127.0.0.1:2080","protocol":{"type":"socks"},"sniff":true,"rules":[
  {"masks":{"any":[{"domain_suffix":["direct.test"]}]},"action":"allow"},
  {"masks":{"any":[{"domain_suffix":["test"]}]},"action":"block"},
  {"masks":{"any_destination":true},"action":"allow","client_chain":"proxy"}]}])";
    // A cache of its own is enough, as this configuration names no list files.
    GeoCache geo;
    const CoreConfig config = parseCoreConfig(text, geo);
    const InboundEntry& inbound = config.inbounds.front();
    // The action allow without a client_chain means a direct connection; with one, as in the last
    // rule, it becomes Group.
    QCOMPARE(inbound.route(Destination::from(QStringLiteral("a.direct.test"), 80))->action, RuleEntry::Action::Direct);
    QCOMPARE(inbound.route(Destination::from(QStringLiteral("other.test"), 80))->action, RuleEntry::Action::Block);
    // The closing any_destination rule guarantees a match, so the result can be used without a
    // null check.
    const RuleEntry* rest = inbound.route(Destination::from(QStringLiteral("example.org"), 80));
    QCOMPARE(rest->action, RuleEntry::Action::Group);
    // Port 1080 is the group's upstream and 2080 the inbound's own, so the number shows that the
    // rule leads to the right group entry.
    QCOMPARE(config.groups.at(rest->group).front().address.port, quint16(1080));
}

QTEST_GUILESS_MAIN(TestStandinMasks)
#include "tst_standinmasks.moc"
