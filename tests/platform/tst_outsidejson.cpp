/*
 * Checks what parseOutsideJson() accepts, and how it describes what it refuses. One table drives
 * the nesting limit and the reported reason and byte position, the other the key named in the
 * problem. The texts are built so that a miscount of brackets, strings or escapes shifts the
 * position or changes the reason. Accepted documents are also copied and written out again, since
 * those steps walk the whole depth too.
 */
#include "platform/outsidejson.h"

#include <QTest>

using namespace vorn;

namespace {

// Builds a balanced text of the given depth around inner: nested(2) gives [[]], and nested(2, '{')
// gives {"k":{"k":1}}.
std::string nested(int depth, char open = '[', std::string_view inner = {})
{
    const char close = open == '[' ? ']' : '}';
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open == '[' ? "[" : "{\"k\":";
    // An array may be empty, but a key needs a value, so objects get 1 when no inner text is
    // given.
    text += open == '[' ? std::string(inner) : std::string(inner.empty() ? "1" : inner);
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

} // namespace

// The one parser of outside JSON: documents nested past the limit are
// refused before the parser, which recurses per level, ever sees them.
class TestOutsideJson : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void depthLimit_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QString>("reason"); // empty when parsed
        QTest::addColumn<qint64>("position");
        const auto row = [](const char* name, const std::string& text, bool parsed, const char* reason = "",
                             qint64 position = 0) {
            QTest::newRow(name) << QByteArray::fromStdString(text) << parsed << QString::fromLatin1(reason) << position;
        };
        row("arrays at the limit", nested(kMaxJsonDepth), true);
        // Positions count from zero, so bracket number 257, the first one too many, is at byte
        // 256.
        row("arrays one past", nested(kMaxJsonDepth + 1), false, "nested deeper than 256 levels", kMaxJsonDepth);
        row("objects at the limit", nested(kMaxJsonDepth, '{'), true);
        // A level of {"k": takes 5 bytes, so the 257th brace is at byte 5 * 256 = 1280.
        row("objects one past", nested(kMaxJsonDepth + 1, '{'), false, "nested deeper than 256 levels",
            5 * kMaxJsonDepth);
        // What made the application fall over: 200,000 levels in 400 KB.
        row("200,000 deep", nested(200000), false, "nested deeper than 256 levels", kMaxJsonDepth);
        // The escaped quote does not end the string, so the bracket after it is still text.
        row("brackets in strings do not count", "[\"" + std::string(1000, '[') + "\\\"[\"]", true);
        // The second backslash is itself escaped, so the quote after it does end the string. The
        // outer array is level 1 and the nested ones start at byte 6, which puts level 257 at byte
        // 6 + 255 = 261.
        row("an escaped backslash ends a string", "[\"\\\\\"," + nested(kMaxJsonDepth) + "]", false,
            "nested deeper than 256 levels", 5 + kMaxJsonDepth);
        // If the four closing brackets counted as -4, the 257 that follow would reach only 253 and
        // pass the limit check.
        row("closing brackets do not go below zero", "]]]]" + nested(kMaxJsonDepth + 1), false,
            "nested deeper than 256 levels", 4 + kMaxJsonDepth);
        // Byte 8 is the closing brace, found where the "e" of "true" was expected.
        row("not JSON", "{\"a\":tru}", false, "not JSON", 8);
        // The grammar allows this number, but no finite double can hold it. The position is the
        // end of the text, 7, not the start of the number.
        row("number beyond a double", "[1e400]", false, "not JSON", 7);
        row("empty", "", false, "not JSON", 0);
    }
    void depthLimit()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, parsed);
        QFETCH(QString, reason);
        QFETCH(qint64, position);
        JsonProblem problem;
        const auto doc = parseOutsideJson(std::string_view(text.constData(), std::size_t(text.size())), &problem);
        QCOMPARE(doc.has_value(), parsed);
        if (parsed) {
            // What came through can be copied and written out again.
            const nlohmann::ordered_json copy = *doc;
            // The texts have no spaces and dump() writes none, so the output cannot be longer than
            // the input.
            QCOMPARE(QByteArray::fromStdString(copy.dump()).size() <= text.size(), true);
            return;
        }
        QCOMPARE(QString::fromStdString(problem.reason), reason);
        QCOMPARE(qint64(problem.position), position);
        // The problem argument is optional, and leaving it out must not change the verdict.
        QVERIFY(!parseOutsideJson(std::string_view(text.constData(), std::size_t(text.size()))));
    }

    // The key is the outermost object's last key before the damage; values
    // are never taken for keys.
    void problemKey_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("key"); // "-": none
        // The damage is behind "d", but only keys of the outermost object count, so the answer is
        // "b".
        QTest::newRow("inside a value") << QByteArray("{\"a\":1,\"b\":{\"c\":\"x\",\"d\":tr}}") << "b";
        // "b" stands after a colon and is a value. "c" counts as a key although its colon is
        // missing.
        QTest::newRow("value that looks like a key") << QByteArray("{\"a\":\"b\",\"c\" 1}") << "c";
        QTest::newRow("before any key") << QByteArray("{!") << "-";
        // The outermost value is an array, so the key of the object inside it is not reported.
        QTest::newRow("outer array") << QByteArray("[\"a\",{\"b\":1},x]") << "-";
        // The key is given as it stands in the text, with its backslash, not decoded.
        QTest::newRow("escaped quote in a key") << QByteArray("{\"a\\\"b\":x}") << "a\\\"b";
    }
    void problemKey()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, key);
        JsonProblem problem;
        QVERIFY(!parseOutsideJson(std::string_view(text.constData(), std::size_t(text.size())), &problem));
        QCOMPARE(problem.key ? QString::fromStdString(*problem.key) : QStringLiteral("-"), key);
    }
};

QTEST_GUILESS_MAIN(TestOutsideJson)
#include "tst_outsidejson.moc"
