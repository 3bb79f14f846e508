#include "peers/eventwait.h"
#include "platform/clock.h"
#include "service/subscriptionerror.h"
#include "subscription/addflow.h"
#include "subscription/subscriptionstate.h"
#include "subscription/subscriptionfixture.h"

#include <QSignalSpy>
#include <QTimer>
#include <QUrlQuery>

#include <qcorosignal.h>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

namespace {

// The screen of the flow: scripted answers, the toasts it was asked to show,
// and a switch that makes it go away while the flow waits.
class ScriptedHost final : public AddFlowHost {
public:
    std::optional<QString> sheet;
    std::optional<QString> scanned;
    std::optional<QString> paired;
    QStringList toasts;
    QStringList opened;
    bool vanishOnSheet = false;

    QCoro::Task<std::optional<QString>> showAddSheet() override
    {
        opened.append(QStringLiteral("sheet"));
        // The host may be gone when the sheet closes: answer from a copy.
        const std::optional<QString> answer = sheet;
        if (vanishOnSheet)
            deleteLater();
        // A clock timer's timeout carries no private tag, so awaiting it binds no null reference.
        SystemClock clock;
        co_await clock.sleep(1ms);
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> openQrScanner() override
    {
        opened.append(QStringLiteral("scanner"));
        co_return scanned;
    }
    QCoro::Task<std::optional<QString>> openPairingSheet() override
    {
        opened.append(QStringLiteral("pairing"));
        co_return paired;
    }
    void showToast(const QString& message) override { toasts.append(message); }
};

const QString kForeign = QStringLiteral("https://example.com/sub/Tok3n_abc");

} // namespace

// Every answer of the add sheet on its way to the controller, against the
// stand-in service.
class TestAddFlow : public QObject {
    Q_OBJECT

    std::unique_ptr<SubscriptionFixture> m_fx;

private Q_SLOTS:
    void initTestCase()
    {
        m_fx = std::make_unique<SubscriptionFixture>();
        QVERIFY2(m_fx->ready(), qPrintable(m_fx->problem()));
    }

    void answers_data()
    {
        QTest::addColumn<std::optional<QString>>("sheet");
        QTest::addColumn<std::optional<QString>>("scanned");
        QTest::addColumn<std::optional<QString>>("paired");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("toasts");
        using O = std::optional<QString>;
        const QString link = SubscriptionFixture::link();
        const QString refused = QStringLiteral("Не удалось добавить подписку. Принимаются только ссылки подписки vorn");
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("url"), link);
        const QString appLink = QStringLiteral("vorn://import?") + query.toString(QUrl::FullyEncoded);

        QTest::newRow("dismissed") << O() << O() << O() << "" << QStringList();
        QTest::newRow("blank") << O(QString()) << O() << O() << "" << QStringList();
        QTest::newRow("typed with blanks") << O(QStringLiteral("  ") + link + QStringLiteral(" ")) << O() << O() << link << QStringList();
        QTest::newRow("application link") << O(appLink) << O() << O() << link << QStringList();
        QTest::newRow("foreign link") << O(kForeign) << O() << O() << "" << QStringList { refused };
        QTest::newRow("text without a link") << O(QStringLiteral("hello")) << O() << O() << ""
                                             << QStringList { refused };
        QTest::newRow("scanner left") << O(kScanAnswer) << O() << O() << "" << QStringList();
        QTest::newRow("scanned link") << O(kScanAnswer) << O(QStringLiteral(" ") + link + QStringLiteral("\n")) << O()
                                      << link << QStringList();
        QTest::newRow("scanned foreign") << O(kScanAnswer) << O(kForeign) << O() << ""
                                         << QStringList { QStringLiteral("Принимаются только ссылки подписки vorn") };
        QTest::newRow("pairing left") << O(kPairingAnswer) << O() << O() << "" << QStringList();
        QTest::newRow("paired link") << O(kPairingAnswer) << O() << O(link) << link << QStringList();
    }
    void answers()
    {
        QFETCH(std::optional<QString>, sheet);
        QFETCH(std::optional<QString>, scanned);
        QFETCH(std::optional<QString>, paired);
        QFETCH(QString, stored);
        QFETCH(QStringList, toasts);
        AppController& controller = m_fx->make();
        m_fx->serve({ QStringLiteral("Германия") });
        auto host = std::make_unique<ScriptedHost>();
        host->sheet = sheet;
        host->scanned = scanned;
        host->paired = paired;

        awaitTask(runAddSubscriptionFlow(&controller, host.get()));

        QCOMPARE(controller.settings().subscriptionUrl().value_or(QString()), stored);
        QCOMPARE(host->toasts, toasts);
        if (!stored.isEmpty())
            QCOMPARE(controller.locationCount(), 1);
    }

    void storedLinkOpensNothing()
    {
        AppController& controller = m_fx->subscribed({ QStringLiteral("A") });
        ScriptedHost host;
        host.sheet = kPairingAnswer;
        awaitTask(runAddSubscriptionFlow(&controller, &host));
        QCOMPARE(host.toasts, QStringList { QStringLiteral("Подписка уже добавлена") });
        QVERIFY(host.opened.isEmpty());
    }

    void contextGoneEndsSilently()
    {
        AppController& controller = m_fx->make();
        m_fx->serve({ QStringLiteral("A") });
        QPointer host = new ScriptedHost;
        host->sheet = SubscriptionFixture::link();
        host->vanishOnSheet = true;
        awaitTask(runAddSubscriptionFlow(&controller, host.data()));
        QVERIFY(!host);
        QVERIFY(!controller.settings().subscriptionUrl());
    }

    void changeLinkDialog()
    {
        m_fx->subscribed({ QStringLiteral("A") });
        AppController& controller = m_fx->controller();
        ChangeLinkState dialog;
        dialog.setControllerObject(&controller);
        QSignalSpy saved(&dialog, &ChangeLinkState::saved);

        // The stored link unchanged closes at once.
        awaitTask(dialog.runSave(QStringLiteral(" ") + SubscriptionFixture::link()));
        QCOMPARE(saved.count(), 1);

        // A foreign link keeps the dialog open with the reason and the old link.
        awaitTask(dialog.runSave(kForeign));
        QCOMPARE(saved.count(), 1);
        QCOMPARE(dialog.error(), QStringLiteral("Принимаются только ссылки подписки vorn"));
        QVERIFY(!dialog.busy());
        QCOMPARE(controller.settings().subscriptionUrl(), std::optional(SubscriptionFixture::link()));
        dialog.clearError();
        QVERIFY(dialog.error().isEmpty());
    }

    void refreshTileRunsOnce()
    {
        m_fx->subscribed({ QStringLiteral("A") });
        AppController& controller = m_fx->controller();
        SubscriptionActionsState actions;
        actions.setControllerObject(&controller);
        m_fx->standIn().on(SubscriptionFixture::host(), "GET", SubscriptionFixture::kPath, StandInReply::silence());
        const int before = int(m_fx->standIn().requestsTo(SubscriptionFixture::host(), SubscriptionFixture::kPath).size());
        const auto sent = [&] {
            return int(m_fx->standIn().requestsTo(SubscriptionFixture::host(), SubscriptionFixture::kPath).size()) - before;
        };
        const int expected = int(ServiceEndpoints::builtInSubscriptionHosts().size() > 0 ? 1 : 0);
        actions.refresh();
        QVERIFY(actions.busy());
        actions.refresh(); // a second tap while it runs does nothing
        // The request reaches the silent stand-in before the clock runs its time limit out
        // (a slow build would otherwise time it out while it is still connecting).
        VORN_TRY_COMPARE(sent(), expected);
        QVERIFY(m_fx->advanceUntil([&] { return !actions.busy(); }, 120s, 500ms));
        QCOMPARE(sent(), expected);
        QCOMPARE(SubscriptionActionsState::renewLabel(true), QStringLiteral("Продлить подписку"));
        QCOMPARE(SubscriptionActionsState::renewLabel(false), QStringLiteral("Продлить в боте"));
    }

    void promptShowsOnlyOnHomeWithoutLink()
    {
        QVERIFY(showsAddPrompt(0, false));
        QVERIFY(!showsAddPrompt(0, true));
        QVERIFY(!showsAddPrompt(1, false));
        QVERIFY(!showsAddPrompt(2, false));
    }
};

QTEST_MAIN(TestAddFlow)
#include "tst_addflow.moc"
