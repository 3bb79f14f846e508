/*
 * Checks the functions behind the support chat by feeding them literal input: the JSON readers,
 * the choice of error text, the photo upload form, and the rules for keys, pasting and dragging a
 * photo. Where there are many cases, a slot ending in _data fills a table and the slot of the same
 * name runs once per row, fetching columns by name, so names and types must agree in both. The
 * upload form is built and then read back through a multipart parser, so the checks see what a
 * receiver would. The slots share no state and need no order.
 */
#include "peers/supportpeer.h"
#include "service/httperror.h"
#include "support/engine/supportapi.h"
#include "support/engine/supportrecords.h"
#include "support/screens/supportviews.h"

#include <QTest>

using namespace vorn;
using namespace vorn::test;
using json = nlohmann::ordered_json;

// The lenient readers of the service's answers, the error texts and the
// rules of the chat's views.
class TestSupportRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void chatReader_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("isChat");
        QTest::addColumn<int>("ticketId"); // -1: no ticket
        QTest::addColumn<QString>("rids"); // rid:op:media, joined by ","
        QTest::newRow("null ticket, no messages") << R"({"ticket":null,"messages":[]})" << true << -1 << "";
        // A missing key differs from a null one: the row above, with "ticket":null, is a chat,
        // while this body is not.
        QTest::newRow("no ticket key") << R"({"messages":[]})" << false << -1 << "";
        QTest::newRow("messages not a list") << R"({"ticket":null,"messages":{}})" << false << -1 << "";
        // Being a chat body and having a ticket are separate questions. The ticket key is present,
        // so the body passes, but an object without an id gives no ticket.
        QTest::newRow("ticket without id") << R"({"ticket":{"status":"open"},"messages":[]})" << true << -1 << "";
        QTest::newRow("id truncated") << R"({"ticket":{"id":7.9},"messages":[]})" << true << 7 << "";
        // The number 1 and the boolean true mark an operator. The text "1" and a missing field
        // both read as the user.
        QTest::newRow("is_op forms")
            << R"({"ticket":null,"messages":[{"rid":1,"is_op":1},{"rid":2,"is_op":"1"},{"rid":3,"is_op":true},{"rid":4}]})"
            << true << -1 << "1:op:,2:user:,3:op:,4:user:";
        // Five entries go in and one comes out: the first has no rid, the next three are not
        // objects, and rid 9 stays, with the user as its default author.
        QTest::newRow("without rid dropped, non-objects dropped")
            << R"({"ticket":null,"messages":[{"text":"x"},5,"a",null,{"rid":9,"media_type":"photo"}]})" << true << -1
            << "9:user:photo";
        QTest::newRow("an array") << R"([1,2])" << false << -1 << "";
        QTest::newRow("a string") << R"("chat")" << false << -1 << "";
    }
    void chatReader()
    {
        QFETCH(QString, body);
        QFETCH(bool, isChat);
        QFETCH(int, ticketId);
        QFETCH(QString, rids);
        // The parser throws on malformed text, so each row has to be valid JSON even when it is
        // not a chat.
        const json value = json::parse(body.toStdString());
        QCOMPARE(isSupportChatBody(value), isChat);
        // The reader also runs on bodies that were just refused as chats. It has to cope with an
        // array or a bare string and give an empty chat, hence -1 and "" in those rows.
        const SupportChat chat = SupportChat::fromJson(value);
        QCOMPARE(chat.ticket ? chat.ticket->id : -1, ticketId);
        QStringList seen;
        // Order matters as well as content, since the messages are joined in the order read. A
        // message without media leaves its last part empty, as in "1:op:".
        for (const SupportMessage& m : chat.messages)
            seen << QStringLiteral("%1:%2:%3").arg(m.rid).arg(m.isOperator ? "op" : "user", m.mediaType.value_or(""));
        QCOMPARE(seen.join(u','), rids);
    }

    void ticketFields()
    {
        // Wrong types are converted where possible: the number 5 becomes the text "5", and the
        // rating 0.7 is cut to 0. That 0 is still a rating that is present, unlike the null below,
        // which gives an empty optional.
        const auto ticket
            = SupportTicket::fromJson(json::parse(R"({"id":3,"status":5,"rating":0.7,"needs_rating":"true"})"));
        QVERIFY(ticket);
        QCOMPARE(ticket->status, QStringLiteral("5"));
        QCOMPARE(ticket->rating, std::optional<int>(0));
        QVERIFY(!ticket->needsRating); // only the boolean true counts
        QVERIFY(!ticket->isClosed());
        const auto closed = SupportTicket::fromJson(json::parse(R"({"id":3,"status":"closed","rating":null})"));
        QVERIFY(closed->isClosed());
        QCOMPARE(closed->rating, std::optional<int>());
        const auto message = SupportMessage::fromJson(json::parse(R"({"rid":2,"text":12,"media_type":null})"));
        QCOMPARE(message->text, QStringLiteral("12"));
        QVERIFY(!message->mediaType);
    }

    void errorText_data()
    {
        QTest::addColumn<int>("status"); // 0: no answer
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        // The detail "x" is there to be ignored: this status has a fixed text that wins over what
        // the service says. The 403 row works the same way.
        QTest::newRow("429") << 429 << QByteArray(R"({"detail":"x"})") << "Слишком часто. Подожди немного.";
        // For 404 the service's detail comes first, and the fixed account text is used when there
        // is none, as the next row shows.
        QTest::newRow("404 with detail") << 404 << QByteArray(R"({"detail":"Подписка не найдена"})")
                                         << "Подписка не найдена";
        QTest::newRow("404 without body") << 404 << QByteArray() << "Аккаунт vorn не найден";
        QTest::newRow("403") << 403 << QByteArray(R"({"detail":"x"})") << "Доступ к поддержке ограничен";
        QTest::newRow("detail") << 500 << QByteArray(R"({"detail":"Сервис обновляется"})") << "Сервис обновляется";
        // An empty detail counts as no detail, and so does null in the next row. Both fall through
        // to the general text with the status code in it.
        QTest::newRow("empty detail") << 502 << QByteArray(R"({"detail":""})") << "Поддержка недоступна (код 502)";
        QTest::newRow("null detail") << 401 << QByteArray(R"({"detail":null})") << "Поддержка недоступна (код 401)";
        // A 200 can reach this function too, when the answer was refused for its content, so the
        // success code still has to give a readable text.
        QTest::newRow("200 refused") << 200 << QByteArray(R"({"token":""})") << "Поддержка недоступна (код 200)";
        QTest::newRow("no answer") << 0 << QByteArray() << "Нет связи с vorn. Проверь интернет.";
    }
    void errorText()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        std::optional<HttpResponse> response;
        // Status 0 leaves the optional empty and the error below becomes a timeout, so the
        // function sees an error with no response at all, not a response with code 0.
        if (status) {
            response = HttpResponse();
            response->status = status;
            response->body = body;
        }
        const HttpError error(
            status ? HttpError::Kind::badStatus : HttpError::Kind::timeout, QStringLiteral("x"), response);
        QCOMPARE(supportErrorText(error), text);
    }

    // A name with quotes and line breaks stays inside its one header line.
    void hostileFileName()
    {
        const QString name = QStringLiteral("a\"b\r\nContent-Type: text/html\r\n\r\nx\".png");
        const SupportUpload form = supportPhotoForm("PNGDATA", name, QStringLiteral("n0nce"), true);
        const auto parts = parseMultipartForm(form.contentType, form.body);
        QVERIFY(parts);
        QCOMPARE(parts->size(), 3);
        const FormPart& file = parts->at(0);
        QCOMPARE(file.name, QByteArray("file"));
        // Two lines are the disposition and the content type. A line break surviving from the name
        // would add a third line or end the headers early, and the rest of the name would become
        // the body.
        QCOMPARE(file.headerLines.size(), 2);
        // The quote turns into %22, CR into %0D and LF into %0A, while the colon, slash and spaces
        // stay as they are. The type checked next still comes from the .png at the very end of the
        // name.
        QCOMPARE(*file.fileName, QByteArray("a%22b%0D%0AContent-Type: text/html%0D%0A%0D%0Ax%22.png"));
        QCOMPARE(file.headerLines.at(1), QByteArray("Content-Type: image/png"));
        QCOMPARE(file.body, QByteArray("PNGDATA"));
        QCOMPARE(parts->at(1).body, QByteArray("n0nce"));
        QCOMPARE(parts->at(2).name, QByteArray("new_chat"));
        QCOMPARE(parts->at(2).body, QByteArray("1"));
        // Without a new chat the field is left out; an unknown ending is bytes.
        const SupportUpload plainForm = supportPhotoForm("x", "shot.tiff", "n", false);
        const auto plain = parseMultipartForm(plainForm.contentType, plainForm.body);
        QVERIFY(plain);
        QCOMPARE(plain->size(), 2);
        QCOMPARE(imageContentType(QStringLiteral("shot.tiff")), QByteArray("application/octet-stream"));
        // The ending is matched without regard to case.
        QCOMPARE(imageContentType(QStringLiteral("IMG.JPG")), QByteArray("image/jpeg"));
    }

    void composerKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<bool>("canSend");
        QTest::addColumn<int>("action");
        // The actions travel through the table as plain int, so the enum needs no registration as
        // a test data type.
        const int pass = int(ComposerKeyAction::pass), consume = int(ComposerKeyAction::consume),
                  send = int(ComposerKeyAction::send), paste = int(ComposerKeyAction::paste);
        QTest::newRow("enter sends") << int(Qt::Key_Return) << 0 << false << true << send;
        // Qt reports this key with KeypadModifier set. A rule asking for no modifiers at all would
        // fail to send here.
        QTest::newRow("keypad enter sends") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << true << send;
        // With nothing to send the key is still taken, so it does not reach the field as it would
        // with pass.
        QTest::newRow("enter in an empty field") << int(Qt::Key_Return) << 0 << false << false << consume;
        QTest::newRow("shift enter") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false << true << pass;
        QTest::newRow("alt enter") << int(Qt::Key_Return) << int(Qt::AltModifier) << false << true << pass;
        QTest::newRow("ctrl enter") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false << true << pass;
        // A selection outweighs canSend: the same key that sends in the first row goes to the
        // field here.
        QTest::newRow("enter over a selection") << int(Qt::Key_Return) << 0 << true << true << pass;
        QTest::newRow("paste") << int(Qt::Key_V) << int(Qt::ControlModifier) << false << false << paste;
        QTest::newRow("alt paste left alone")
            << int(Qt::Key_V) << int(Qt::ControlModifier | Qt::AltModifier) << false << false << pass;
        QTest::newRow("plain v") << int(Qt::Key_V) << 0 << false << true << pass;
    }
    void composerKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, selection);
        QFETCH(bool, canSend);
        QFETCH(int, action);
        QCOMPARE(int(composerKeyAction(key, Qt::KeyboardModifiers(modifiers), selection, canSend, true)), action);
    }

    void pasteSplice()
    {
        // The end position is exclusive: 7 to 10 covers the three letters of the last word. The
        // caret lands after the inserted text, 7 + 4 = 11. Equal positions, as in the next case,
        // replace nothing and just insert.
        TextSplice r = spliceText(QStringLiteral("Привет мир"), 7, 10, QStringLiteral("всем"));
        QCOMPARE(r.text, QStringLiteral("Привет всем"));
        QCOMPARE(r.caret, 11);
        r = spliceText(QStringLiteral("ab"), 1, 1, QStringLiteral("X"));
        QCOMPARE(r.text, QStringLiteral("aXb"));
        QCOMPARE(r.caret, 2);
        r = spliceText(QStringLiteral("ab"), -1, -1, QStringLiteral("X")); // no valid selection: at the end
        QCOMPARE(r.text, QStringLiteral("abX"));
        QCOMPARE(r.caret, 3);
    }

    void viewerGesture_data()
    {
        QTest::addColumn<double>("drag");
        QTest::addColumn<double>("velocity");
        QTest::addColumn<bool>("closes");
        QTest::newRow("121 px") << 121.0 << 0.0 << true;
        QTest::newRow("100 px slowly") << 100.0 << 200.0 << false;
        QTest::newRow("30 px fast") << 30.0 << 1000.0 << true;
        // The direction does not matter, only the distance: a rule comparing the signed drag would
        // keep the viewer open here.
        QTest::newRow("up 130 px") << -130.0 << 0.0 << true;
    }
    void viewerGesture()
    {
        QFETCH(double, drag);
        QFETCH(double, velocity);
        QFETCH(bool, closes);
        QCOMPARE(viewerClosesOnRelease(drag, velocity), closes);
        // The three values fit a straight fade from 0.94 that reaches zero at 300: at 150 half is
        // left, 0.47. At 400 the line would go below zero, so the result has to be clamped, and
        // the sign of the drag is dropped.
        QCOMPARE(viewerBackdropOpacity(0), 0.94);
        QCOMPARE(viewerBackdropOpacity(150), 0.47);
        QCOMPARE(viewerBackdropOpacity(-400), 0.0);
        // The limit for counting as zoomed lies between these two scales, so a tiny remainder
        // after pinching back does not count.
        QVERIFY(viewerZoomed(1.02));
        QVERIFY(!viewerZoomed(1.01));
    }
};

// No window system is needed, since the slots call plain functions. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSupportRecords)
#include "tst_supportrecords.moc"
