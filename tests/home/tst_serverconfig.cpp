/*
 * Takes a location's config through its life as editable text: shown, edited, refused or stored as
 * an override, and reverted. Each test makes a controller with the one location "Рига", and a
 * ServerConfigState needs both that controller and the location's name before its text means
 * anything. A refused save() gives false, sets an error and leaves the stored override alone; an
 * accepted one writes the text to the settings under the location's name. The last test goes the
 * same way through the QML page.
 */
#include "home/serverconfig.h"
#include "peers/awaittask.h"
#include "peers/connectfixture.h"
#include "peers/qmlshots.h"
#include "store/settingsstore.h"

#include <QTest>

using namespace vorn;
using namespace vorn::test;
using vorn::test::awaitTask;

namespace {

// Keys out of alphabetical order, a float and Cyrillic: the text keeps them as they are.
Location documented()
{
    Location base = socksLocation(QStringLiteral("Рига"), 1081);
    nlohmann::ordered_json doc = base.config();
    // Both values are picked to show a loss: sorted keys would put alpha before zeta, and a float
    // taken for an integer would print as 1 instead of 1.0.
    doc["zeta"] = 1.0;
    doc["alpha"] = "Привет";
    return base.withConfig(doc);
}

} // namespace

class TestServerConfig : public QObject {
    Q_OBJECT

    std::unique_ptr<ControllerFixture> m_fixture;
    // Replaces the fixture of the test before, so the returned reference holds only until the next
    // call.
    AppController& make()
    {
        m_fixture = std::make_unique<ControllerFixture>();
        AppController& c = m_fixture->make();
        c.setLocations({ documented() });
        return c;
    }

private Q_SLOTS:
    void textKeepsOrderAndIndent()
    {
        AppController& c = make();
        ServerConfigState state;
        state.setController(&c);
        state.setLocationName(QStringLiteral("Рига"));
        const QString text = state.initialText();
        // The opening brace, a new line and two spaces: the text is indented by two.
        QVERIFY(text.startsWith(QStringLiteral("{\n  \"")));
        QVERIFY(text.indexOf(QStringLiteral("\"zeta\": 1.0")) < text.indexOf(QStringLiteral("\"alpha\": \"Привет\"")));
        // Cyrillic must stand in the text as itself, not as escape sequences.
        QVERIFY(!text.contains(QStringLiteral("\\u")));
        QCOMPARE(state.subtitle(), QStringLiteral("Рига"));
        QVERIFY(!state.overridden());
    }

    void parseErrors_data()
    {
        // Two kinds of refusal: text that parses but is not an object, and text that does not get
        // through the parser. Only the start of the message is compared, since parser details may
        // follow it.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("bare number") << "42" << "JSON с ошибкой: ожидался объект";
        QTest::newRow("empty list") << "[]" << "JSON с ошибкой: ожидался объект";
        QTest::newRow("syntax") << "{\"a\": }" << "JSON с ошибкой: parse error";
        // The 100,000 brackets are balanced, so nothing but the depth is wrong: the limit of 256
        // must stop it with an error before the nesting can exhaust the stack.
        QTest::newRow("nested too deep") << QString(100000, u'[') + QString(100000, u']')
                                         << "JSON с ошибкой: nested deeper than 256 levels";
    }
    void parseErrors()
    {
        QFETCH(QString, text);
        QFETCH(QString, prefix);
        AppController& c = make();
        ServerConfigState state;
        state.setController(&c);
        state.setLocationName(QStringLiteral("Рига"));
        state.setText(text);
        QVERIFY(!awaitTask(state.save()));
        QVERIFY2(state.error().startsWith(prefix), qPrintable(state.error()));
        // A refusal must also end the saving state and write nothing to the settings.
        QVERIFY(!state.saving());
        QVERIFY(c.settings().configOverrides().isEmpty());
        // The extra space makes the text differ from the refused one, as a keystroke would.
        state.setText(text + QStringLiteral(" "));
        QCOMPARE(state.error(), QString()); // typing clears it
    }

    // Saving unchanged text stores it; a document the builder refuses keeps
    // the page's text and the earlier override; revert removes it.
    void saveRefuseRevert()
    {
        AppController& c = make();
        ServerConfigState state;
        state.setController(&c);
        state.setLocationName(QStringLiteral("Рига"));
        // Planted so that the check below can see an accepted save drop the location's old
        // reading.
        c.pingsRef().insert(QStringLiteral("Рига"), 40);
        QVERIFY(awaitTask(state.save()));
        QVERIFY(state.overridden());
        QCOMPARE(state.subtitle(), QStringLiteral("Рига · изменено вами"));
        QVERIFY(!c.pings().contains(QStringLiteral("Рига")));
        QVERIFY(m_fixture->journal(QStringLiteral("Config")).contains(QStringLiteral("edited Рига")));
        // Kept to prove later that the refused save did not touch the override.
        const QString stored = c.settings().configOverrides().value(QStringLiteral("Рига"));

        // A second state on the same location, as when the page is opened again after the first
        // save.
        ServerConfigState again;
        again.setController(&c);
        again.setLocationName(QStringLiteral("Рига"));
        // A valid object, so it passes the parser and the object check; it is the builder that
        // refuses it, because outbounds is a string and not a list.
        again.setText(QStringLiteral("{\"outbounds\": \"none\"}"));
        QVERIFY(!awaitTask(again.save()));
        QCOMPARE(again.error(), QStringLiteral("Не сохранилось: ядро не принимает такую конфигурацию"));
        QCOMPARE(again.text(), QStringLiteral("{\"outbounds\": \"none\"}"));
        QCOMPARE(c.settings().configOverrides().value(QStringLiteral("Рига")), stored);

        awaitTask(again.revert());
        QVERIFY(!again.overridden());
        QVERIFY(m_fixture->journal(QStringLiteral("Config")).contains(QStringLiteral("reset Рига")));
    }

    // The page with an error shown.
    void editorShot()
    {
        AppController& c = make();
        // The location's own config is stored as its override, which is enough for the page to
        // offer the revert button.
        awaitTask(c.saveConfigOverride(c.locations()[0], c.locations()[0].config()));
        QQmlEngine engine;
        prepareQmlEngine(engine);
        ShotScene scene(engine, QStringLiteral("home"));
        QmlMessages messages;
        QVERIFY(scene.load("import QtQuick\nimport Vorn.Home\nServerConfigScreen { locationName: \"Рига\" }",
            QSize(1280, 800), { { "controller", QVariant::fromValue(&c) } }));
        auto* state = scene.root()->property("state").value<ServerConfigState*>();
        QVERIFY(findItem(scene.root(), "revertConfig")->isVisible());
        // Set on the editor and not on the state, so the check also covers the way from the field
        // to save(). "[1, 2]" parses but is a list, hence the message about an object.
        findItem(scene.root(), "configEditor")->setProperty("text", QStringLiteral("[1, 2]"));
        QVERIFY(!awaitTask(state->save()));
        QCOMPARE(findItem(scene.root(), "configError")->property("text").toString(),
            QStringLiteral("JSON с ошибкой: ожидался объект"));
        scene.shot("serverconfig", "error");
        QVERIFY2(messages.take().isEmpty(), "QML printed warnings");
    }
};

QTEST_MAIN(TestServerConfig)
#include "tst_serverconfig.moc"
