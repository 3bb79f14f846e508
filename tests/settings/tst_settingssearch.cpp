/*
 * Checks the settings search from the typed query to the opened place: text is folded and read in
 * the other keyboard layout, scored against an entry, and the entry's action is resolved into a
 * page or a link. The tables take their entries from the index the code builds, so a changed title
 * or keyword shows up as a failed row. index() and supportRoads() pin the order of the entries and
 * the moment their actions are decided.
 */
#include "peers/settingsfixture.h"

#include "settings/settingssearch.h"

#include <QTest>

using namespace vorn;
using namespace vorn::test;

class TestSettingsSearch : public QObject {
    Q_OBJECT

    SettingsFixture m_settings;

    // The entry of the index with that title.
    SettingsSearchEntry entry(const QString& title)
    {
        const auto index = buildSettingsSearchIndex(m_settings.fresh());
        for (const auto& e : index)
            if (e.title == title)
                return e;
        // Aborts the whole run, so a misspelt title in a row cannot pass as an empty entry that
        // scores 0.
        qFatal("no entry %s", qPrintable(title));
    }

private Q_SLOTS:
    void folding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        QTest::addColumn<QString>("swapped");
        QTest::newRow("ё and Ё") << "Тёмная ЁЛКА" << "темная елка" << "темная елка";
        QTest::newRow("Latin keys") << "ntvf" << "ntvf" << "тема";
        QTest::newRow("punctuation keys") << "[];',.`" << "[];',.`" << "хъжэбюе";
        // Folding lowers the case before the swap: TUN becomes tun, whose keys carry е, г and т.
        // The digit has no counterpart and stays.
        QTest::newRow("upper case is only folded") << "TUN 5" << "tun 5" << "егт 5";
        QTest::newRow("Cyrillic stays") << "прокси" << "прокси" << "прокси";
    }
    void folding()
    {
        QFETCH(QString, text);
        QFETCH(QString, folded);
        QFETCH(QString, swapped);
        QCOMPARE(foldSearchText(text), folded);
        QCOMPARE(swapKeyboardLayout(foldSearchText(text)), swapped);
    }

    // One table of queries against the entries as the settings window
    // passes them (subtitle, section title and keywords as the rest).
    void scores_data()
    {
        // The scores rank the best place found: 5 the title begins with the query, 4 another word
        // of the title does, 3 it is inside a title word, 2 a word of the rest begins with it, 1
        // it is only inside a word of the rest, 0 nothing matches or the query is blank.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("score");
        QTest::newRow("spaces") << "   " << "Режим TUN" << 0;
        QTest::newRow("empty") << "" << "Сайт" << 0;
        QTest::newRow("title begins, TUN") << "режим" << "Режим TUN" << 5;
        QTest::newRow("title begins, proxy") << "режим" << "Режим прокси" << 5;
        QTest::newRow("upper case query") << "РЕЖИМ" << "Режим прокси" << 5;
        QTest::newRow("second word") << "tun" << "Режим TUN" << 4;
        QTest::newRow("keyword only") << "тун" << "Режим TUN" << 2;
        // Swapped, ntvf reads тема and matches outside the title, hence 2.
        QTest::newRow("wrong layout to the subtitle") << "ntvf" << "Оформление" << 2;
        QTest::newRow("ё in the keywords") << "тёмная" << "Оформление" << 2;
        QTest::newRow("е for ё") << "темная" << "Оформление" << 2;
        QTest::newRow("inside a word only") << "dns," << "Все настройки" << 1;
        QTest::newRow("upper-case Latin swaps too") << "TUN" << "Режим TUN" << 4;
        QTest::newRow("a missing token, TUN") << "tun прокси" << "Режим TUN" << 0;
        QTest::newRow("a missing token, proxy") << "tun прокси" << "Режим прокси" << 0;
        QTest::newRow("both tokens") << "режим tun" << "Режим TUN" << 5;
        // With one space the query matches the title as a phrase and gets 5. The doubled space
        // breaks the phrase, and the result is the 4 that tun earns on its own.
        QTest::newRow("two inner spaces") << "режим  tun" << "Режим TUN" << 4;
        QTest::newRow("no-break space") << QString::fromUtf8("режим\u00a0tun") << "Режим TUN" << 4;
        QTest::newRow("no-break spaces around") << QString::fromUtf8("\u00a0сайт\u00a0") << "Сайт" << 5;
        QTest::newRow("wrong layout, all settings") << "yfcnhjqrb" << "Все настройки" << 4;
        QTest::newRow("wrong layout, proxy mode") << "ghjrcb" << "Режим прокси" << 4;
        QTest::newRow("wrong layout, appearance") << "jajhv" << "Оформление" << 5;
        QTest::newRow("title inside a word") << "тройки" << "Все настройки" << 3;
        QTest::newRow("swap to nothing useful") << "qqq" << "Режим TUN" << 0;
        QTest::newRow("swap of digits only") << "2080" << "Режим прокси" << 0;
        QTest::newRow("section title") << "запуск" << "Сразу в строку меню" << 2;
    }
    void scores()
    {
        QFETCH(QString, query);
        QFETCH(QString, title);
        QFETCH(int, score);
        const SettingsSearchEntry e = entry(title);
        QCOMPARE(scoreSearchMatch(query, e.title, e.windowRest()), score);
    }

    // The entries are addressed by number here and in supportRoads(): adding or moving one means
    // updating 12, 14, 15 and the size.
    void index()
    {
        SettingsStore& settings = m_settings.fresh();
        auto index = buildSettingsSearchIndex(settings);
        QCOMPARE(index.size(), 18);
        QCOMPARE(index.first().title, QStringLiteral("Режим TUN"));
        QCOMPARE(index.last().title, QStringLiteral("Сайт"));
        QCOMPARE(index.last().subtitle, SettingsLinks::ofBuild().websiteText());
        QVERIFY(!index.last().subtitle.contains(QStringLiteral("://")));
        for (int i = 0; i < index.size(); ++i) {
            QCOMPARE(index[i].position, i);
            QVERIFY(!index[i].icon.isEmpty());
        }
        // Routing and all settings only open their pages in advanced mode.
        QVERIFY(!index[12].hasAction());
        QVERIFY(!index[14].hasAction());
        settings.setAdvancedMode(true);
        // Whether these two entries have an action is settled while the index is built, so it is
        // built again after the mode changes.
        index = buildSettingsSearchIndex(settings);
        QCOMPARE(index[12].action, SettingsEntryAction::page(SettingsPages::routing));
        QCOMPARE(index[14].action, SettingsEntryAction::page(SettingsPages::allSettings));
    }

    // The support entry decides when it runs: the chat with the stored link,
    // or the support bot outside the application.
    void supportRoads()
    {
        SettingsStore& settings = m_settings.fresh();
        const SettingsLinks links { "https://t.me/bot", "https://t.me/help", "https://site.example/" };
        // Built while no subscription link is stored. The same copy serves both resolutions below,
        // so the different roads can only come from the settings.
        const auto support = buildSettingsSearchIndex(settings, links)[15];
        QCOMPARE(support.title, QStringLiteral("Поддержка"));
        QVariantMap road = resolveSettingsAction(support.action, settings, links);
        QCOMPARE(road.value("kind").toString(), QStringLiteral("url"));
        QCOMPARE(road.value("target").toString(), QStringLiteral("https://t.me/help"));
        settings.setSubscriptionUrl(QStringLiteral("https://sub.example/s/abc"));
        road = resolveSettingsAction(support.action, settings, links);
        QCOMPARE(road.value("kind").toString(), QStringLiteral("page"));
        QCOMPARE(road.value("target").toString(), SettingsPages::supportChat);
        QCOMPARE(road.value("link").toString(), QStringLiteral("https://sub.example/s/abc"));
        // The shown text loses both the scheme and the closing slash.
        QCOMPARE(links.websiteText(), QStringLiteral("site.example"));
    }
};

// The class with Q_OBJECT is declared in this .cpp, so its moc output has to be included after it,
// or the meta-object code is missing at link time.
QTEST_MAIN(TestSettingsSearch)
#include "tst_settingssearch.moc"
