#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "peers/servicesigner.h"
#include "peers/servicestandin.h"
#include "peers/supportpeer.h"
#include "platform/filepanels.h"
#include "service/serviceaccess.h"
#include "support/engine/supportapi.h"
#include "support/screens/supportchatstate.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

namespace {

const QString kLink = QStringLiteral("https://s.vorn-link.net/sub/Tok3n_abc");
const QString kChannel = QStringLiteral("vorn_vpn_channel");
// The host fixture's answer under this method name decides what a paste finds on the clipboard.
const QString kClipboardImage = QStringLiteral("getClipboardImage");
// 10 * 1024 * 1024 bytes. Pasted and picked pictures of exactly this size are accepted, one byte
// more is refused.
constexpr qint64 kTenMiB = 10485760;

// The default 8 by 6 size is what the tests expect back from decoded pictures. Other sizes and
// formats serve to build pictures with many pixels in few bytes.
QByteArray png(int width = 8, int height = 6, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(width, height, format);
    // Pixel value 0 is valid in both formats used here, ARGB32 and one-bit Mono.
    image.fill(0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The chat page's state against the stand-in service: load, poll, sends,
// uploads, the clipboard and the ticket's notices.
class TestSupportChatState : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceStandIn> m_standIn;
    BootstrapSigner m_signer;
    std::unique_ptr<ControllerFixture> m_fx;
    std::unique_ptr<SupportPeer> m_peer;
    // Works on the fixture's current controller, so it has to be gone before that controller is
    // replaced.
    std::unique_ptr<SupportChatScreenState> m_state;
    // Records the toasts of the current m_state only; open() makes a new spy with each page.
    std::unique_ptr<QSignalSpy> m_toasts;

    // Prepares the service side without a page, so a test can queue replies or add messages before
    // open() loads the chat.
    AppController& controller()
    {
        // The old page goes first, while the controller and the peer it worked with still exist.
        m_state.reset();
        m_standIn->reset();
        AppController& c = m_fx->make();
        accessThroughStandIn(c, m_fx->clock(), *m_standIn, m_signer, { ServiceEndpoints::builtInApiBases().first() });
        m_peer = std::make_unique<SupportPeer>(*m_standIn);
        m_peer->install();
        return c;
    }

    // A page opened and waited for until its first load has ended.
    SupportChatScreenState& open()
    {
        m_state = std::make_unique<SupportChatScreenState>();
        // Attached before start(), so a toast shown during the first load is recorded too.
        m_toasts = std::make_unique<QSignalSpy>(m_state.get(), &SupportChatScreenState::toastShown);
        m_state->setController(&m_fx->controller());
        m_state->setSubscriptionUrl(kLink);
        m_state->start();
        // The check macro leaves by a plain return on failure, which needs a void function; open()
        // returns a reference, hence the lambda. After a timeout the test is marked failed, yet
        // open() still returns the page.
        [&] { VORN_TRY_VERIFY_WITH_TIMEOUT(!m_state->loading(), 5000); }();
        return *m_state;
    }

    // The first load counts as one read, so the first poll brings this to 2.
    qsizetype reads() const { return m_peer->requests(SupportPeer::kChatPath).size(); }
    QStringList toasts() const
    {
        QStringList out;
        for (const auto& args : *m_toasts)
            out << args.first().toString();
        return out;
    }
    // Runs the event loop for a short real time. It mostly serves checks that something did not
    // happen, where there is no condition to wait for.
    void settle() { QTest::qWait(150); }

private Q_SLOTS:
    void initTestCase()
    {
        m_standIn = std::make_unique<ServiceStandIn>();
        QVERIFY2(m_standIn->isReady(), qPrintable(m_standIn->problem()));
        m_fx = std::make_unique<ControllerFixture>();
    }
    // Runs after failed tests too, so no page goes on polling into the next one.
    void cleanup()
    {
        m_state.reset();
        m_toasts.reset();
    }

    // Polls every 4 s only in the foreground; one read at once on return.
    void pollFollowsForeground()
    {
        AppController& c = controller();
        SupportChatScreenState& s = open();
        QCOMPARE(s.area(), QStringLiteral("empty"));
        QCOMPARE(reads(), 1);
        m_fx->clock().advance(4s);
        VORN_TRY_COMPARE(reads(), 2);

        c.lifecycle()->setState(Qt::ApplicationSuspended);
        // Two poll periods pass while suspended; the count has to stay at 2 after both.
        m_fx->clock().advance(4s);
        m_fx->clock().advance(4s);
        settle();
        QCOMPARE(reads(), 2);
        QVERIFY(!s.resumed());

        c.lifecycle()->setState(Qt::ApplicationActive);
        // The clock isn't advanced here, so the third read comes from the return to the foreground
        // and not from a due poll.
        VORN_TRY_COMPARE(reads(), 3);
        m_peer->operatorSays(QStringLiteral("Здравствуйте!"));
        // Made only now, so that scrolls from opening the page are not counted with the one the
        // new message causes.
        QSignalSpy scrolls(&s, &SupportChatScreenState::scrollToBottomRequested);
        m_fx->clock().advance(4s);
        VORN_TRY_COMPARE(s.messages()->count(), 1);
        QCOMPARE(s.area(), QStringLiteral("list"));
        QCOMPARE(scrolls.size(), 1);
        QCOMPARE(scrolls.first().first().toBool(), true); // later growth scrolls animated
    }

    void pollSkippedWhileSending()
    {
        controller();
        SupportChatScreenState& s = open();
        StandInReply held;
        held.hold = true;
        m_peer->queue(SupportPeer::kMessagePath, held);
        s.setComposeText(QStringLiteral("Привет"));
        s.sendNow();
        QVERIFY(s.sending());
        QVERIFY(!s.canSend());
        m_fx->clock().advance(4s);
        settle();
        // A poll came due during the send, yet the only read is still the one from the first load.
        QCOMPARE(reads(), 1);
        // Another send, an upload and a paste are refused meanwhile.
        s.sendNow();
        s.pasteNow();
        settle();
        QCOMPARE(m_peer->requests(SupportPeer::kMessagePath).size(), 1);
    }

    // A failed first load shows the error and its retry; a failed poll leaves the chat.
    void failedLoadAgainstFailedPoll()
    {
        controller();
        // Queued before open(), so the first load itself meets the 500 and its detail becomes the
        // error text.
        m_peer->queue(SupportPeer::kChatPath, StandInReply::json(500, { { "detail", "Сервис обновляется" } }));
        SupportChatScreenState& s = open();
        QCOMPARE(s.area(), QStringLiteral("error"));
        QCOMPARE(s.errorText(), QStringLiteral("Сервис обновляется"));
        QVERIFY(!s.enabled());

        m_peer->operatorSays(QStringLiteral("Мы на связи"));
        s.retryNow();
        QVERIFY(s.loading());
        VORN_TRY_COMPARE(s.area(), QStringLiteral("list"));
        QVERIFY(s.enabled());

        m_peer->queue(SupportPeer::kChatPath, StandInReply::json(500, { { "detail", "Сервис обновляется" } }));
        m_fx->clock().advance(4s);
        // The failed load, the retry and this poll make three. The request is counted when it
        // arrives, so settle() gives the page time to handle the reply before the checks.
        VORN_TRY_COMPARE(reads(), 3);
        settle();
        QCOMPARE(s.area(), QStringLiteral("list"));
        QCOMPARE(s.errorText(), QString());
        QCOMPARE(s.messages()->count(), 1);
        QVERIFY(toasts().isEmpty());
    }

    // The limit applies to trimmed text and counts characters: the first row has 4004 before
    // trimming and 4000 after, which is 8000 bytes in UTF-8, and is sent. Text of spaces alone is
    // dropped without a toast.
    void messageLimits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("toast");
        QTest::newRow("4000 after trimming")
            << QStringLiteral("  ") + QString(4000, u'ж') + QStringLiteral(" \n") << 1 << QString();
        QTest::newRow("4001") << QString(4001, u'ж') << 0 << QStringLiteral("Сообщение длиннее 4000 символов");
        QTest::newRow("spaces only") << QStringLiteral("   \n ") << 0 << QString();
    }
    void messageLimits()
    {
        QFETCH(QString, text);
        QFETCH(int, sent);
        QFETCH(QString, toast);
        controller();
        SupportChatScreenState& s = open();
        s.setComposeText(text);
        s.sendNow();
        VORN_TRY_VERIFY(!s.sending());
        // Refused text never starts a send, so the wait above ends at once; this pause would let a
        // wrongly sent request show up.
        settle();
        QCOMPARE(int(m_peer->requests(SupportPeer::kMessagePath).size()), sent);
        QCOMPARE(toasts(), toast.isEmpty() ? QStringList() : QStringList { toast });
        if (sent) {
            QCOMPARE(s.composeText(), QString());
            QVERIFY(m_peer->messageBodies().first()["text"].get<std::string>() == QString(4000, u'ж').toStdString());
            QCOMPARE(s.messages()->count(), 1);
        } else {
            // A refused text stays exactly as typed, outer spaces included, so the user can
            // shorten it.
            QCOMPARE(s.composeText(), text);
        }
    }

    // A 429 without a detail gets its own wording. The text stays in the field and canSend() is
    // true again, so the user can repeat the send.
    void failedSendKeepsText()
    {
        controller();
        SupportChatScreenState& s = open();
        m_peer->queue(SupportPeer::kMessagePath, StandInReply::json(429, json::object()));
        s.setComposeText(QStringLiteral("Помогите"));
        s.sendNow();
        VORN_TRY_VERIFY(!s.sending());
        QCOMPARE(toasts(), QStringList { QStringLiteral("Слишком часто. Подожди немного.") });
        QCOMPARE(s.composeText(), QStringLiteral("Помогите"));
        QVERIFY(s.canSend());
    }

    void clipboardImage_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("toast");
        QByteArray exact = png();
        // Zeros after the end of the PNG data don't disturb decoding, so the picture still reads
        // as 8 by 6 while the whole is exactly kTenMiB bytes long.
        exact.append(QByteArray(kTenMiB - exact.size(), '\0'));
        QTest::newRow("exactly 10 MiB") << QVariant(QVariantMap { { "bytes", exact } }) << true << QString();
        QTest::newRow("one byte more") << QVariant(QVariantMap { { "bytes", exact + '\0' } }) << false
                                       << QStringLiteral("Картинка больше 10 МБ");
        QTest::newRow("too large for the host")
            << QVariant(QStringLiteral("too_large")) << false << QStringLiteral("Картинка больше 10 МБ");
        // 36 million pixels at one bit each are about 4.5 MB even before compression, so the pixel
        // count, not the byte limit, has to refuse this one.
        QTest::newRow("over the pixel cap")
            << QVariant(QVariantMap { { "bytes", png(6000, 6000, QImage::Format_Mono) } }) << false
            << QStringLiteral("Картинка больше 10 МБ");
        // Bytes that don't decode as a picture get the same toast as one that is too large.
        QTest::newRow("not a picture") << QVariant(QVariantMap { { "bytes", QByteArray("plain") } }) << false
                                       << QStringLiteral("Картинка больше 10 МБ");
    }
    // Pasting a picture only offers it; the upload starts with sendScreenshot(). In no row may the
    // paste fall back to text.
    void clipboardImage()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, offered);
        QFETCH(QString, toast);
        controller();
        m_fx->host().setAnswer(kChannel, kClipboardImage, answer);
        SupportChatScreenState& s = open();
        QSignalSpy pasted(&s, &SupportChatScreenState::textPasted);
        s.pasteNow();
        settle();
        QCOMPARE(s.screenshotOffered(), offered);
        QCOMPARE(toasts(), toast.isEmpty() ? QStringList() : QStringList { toast });
        QVERIFY(pasted.isEmpty());
        if (!offered)
            return;
        QCOMPARE(s.screenshot().size(), QSize(8, 6));
        s.sendScreenshot();
        // Up to 10 MiB go up over loopback TLS: seconds in a sanitizer build.
        VORN_TRY_COMPARE_WITH_TIMEOUT(m_peer->uploads().size(), 1, 30000);
        VORN_TRY_VERIFY(!s.sending());
        // A pasted picture has no file name of its own, so the page supplies this fixed one.
        QCOMPARE(*m_peer->uploads().first()->first().fileName, QByteArray("screenshot.png"));
        QCOMPARE(s.messages()->count(), 1);
    }

    // No picture on the clipboard: its text goes to the field.
    void clipboardText()
    {
        controller();
        // A null answer means no picture, unlike the too_large string, which stops the paste with
        // a toast.
        m_fx->host().setAnswer(kChannel, kClipboardImage, QVariant());
        SupportChatScreenState& s = open();
        // The text comes from this function, so the test doesn't depend on the system clipboard.
        s.setClipboardText([] { return QStringLiteral("ошибка 42"); });
        QSignalSpy pasted(&s, &SupportChatScreenState::textPasted);
        s.pasteNow();
        VORN_TRY_COMPARE(pasted.size(), 1);
        QCOMPARE(pasted.first().first().toString(), QStringLiteral("ошибка 42"));
        QVERIFY(!s.screenshotOffered());
    }

    // A size of -1 means that the file is never created, so the picked path can't be read.
    void pickedPhotos_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("toast");
        QTest::newRow("10 MiB") << kTenMiB << true << QString();
        QTest::newRow("one byte more") << kTenMiB + 1 << false << QStringLiteral("Фото больше 10 МБ");
        QTest::newRow("unreadable") << qint64(-1) << false << QStringLiteral("Не удалось прочитать фото");
    }
    void pickedPhotos()
    {
        QFETCH(qint64, size);
        QFETCH(bool, sent);
        QFETCH(QString, toast);
        controller();
        SupportChatScreenState& s = open();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("фото.jpg"));
        if (size >= 0) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The content is no real picture, and the 10 MiB row is still sent: picked photos are
            // limited by size and not decoded first, unlike pasted ones. The file is closed at the
            // end of this block, before the page reads it.
            file.write(QByteArray(size, 'j'));
        }
        StandInFilePanels panels;
        panels.setPick([path] { return std::optional<QString>(path); });
        s.setFilePanels(&panels);
        s.pickPhotoNow();
        // Lets the pick and the read begin; without it the wait below could succeed before sending
        // has started.
        settle();
        VORN_TRY_VERIFY(!s.sending());
        QCOMPARE(m_peer->uploads().size(), sent ? 1 : 0);
        QCOMPARE(toasts(), toast.isEmpty() ? QStringList() : QStringList { toast });
        if (sent) {
            QCOMPARE(*m_peer->uploads().first()->first().fileName, QStringLiteral("фото.jpg").toUtf8());
            // The file holds only the letter j, so the JPEG type can come only from the name's
            // extension.
            QCOMPARE(m_peer->uploads().first()->first().headerLines.at(1), QByteArray("Content-Type: image/jpeg"));
        }
    }

    // Closed ticket: the hint, the card instead of a notice, then the rating's notice.
    void closedTicketAndRating()
    {
        controller();
        m_peer->operatorSays(QStringLiteral("Решено"));
        m_peer->closeTicket(true);
        SupportChatScreenState& s = open();
        QVERIFY(s.ticketClosed());
        QCOMPARE(s.hint(), QStringLiteral("Новое обращение…"));
        QVERIFY(s.needsRating());
        // While the rating card is due its notice stays empty; once the rating is sent the card
        // goes and the notice appears.
        QCOMPARE(s.ratingNotice(), QString());
        QCOMPARE(s.closedNotice(), QStringLiteral("Обращение закрыто. Напиши, чтобы открыть новое."));

        s.rateNow(false);
        // Set within the call itself, before any reply, so the page can show the rating as under
        // way at once.
        QVERIFY(s.rating());
        VORN_TRY_VERIFY(!s.rating());
        QVERIFY(!s.needsRating());
        QCOMPARE(s.ratingNotice(), QStringLiteral("Оценка отправлена 👎"));

        // The next message opens a new chat.
        s.setComposeText(QStringLiteral("Снова не работает"));
        s.sendNow();
        VORN_TRY_VERIFY(!s.sending());
        // Nothing in the test asks for a new chat: the page sets the flag because the ticket was
        // closed.
        QVERIFY(m_peer->messageBodies().last()["new_chat"] == json(true));
        QVERIFY(!s.ticketClosed());
        QCOMPARE(s.hint(), QStringLiteral("Сообщение…"));
        QCOMPARE(s.closedNotice(), QString());
    }

    // Counterpart of the unhelpful rating above: true gives the other notice. The ticket here is
    // closed without any operator message.
    void helpfulRatingNotice()
    {
        controller();
        m_peer->closeTicket(true);
        SupportChatScreenState& s = open();
        s.rateNow(true);
        VORN_TRY_COMPARE(s.ratingNotice(), QStringLiteral("Оценка отправлена 👍"));
    }

    // Each photo is asked for once per page; one that cannot be had stays broken.
    void photosFetchedOnce()
    {
        controller();
        m_peer->operatorSendsPhoto(png());
        m_peer->operatorSendsPhoto(png());
        StandInReply html = StandInReply::text(200, "<html></html>", "text/html");
        // Only the first request for photo 2 gets this page; a second one would get the real
        // picture. Staying broken therefore shows that the photo was not asked for again.
        m_peer->queue(SupportPeer::kMediaPrefix + QStringLiteral("2"), html);
        SupportChatScreenState& s = open();
        QCOMPARE(s.messages()->count(), 2);
        s.ensurePhoto(1);
        // Repeated while the first request is still running, and must not start another.
        s.ensurePhoto(1);
        s.ensurePhoto(2);
        const QModelIndex first = s.messages()->index(0);
        const QModelIndex second = s.messages()->index(1);
        QCOMPARE(first.data(SupportMessageModel::PhotoStateRole).toString(), QStringLiteral("loading"));
        VORN_TRY_COMPARE(first.data(SupportMessageModel::PhotoStateRole).toString(), QStringLiteral("ready"));
        VORN_TRY_COMPARE(second.data(SupportMessageModel::PhotoStateRole).toString(), QStringLiteral("broken"));
        QCOMPARE(first.data(SupportMessageModel::PhotoRole).value<QImage>().size(), QSize(8, 6));
        s.ensurePhoto(2);
        // A poll brings the same messages again. Both photos have to keep their state, and the
        // indexes taken above still have to point at their rows.
        m_fx->clock().advance(4s);
        VORN_TRY_COMPARE(reads(), 2);
        settle();
        QCOMPARE(m_peer->requests(SupportPeer::kMediaPrefix + QStringLiteral("1")).size(), 1);
        QCOMPARE(m_peer->requests(SupportPeer::kMediaPrefix + QStringLiteral("2")).size(), 1);
        QCOMPARE(second.data(SupportMessageModel::PhotoStateRole).toString(), QStringLiteral("broken"));
    }

    // The whole road: a message and a photo sent, the operator's answer read by
    // the poll, the ticket closed and rated.
    void userJourney()
    {
        controller();
        SupportChatScreenState& s = open();
        s.setComposeText(QStringLiteral("Не подключается Германия"));
        s.sendNow();
        VORN_TRY_VERIFY(!s.sending());
        // Awaits the upload itself, so the photo is in the list when the call returns.
        QCoro::waitFor(s.uploadPhoto(png(), QStringLiteral("ошибка.png")));
        QCOMPARE(s.messages()->count(), 2);
        m_peer->operatorSays(QStringLiteral("Исправили, попробуйте снова"));
        m_peer->closeTicket(true);
        // One poll brings both the operator's answer and the closed ticket. The answer is row 2,
        // after the message in row 0 and the photo in row 1.
        m_fx->clock().advance(4s);
        VORN_TRY_COMPARE(s.messages()->count(), 3);
        const QModelIndex answer = s.messages()->index(2);
        QVERIFY(answer.data(SupportMessageModel::IsOperatorRole).toBool());
        QCOMPARE(answer.data(SupportMessageModel::TextRole).toString(), QStringLiteral("Исправили, попробуйте снова"));
        QVERIFY(s.needsRating());
        s.rateNow(true);
        VORN_TRY_COMPARE(s.ratingNotice(), QStringLiteral("Оценка отправлена 👍"));
        // Every step succeeded, so nothing may have raised a toast.
        QVERIFY(toasts().isEmpty());
    }

    // New messages are inserted after the shown ones; rows are not rebuilt.
    void modelByDifference()
    {
        SupportMessageModel model;
        const auto msg = [](int rid, const QString& text) { return SupportMessage { rid, text, false, std::nullopt }; };
        // The first fill comes before the spies, so its own signals are not counted.
        model.update({ msg(1, "a"), msg(2, "b") });
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.update({ msg(1, "a"), msg(2, "b"), msg(3, "c") });
        QCOMPARE(inserted.size(), 1);
        // The second argument of rowsInserted is the first new row: 2, right after rows 0 and 1.
        QCOMPARE(inserted.first().at(1).toInt(), 2);
        QCOMPARE(changed.size(), 0);
        // Rows are matched by rid: message 2 disappears as one removal, and message 3 moves up to
        // row 1 and reports its new text as one change, with no model reset.
        model.update({ msg(1, "a"), msg(3, "c2") });
        QCOMPARE(removed.size(), 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(model.index(1).data(SupportMessageModel::TextRole).toString(), QStringLiteral("c2"));
    }
};

// Unlike the guiless variant this creates a GUI application, so the test needs a Qt platform
// plugin, for example offscreen on a machine without a display.
QTEST_MAIN(TestSupportChatState)
#include "tst_supportchatstate.moc"
