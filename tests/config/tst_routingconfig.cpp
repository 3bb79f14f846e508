/*
 * Checks the routing model from its stored JSON text through edits and back to disk, along with
 * the parsing and validation of the rule entries a user types. Most tests are tables that compare
 * whole JSON texts, so they also fix the order of the keys and the absence of spaces. Small
 * helpers turn a row's words into an edit and build the expected text. The disk tests pass the
 * model through a SettingsStore over a KeyValueStore, with a fake clock.
 */
#include "config/routingstore.h"
#include "config/routingconfig.h"
#include "store/applog.h"
#include "store/settingsstore.h"
#include "platform/clock.h"
#include "platform/keyvaluestore.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vorn;

namespace {

// QString::split on an empty text gives a list with one empty string; the check makes it an empty
// list, so an edit without arguments carries no entries.
QStringList split(const QString& text)
{
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char(','));
}

// One edit written as "operation argument argument", so a table row reads
// like the user's action.
RoutingConfig applyEdit(const RoutingConfig& model, const QString& edit)
{
    // Single spaces separate the words and commas the items within one, so an entry in a row can
    // contain neither. A missing word reads as an empty string through value().
    const QStringList words = edit.split(QLatin1Char(' '));
    const QString op = words.value(0);
    if (op == QLatin1String("move"))
        return model.moveEntries(split(words.value(1)), words.value(2));
    if (op == QLatin1String("remove"))
        return model.removeEntries(split(words.value(1)));
    if (op == QLatin1String("apps"))
        return model.setAppTargets(split(words.value(1)), words.value(2));
    if (op == QLatin1String("unapp"))
        return model.removeAppTarget(words.value(1));
    // The optional is dereferenced unchecked, so a row may name only modes that
    // routingModeFromName knows; the same holds for the presets below.
    if (op == QLatin1String("mode"))
        return model.withMode(*routingModeFromName(words.value(1)));
    if (op == QLatin1String("presets")) {
        QList<RoutingPreset> presets;
        for (const QString& name : split(words.value(1)))
            presets.append(*routingPresetFromName(name));
        return model.withPresets(presets);
    }
    if (op == QLatin1String("rest"))
        return model.withRest(words.value(1));
    // An unknown operation returns the model as it was, so a misspelt word shows up only in a row
    // that expects a change.
    return model;
}

// The middle of the stored object, without its outer braces, in the order toJsonText writes the
// keys.
const QString kEmptyLists = QStringLiteral(R"("proxy":[],"direct":[],"block":[],"siteServers":{},"apps":{})");

// presets and lists are pasted in as raw JSON, so preset names must bring their own quotes:
// passing "ads","iran" gives "presets":["ads","iran"]. The arg call with several arguments fills
// all places in one pass, so a percent sign inside an argument is not taken for another place.
QString stored(const QString& mode, const QString& presets, const QString& lists, const QString& rest)
{
    return QStringLiteral(R"({"mode":"%1","presets":[%2],%3,"rest":"%4"})").arg(mode, presets, lists, rest);
}

} // namespace

// The temporary folder lives as long as the test object and is shared by its tests, so each test
// that writes there uses its own file name, and a test run for many rows must clear its file
// itself.
class TestRoutingConfig : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    FakeClock m_clock;

private Q_SLOTS:
    void defaultModel()
    {
        const RoutingConfig model;
        QVERIFY(model.isDefault());
        QCOMPARE(model.toJsonText(), stored("all", "", kEmptyLists, "vpn"));
        QCOMPARE(model.summary(), QStringLiteral("Как в подписке"));
        // One departure is enough to stop being the default, even with every list still empty.
        QVERIFY(!model.withRest(kTargetDirect).isDefault());
        QVERIFY(!model.withPresets({ RoutingPreset::ads }).isDefault());
    }

    // Two kinds of fallback are told apart here. An unknown value inside a well-formed object
    // costs only that value, while text that is no object, or a list of the wrong type, costs the
    // whole model.
    void fromJson_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        const QString defaultText = stored("all", "", kEmptyLists, "vpn");
        QTest::newRow("empty text") << "" << defaultText;
        QTest::newRow("not json") << "{mode:" << defaultText;
        QTest::newRow("not an object") << "[1,2]" << defaultText;
        // The default for a missing rest depends on the mode: direct for blockedOnly, vpn for the
        // others shown here. A rest that is given wins, as the next row shows.
        QTest::newRow("blockedOnly without rest")
            << R"({"mode":"blockedOnly"})" << stored("blockedOnly", "", kEmptyLists, "direct");
        QTest::newRow("blockedOnly with rest vpn")
            << R"({"mode":"blockedOnly","rest":"vpn"})" << stored("blockedOnly", "", kEmptyLists, "vpn");
        QTest::newRow("upper-case rest") << R"({"rest":"VPN"})" << defaultText;
        // Only the mode falls back to "all"; the valid rest, "block", is kept.
        QTest::newRow("unknown mode") << R"({"mode":"everything","rest":"block"})"
                                      << stored("all", "", kEmptyLists, "block");
        // The unknown "tv", the number 3 and the second "ads" are dropped, and the others keep the
        // order of their first appearance.
        QTest::newRow("presets deduplicated")
            << R"({"presets":["ads","tv","ads","iran",3]})" << stored("all", R"("ads","iran")", kEmptyLists, "vpn");
        // The mode alone would be valid, but a text where the proxy list belongs discards it too.
        // The next row loses its rest of "direct" in the same way.
        QTest::newRow("proxy is a text") << R"({"mode":"mobileWhitelist","proxy":"a.com"})" << defaultText;
        QTest::newRow("siteServers is a list") << R"({"rest":"direct","siteServers":[]})" << defaultText;
        // Numbers inside lists and maps do not count as malformed: 1 and 7 are kept as "1" and
        // "7".
        QTest::newRow("items turned into text")
            << R"({"direct":[1,"b"],"siteServers":{"x.com":7},"apps":{"org.app":"server:B"}})"
            << stored("all", "",
                   R"("proxy":[],"direct":["1","b"],"block":[],"siteServers":{"x.com":"7"},"apps":{"org.app":"server:B"})",
                   "vpn");
    }

    void fromJson()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(RoutingConfig::fromJson(text).toJsonText(), expected);
    }

    // Nothing stored and empty text both yield a model, and only malformed text yields nullopt.
    // This is how a caller can report damage, which fromJson hides by returning the default.
    void malformedIsRecognised()
    {
        QVERIFY(RoutingConfig::tryFromJson(std::nullopt).has_value());
        QVERIFY(RoutingConfig::tryFromJson(QString()).has_value());
        QVERIFY(!RoutingConfig::tryFromJson(QStringLiteral("nonsense")).has_value());
        QVERIFY(!RoutingConfig::tryFromJson(QStringLiteral(R"({"block":{}})")).has_value());
    }

    // Each edit yields a new value, leaves the original alone and survives
    // the stored form and a restart of the settings store.
    void edits_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("expected");

        // Gives every kind of edit something to act on: entries in two lists, a site with its own
        // server and an app with a target. The block list starts empty.
        const QString lists = QStringLiteral(
            R"("proxy":["a.com","b.com"],"direct":["c.com"],"block":[],"siteServers":{"d.com":"B"},"apps":{"org.one":"direct"})");
        const QString initial = stored("all", "", lists, "vpn");
        // The entry leaves its old list and lands ahead of c.com, which was there already.
        QTest::newRow("proxy entry to direct")
            << initial << "move a.com direct"
            << stored("all", "",
                   R"("proxy":["b.com"],"direct":["a.com","c.com"],"block":[],"siteServers":{"d.com":"B"},"apps":{"org.one":"direct"})",
                   "vpn");
        // An entry has one target at a time: d.com disappears from siteServers when it joins the
        // block list. Although c.com is named twice, it is stored once.
        QTest::newRow("two entries to block, duplicates collapsed")
            << initial << "move c.com,d.com,c.com block"
            << stored("all", "",
                   R"("proxy":["a.com","b.com"],"direct":[],"block":["c.com","d.com"],"siteServers":{},"apps":{"org.one":"direct"})",
                   "vpn");
        // The "server:" prefix belongs to the target only; siteServers stores the bare "Берлин".
        // New sites follow d.com in the order they were named.
        QTest::newRow("entry to a location")
            << initial << "move a.com,c.com server:Берлин"
            << stored("all", "",
                   R"("proxy":["b.com"],"direct":[],"block":[],"siteServers":{"d.com":"B","a.com":"Берлин","c.com":"Берлин"},"apps":{"org.one":"direct"})",
                   "vpn");
        // The target is checked before anything is taken out, otherwise a.com would vanish from
        // the proxy list without arriving anywhere.
        QTest::newRow("unknown target changes nothing") << initial << "move a.com elsewhere" << initial;
        QTest::newRow("remove from lists and sites")
            << initial << "remove b.com,d.com"
            << stored("all", "",
                   R"("proxy":["a.com"],"direct":["c.com"],"block":[],"siteServers":{},"apps":{"org.one":"direct"})",
                   "vpn");
        // org.one already has a place and only changes its target, so it stays ahead of org.two
        // even though the edit names org.two first.
        QTest::newRow("app targets keep their place")
            << initial << "apps org.two,org.one server:B"
            << stored("all", "",
                   R"("proxy":["a.com","b.com"],"direct":["c.com"],"block":[],"siteServers":{"d.com":"B"},"apps":{"org.one":"server:B","org.two":"server:B"})",
                   "vpn");
        QTest::newRow("app target removed")
            << initial << "unapp org.one"
            << stored("all", "",
                   R"("proxy":["a.com","b.com"],"direct":["c.com"],"block":[],"siteServers":{"d.com":"B"},"apps":{})",
                   "vpn");
        QTest::newRow("mode") << initial << "mode mobileWhitelist" << stored("mobileWhitelist", "", lists, "vpn");
        // The order chosen by the user is kept, not sorted or fixed, and the repeated "iran" is
        // dropped.
        QTest::newRow("presets in order")
            << initial << "presets iran,russia,iran" << stored("all", R"("iran","russia")", lists, "vpn");
        QTest::newRow("rest") << initial << "rest block" << stored("all", "", lists, "block");
    }

    void edits()
    {
        QFETCH(QString, initial);
        QFETCH(QString, edit);
        QFETCH(QString, expected);

        const RoutingConfig before = RoutingConfig::fromJson(initial);
        const RoutingConfig after = applyEdit(before, edit);
        // Also proves that the initial text comes through parsing and writing unchanged, without
        // which the expected texts could not be compared literally.
        QCOMPARE(before.toJsonText(), initial);
        QCOMPARE(after.toJsonText(), expected);
        QCOMPARE(RoutingConfig::fromJson(after.toJsonText()), after);

        const QString path = m_dir.filePath(QStringLiteral("edits.json"));
        // All rows use this one path, so a file left by the previous row would otherwise be the
        // starting state of this one.
        QFile::remove(path);
        {
            // The blocks set the order: the SettingsStore goes first, then the data is flushed,
            // and the KeyValueStore is destroyed before another opens the file.
            KeyValueStore kv(path);
            { SettingsStore store(&kv, &m_clock); storeRouting(store, after); }
            kv.flush();
        }
        // This new store shares nothing in memory with the one above, so the routing can only come
        // from the file.
        KeyValueStore kv(path);
        QCOMPARE(storedRouting(SettingsStore(&kv, &m_clock)), after);
    }

    void targets()
    {
        // a.com stands in two lists on purpose. targetOf gives one answer, and the proxy list wins
        // over direct, while entryTargets reports both places, going through proxy, direct, block
        // and then siteServers.
        const RoutingConfig model = RoutingConfig::fromJson(QStringLiteral(
            R"({"proxy":["a.com"],"direct":["b.com","a.com"],"block":["c.com"],"siteServers":{"d.com":"B"}})"));
        QCOMPARE(model.targetOf(QStringLiteral("a.com")), kTargetVpn);
        QCOMPARE(model.targetOf(QStringLiteral("b.com")), kTargetDirect);
        QCOMPARE(model.targetOf(QStringLiteral("c.com")), kTargetBlock);
        QCOMPARE(model.targetOf(QStringLiteral("d.com")), QStringLiteral("server:B"));
        // An entry that is not listed has no target; the model's rest is not returned in its
        // place.
        QCOMPARE(model.targetOf(QStringLiteral("e.com")), std::nullopt);
        const TextPairs expected { { "a.com", "vpn" }, { "b.com", "direct" }, { "a.com", "direct" },
            { "c.com", "block" }, { "d.com", "server:B" } };
        QCOMPARE(model.entryTargets(), expected);
        QCOMPARE(serverIdOfTarget(QStringLiteral("server:B")), QStringLiteral("B"));
        QCOMPARE(serverIdOfTarget(kTargetVpn), std::nullopt);
    }

    void summary_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default") << ""
                                 << "Как в подписке";
        // Two presets, three direct sites and one app give the three counts after the mode.
        QTest::newRow("four parts")
            << R"({"mode":"mobileWhitelist","presets":["ads","iran"],"direct":["a","b","c"],"apps":{"x":"direct"}})"
            << "Белые списки напрямую · списков: 2 · сайтов: 3 · приложений: 1";
        // One site each from proxy, block and siteServers makes 3. Counts of zero, here presets
        // and apps, leave no part in the line.
        QTest::newRow("sites counted across lists")
            << R"({"mode":"blockedOnly","proxy":["a"],"block":["b"],"siteServers":{"c":"B"}})"
            << "Только заблокированное · сайтов: 3";
    }

    void summary()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(RoutingConfig::fromJson(text).summary(), expected);
    }

    void parseEntries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // Commas, semicolons and line breaks separate entries. Domains are put in lower case
        // before repeats are dropped, so "A.com" and "a.com" become one, while a pattern keeps its
        // case and loses only the spaces around it.
        QTest::newRow("pieces, case and repeats")
            << "A.com, b.com;a.com\n   regexp: Foo.*Bar  " << QStringList { "a.com", "b.com", "regexp:Foo.*Bar" };
        // A pattern may contain spaces, commas and semicolons itself, so a line that starts with
        // the prefix is one entry to its end. The prefix is recognised in any case and stored in
        // lower case.
        QTest::newRow("regexp keeps spaces and commas")
            << "REGEXP:^a b,c;d$\nx.org" << QStringList { "regexp:^a b,c;d$", "x.org" };
        // The empty pattern is kept as an entry, which lets validateRuleEntry report it instead of
        // the input silently vanishing.
        QTest::newRow("prefix alone") << "regexp:" << QStringList { "regexp:" };
        QTest::newRow("blank lines") << "\n  \n,;\n" << QStringList {};
    }

    void parseEntries()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(parseRuleEntries(text), expected);
    }

    // An empty message means the entry is accepted.
    void validate_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty regexp") << "regexp:"
                                      << "пустая регулярка";
        QTest::newRow("look-behind") << "regexp:(?<=a)b"
                                     << "просмотр вперёд и назад ядро не поддерживает";
        QTest::newRow("look-ahead") << "regexp:a(?!b)"
                                    << "просмотр вперёд и назад ядро не поддерживает";
        QTest::newRow("back-reference") << "regexp:(a)\\1"
                                        << "обратные ссылки ядро не поддерживает";
        QTest::newRow("unclosed parenthesis") << "regexp:(ab"
                                              << "ошибка в регулярке";
        QTest::newRow("good regexp") << "regexp:^ya.*\\.ru$"
                                     << "";
        QTest::newRow("geoip alone") << "geoip:"
                                     << "пустой код базы";
        QTest::newRow("geosite alone") << "geosite:"
                                       << "пустой код базы";
        QTest::newRow("geosite code") << "geosite:category-ru"
                                      << "";
        QTest::newRow("full alone") << "full:"
                                    << "пустое значение";
        QTest::newRow("keyword") << "keyword:vk"
                                 << "";
        QTest::newRow("link with page") << "https://www.example.org/path/page?x=1"
                                        << "";
        QTest::newRow("wildcard domain") << "*.example.org"
                                         << "";
        QTest::newRow("leading dot") << ".example.org"
                                     << "";
        QTest::newRow("cyrillic domain") << "пример.рф"
                                         << "";
        QTest::newRow("at sign") << "user@example.org"
                                 << "непохоже на домен";
        // These match the domain pattern but name nothing once the leading part is cut.
        QTest::newRow("a lone dot") << "."
                                    << "непохоже на домен";
        QTest::newRow("a wildcard and a dot") << "*."
                                              << "непохоже на домен";
        QTest::newRow("a link to a dot") << "https://./page"
                                         << "непохоже на домен";
        QTest::newRow("IPv4 range") << "10.0.0.0/8"
                                    << "";
        QTest::newRow("IPv6 range") << "fd00:ab::/64"
                                    << "";
        // The lower-case range above passes, but this address is recognised neither as an address
        // nor as a domain, hence the domain message.
        QTest::newRow("IPv6 in upper case") << "FD00::1"
                                            << "непохоже на домен";
        // A name the DNS cannot carry is refused, not stored as a rule.
        const QString label = QString(50, u'a') + u'.';
        // Each label is 50 letters and a dot, under the DNS limit of 63, so only the total length
        // can be at fault. Twelve labels and the ending make 612 + 11 = 623 characters, cut to
        // 605.
        QTest::newRow("a 605-character domain")
            << QString(label.repeated(12) + QStringLiteral("example.org")).left(605) << "домен длиннее 253 символов";
        // Five labels make 255 characters, cut to 250; ".org" brings them to 254, one too many.
        // The next row cuts to 249 and reaches exactly 253, which is still allowed.
        QTest::newRow("a 254-character domain")
            << QString(label.repeated(5)).left(250) + QStringLiteral(".org") << "домен длиннее 253 символов";
        QTest::newRow("a 253-character domain") << QString(label.repeated(5)).left(249) + QStringLiteral(".org") << "";
        QTest::newRow("a long full: rule")
            << QStringLiteral("full:") + QString(300, u'b') << "домен длиннее 253 символов";
        // The length is checked on the host, after the scheme and the page are removed: 300
        // letters and ".org" make 304.
        QTest::newRow("a long link") << QStringLiteral("https://") + QString(300, u'c') + QStringLiteral(".org/page")
                                     << "домен длиннее 253 символов";
    }

    void validate()
    {
        QFETCH(QString, entry);
        QFETCH(QString, message);
        // validateRuleEntry returns nullopt for a good entry, which value_or turns into the empty
        // message of the table.
        QCOMPARE(validateRuleEntry(entry).value_or(QString()), message);
    }

    // The log is handed to no one here, yet the warning arrives in it, so it must exist before
    // storedRouting is called.
    void malformedStoredRoutingIsLoggedAndDefault()
    {
        AppLog log(&m_clock, QString());
        KeyValueStore kv(m_dir.filePath(QStringLiteral("bad.json")));
        SettingsStore settings(&kv, &m_clock);
        // The JSON itself parses; only the type of "proxy" is wrong, and that is enough to count
        // as malformed.
        settings.setRoutingText(QStringLiteral(R"({"proxy":"a.com"})"));
        QVERIFY(storedRouting(settings).isDefault());
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().constFirst().contains(QStringLiteral("W/Config: stored routing is malformed")));

        // Empty text means nothing was stored, so the default comes back without a warning and the
        // log still holds the single line from before.
        settings.setRoutingText(QString());
        QVERIFY(storedRouting(settings).isDefault());
        QCOMPARE(log.lines().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestRoutingConfig)
#include "tst_routingconfig.moc"
