/*
 * Checks how a message's words decide its tone and icon, and how ToastHost times and replaces
 * messages. The first tests feed tables to plain functions; the host tests run on a FakeClock, so
 * seconds pass only through advance and cost no real time. Each of them sets the clock before the
 * first message. A message is shown, then slides out with isShown already false, and only then
 * does a waiting one appear.
 */
#include "look/toast.h"
#include "platform/clock.h"

#include <QSignalSpy>
#include <QTest>

using namespace vorn;
using namespace std::chrono_literals;

// Lets SnackTone travel through addColumn and QFETCH, which store values as metatypes; it must
// stand at global scope, ahead of those uses.
Q_DECLARE_METATYPE(vorn::SnackTone)

class TestToast : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void guessesTone_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<SnackTone>("tone");
        QTest::newRow("failure wins over 'обновлен'") << "Не удалось обновить подписку" << SnackTone::error;
        QTest::newRow("updated") << "Подписка обновлена" << SnackTone::success;
        QTest::newRow("error word") << "Ошибка сети" << SnackTone::error;
        // Capitals must not matter to the match.
        QTest::newRow("english failed") << "Request FAILED" << SnackTone::error;
        QTest::newRow("english error inside") << "Network error, retry" << SnackTone::error;
        QTest::newRow("only, leading") << "Только для Android" << SnackTone::error;
        QTest::newRow("only, inside") << "Доступно только на macOS" << SnackTone::error;
        // Inside a sentence the word counts only with a space after it, so "толькоX" falls through
        // to info, unlike the row above.
        QTest::newRow("'только' without a space inside") << "Подписка толькоX" << SnackTone::info;
        QTest::newRow("first select") << "Сначала выберите локацию" << SnackTone::error;
        QTest::newRow("added") << "Прокси добавлен" << SnackTone::success;
        QTest::newRow("already added") << "Подписка уже добавлена" << SnackTone::success;
        QTest::newRow("copied") << "Ссылка скопирована" << SnackTone::success;
        QTest::newRow("saved") << "Настройки сохранены" << SnackTone::success;
        QTest::newRow("latest version") << "У вас последняя версия" << SnackTone::success;
        QTest::newRow("english copied") << "Link copied" << SnackTone::success;
        QTest::newRow("plain") << "Идёт проверка" << SnackTone::info;
        // With no word to go by, the tone is info.
        QTest::newRow("empty") << "" << SnackTone::info;
    }
    void guessesTone()
    {
        QFETCH(QString, message);
        QFETCH(SnackTone, tone);
        QCOMPARE(guessSnackTone(message), tone);
    }

    void icons_data()
    {
        QTest::addColumn<SnackTone>("tone");
        QTest::addColumn<QString>("message");
        QTest::addColumn<uint>("icon");
        // Success has two icons: 0xE14D when the message speaks of copying, 0xE668 otherwise.
        QTest::newRow("copied in Russian") << SnackTone::success << "Ссылка скопирована" << 0xE14Du;
        QTest::newRow("copied in English") << SnackTone::success << "Link Copied" << 0xE14Du;
        QTest::newRow("success") << SnackTone::success << "Прокси добавлен" << 0xE668u;
        // The tone is looked at before the words, so "copied" does not change the icon of an info
        // message. The error row checks the same with a copying verb in its text.
        QTest::newRow("explicit info keeps info icon") << SnackTone::info << "Link copied" << 0xE88Eu;
        QTest::newRow("error") << SnackTone::error << "Ошибка: скопировать не удалось" << 0xE645u;
    }
    void icons()
    {
        QFETCH(SnackTone, tone);
        QFETCH(QString, message);
        QFETCH(uint, icon);
        QCOMPARE(uint(toastIcon(tone, message)), icon);
    }

    void printedForm()
    {
        QCOMPARE(snackToneName(SnackTone::success), QStringLiteral("SnackTone.success"));
        QCOMPARE(snackToneName(SnackTone::error), QStringLiteral("SnackTone.error"));
        QCOMPARE(snackToneName(SnackTone::info), QStringLiteral("SnackTone.info"));
    }

    void hostUsesGivenOrGuessedTone()
    {
        // The host is given a pointer to the clock, so the clock is declared first and outlives
        // it.
        FakeClock clock;
        ToastHost host;
        host.setClock(&clock);
        // Guessing would give success for this text, as the second call shows; the tone passed in
        // wins.
        host.showToast(QStringLiteral("Link copied"), QStringLiteral("info"));
        QCOMPARE(host.toneText(), QStringLiteral("info"));
        QCOMPARE(host.iconText(), QString(QChar(0xE88E)));
        // Four seconds outlast the first toast, so the next one appears at once and its tone can
        // be read without waiting.
        clock.advance(4s);
        host.showToast(QStringLiteral("Link copied"));
        QCOMPARE(host.toneText(), QStringLiteral("success"));
        QCOMPARE(host.iconText(), QString(QChar(0xE14D)));
    }

    void newToastReplacesTheShownOne()
    {
        FakeClock clock;
        ToastHost host;
        host.setClock(&clock);
        host.show(QStringLiteral("Первый"));
        QVERIFY(host.isShown());
        clock.advance(1s);

        host.show(QStringLiteral("Второй"));
        host.show(QStringLiteral("Третий")); // replaces the one waiting, never shown
        QVERIFY(!host.isShown()); // the first slides out at once
        // The old text stays during the slide-out, so the leaving toast does not change its words
        // on the way.
        QCOMPARE(host.message(), QStringLiteral("Первый"));
        clock.advance(ToastHost::kSlideOut);
        QVERIFY(host.isShown());
        QCOMPARE(host.message(), QStringLiteral("Третий"));

        // The newest gets its full time.
        clock.advance(ToastHost::kDuration - 1ms);
        QVERIFY(host.isShown());
        clock.advance(1ms);
        QVERIFY(!host.isShown());
        clock.advance(ToastHost::kSlideOut);
        QVERIFY(!host.isShown());
        // Three messages were given but only two appeared; the replaced one gets no serial.
        QCOMPARE(host.serial(), 2);
    }

    // A plain snack bar stays 4 s, a toast after it 3 s, each as its kind.
    void plainSnackBarsLastFourSeconds()
    {
        FakeClock clock;
        ToastHost host;
        host.setClock(&clock);
        host.showSnackBar(QStringLiteral("Ссылка подписки изменена"));
        QVERIFY(host.isShown() && host.isPlain());
        QCOMPARE(host.message(), QStringLiteral("Ссылка подписки изменена"));
        clock.advance(ToastHost::kSnackBarDuration - 1ms);
        QVERIFY(host.isShown());
        clock.advance(1ms);
        QVERIFY(!host.isShown());
        // Once the slide-out is over the host is idle, so the next message is shown straight away.
        clock.advance(ToastHost::kSlideOut);
        host.show(QStringLiteral("Прокси добавлен"));
        QVERIFY(host.isShown() && !host.isPlain());
        // Replacement also works across kinds: the toast slides out first, then the plain bar
        // takes its place.
        host.showSnackBar(QStringLiteral("Идентификатор скопирован"));
        clock.advance(ToastHost::kSlideOut);
        QVERIFY(host.isShown() && host.isPlain());
        // The bar outlives a toast's 3 s, so a message that had to wait keeps the duration of its
        // own kind. The remaining second then ends it.
        clock.advance(ToastHost::kDuration);
        QVERIFY(host.isShown());
        clock.advance(ToastHost::kSnackBarDuration - ToastHost::kDuration);
        QVERIFY(!host.isShown());
    }
};

// The host runs without a window, so a core application is enough and no display is needed.
QTEST_GUILESS_MAIN(TestToast)
#include "tst_toast.moc"
