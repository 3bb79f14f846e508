#include "peers/connectfixture.h"
#include "platform/keyvaluestore.h"
#include "support/screens/crashreports.h"

#include <QSignalSpy>
#include <QTest>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

namespace {
const QString kConsent = QStringLiteral("vorn_crash_reports_consent");
const QString kSince = QStringLiteral("vorn_crash_reports_since");
} // namespace

// The crash-report consent as the settings switch drives it.
class TestCrashReports : public QObject {
    Q_OBJECT

    ControllerFixture m_fx;

    KeyValueStore& store() { return *m_fx.controller().settings().store(); }

private Q_SLOTS:
    void undecidedUntilChosen()
    {
        AppController& c = m_fx.make();
        CrashReports reports;
        reports.setController(&c);
        QCOMPARE(loadCrashReportsConsent(c), std::optional<bool>());
        QVERIFY(reports.consent().isNull());
        QVERIFY(!reports.granted());
    }

    // Granting stamps the time once; withdrawing and granting again renews it.
    void grantStamps()
    {
        AppController& c = m_fx.make();
        CrashReports reports;
        reports.setController(&c);
        QSignalSpy spy(&reports, &CrashReports::consentChanged);
        const qint64 first = m_fx.clock().nowMs();
        reports.setConsent(true);
        QCOMPARE(store().getInt(kSince), std::optional<qint64>(first));
        QVERIFY(reports.granted());
        QVERIFY(spy.size() >= 1);

        m_fx.clock().advance(1h);
        reports.setConsent(true);
        QCOMPARE(store().getInt(kSince), std::optional<qint64>(first));

        reports.setConsent(false);
        QCOMPARE(store().getBool(kConsent), std::optional<bool>(false));
        QCOMPARE(reports.consent(), QVariant(false));
        m_fx.clock().advance(1h);
        reports.setConsent(true);
        QCOMPARE(store().getInt(kSince), std::optional<qint64>(m_fx.clock().nowMs()));
    }

    // A value set before any load is what a later load returns, without reading.
    void setBeforeLoad()
    {
        AppController& c = m_fx.make();
        setCrashReportsConsent(c, false);
        store().setBool(kConsent, true); // a load that read the store would see this
        QCOMPARE(loadCrashReportsConsent(c), std::optional<bool>(false));
    }
};

QTEST_GUILESS_MAIN(TestCrashReports)
#include "tst_crashreports.moc"
