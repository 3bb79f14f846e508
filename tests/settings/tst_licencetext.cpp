// Licence texts as the licences page shows them: hard-wrapped lines joined
// into paragraphs that the page wraps itself, and no package without text.
#include "base/licences.h"
#include "settings/settingstab.h"

#include <QTest>

using namespace vorn;

// The fixed pairs pin down what reflowLicenceText does to a given text; pageEntries then checks
// that the texts handed to the page have the same form.
class TestLicenceText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reflow_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("wrapped lines") << "Permission is hereby granted,\nfree of charge,\nto any person"
                                       << "Permission is hereby granted, free of charge, to any person";
        QTest::newRow("paragraphs") << "MIT License\n\nCopyright (c) A\n\nFirst line\nsecond line\n"
                                    << "MIT License\n\nCopyright (c) A\n\nFirst line second line";
        QTest::newRow("several blank lines") << "One\n\n\n\nTwo"
                                             << "One\n\nTwo";
        // Lines are trimmed before they are joined, so the indent and the \r around "two" shrink
        // to one space. The line holding just a space and \r counts as blank and parts the
        // paragraphs.
        QTest::newRow("spaces and CRLF") << "  One  \r\n   two\r\n \r\nThree   "
                                         << "One two\n\nThree";
        QTest::newRow("edges trimmed") << "\n\n  \nOnly\n\n"
                                       << "Only";
        QTest::newRow("blank") << " \n \n"
                               << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void reflow()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(reflowLicenceText(text), shown);
    }

    // The page's entries: each has text, and its paragraphs are single lines.
    void pageEntries()
    {
        const QVariantList entries = SettingsTabState::licences();
        QVERIFY(!entries.isEmpty());
        bool mit = false;
        for (const QVariant& value : entries) {
            const QVariantMap entry = value.toMap();
            const QString text = entry.value(QStringLiteral("text")).toString();
            const QString package = entry.value(QStringLiteral("package")).toString();
            QVERIFY2(!text.trimmed().isEmpty(), qPrintable(package));
            // Splitting at exactly two newlines also catches wrong gaps: three in a row leave a
            // piece that starts with a newline, four leave an empty piece, and both fail here.
            for (const QString& paragraph : text.split(QStringLiteral("\n\n")))
                QVERIFY2(!paragraph.isEmpty() && !paragraph.contains(u'\n'), qPrintable(package));
            // One entry with this phrase is enough. A line break left inside the phrase would hide
            // it, so the match also needs the wrapped lines joined by a single space.
            mit = mit || text.contains(QStringLiteral("obtaining a copy of this software"));
        }
        QVERIFY(mit);
    }
};

QTEST_MAIN(TestLicenceText)
#include "tst_licencetext.moc"
