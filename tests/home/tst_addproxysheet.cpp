/*
 * Drives the add-proxy form through its public properties and submit coroutine, then reads the
 * outcome back from the form's error and the settings store. Table-driven tests cover link and
 * manual entry plus the limit on host length. One sequence test follows the error and busy state
 * across several calls on the same form. The last test goes through the real QML sheet in a
 * window, from the typed text to the stored proxy and the toast.
 */
#include "config/userproxy.h"
#include "home/addproxyform.h"
#include "look/sheetpresenter.h"
#include "look/toast.h"
#include "peers/awaittask.h"
#include "peers/connectfixture.h"
#include "peers/eventwait.h"
#include "platform/qmlengine.h"
#include "store/settingsstore.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace vorn;
using vorn::test::awaitTask;

namespace {

// Compared with the form's error text character for character, so a change of wording in the form
// has to be repeated here.
const QString kLinkError = QStringLiteral("Введите ссылку SOCKS5 или HTTP(S) с адресом и портом");
const QString kManualError = QStringLiteral("Проверьте адрес, порт и данные авторизации");
const QString kKnown = QStringLiteral("Этот прокси уже добавлен");

} // namespace

// Holds no fields: each test, and each row of a table, builds its own fixture and form, so a
// stored proxy or a busy flag cannot leak into the next. Qt Test pairs a slot with its rows by the
// _data suffix, so both names must change together.
class TestAddProxySheet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void linkMode_data()
    {
        // Rows are streamed in the order of these columns, while the test fetches them by name and
        // exact type. A new column therefore needs a value in every row.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("stored"); // before
        QTest::addColumn<bool>("added");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("after");
        const QString a = QStringLiteral("socks5://a.example:1080");
        const QString b = QStringLiteral("http://b.example:3128");
        QTest::newRow("three links, one bad, adds none")
            << a + "\n" + b + "\nnot a proxy" << QStringList() << false << kLinkError << QStringList();
        QTest::newRow("blank lines dropped, lines trimmed")
            << "\n  " + a + "  \n\n" + b + "\n" << QStringList() << true << "" << QStringList { a, b };
        QTest::newRow("nothing typed") << "  \n " << QStringList() << false << kLinkError << QStringList();
        QTest::newRow("a stored one and a new one adds the new one")
            << a + "\n" + b << QStringList { a } << true << "" << QStringList { a, b };
        // Duplicates are an error only when nothing new is left: a over a stored a is refused,
        // while the row above, with a and b over a stored a, succeeds and keeps one a.
        QTest::newRow("only stored ones") << a << QStringList { a } << false << kKnown << QStringList { a };
    }
    void linkMode()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, stored);
        QFETCH(bool, added);
        QFETCH(QString, error);
        QFETCH(QStringList, after);
        test::ControllerFixture f;
        AppController& c = f.make();
        // The stored list has to be in place before submit, since the duplicate rows depend on it.
        c.settings().setProxies(stored);
        AddProxyForm form;
        form.setController(&c);
        form.setProperty("link", text);
        // Attached before submit, because a spy records only the signals emitted after its
        // creation.
        QSignalSpy done(&form, &AddProxyForm::added);
        QCOMPARE(awaitTask(form.submit()), added);
        QCOMPARE(done.size(), added ? 1 : 0);
        QCOMPARE(form.error(), error);
        QCOMPARE(form.busy(), added); // stays busy until the sheet is gone
        // For refused rows the expected list equals the stored one, which proves that a bad line
        // leaves no partial result behind.
        QCOMPARE(c.settings().proxies(), after);
    }

    void manualMode_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("added");
        QTest::newRow("password without login") << "socks5" << "h.example" << "1080" << "" << "secret" << "" << false;
        QTest::newRow("port 0") << "socks5" << "h.example" << "0" << "" << "" << "" << false;
        QTest::newRow("port above 65535") << "http" << "h.example" << "65536" << "" << "" << "" << false;
        QTest::newRow("no port") << "http" << "h.example" << "" << "" << "" << "" << false;
        QTest::newRow("empty address") << "socks5" << "" << "1080" << "" << "" << "" << false;
        QTest::newRow("address with a blank") << "socks5" << "h example" << "1080" << "" << "" << "" << false;
        // The spaces around port and login are deliberate: " 8443 " has to come back as 8443 and "
        // me " as "me".
        QTest::newRow("with login and name") << "https" << "h.example" << " 8443 " << " me " << "p@ss" << "Офис"
                                             << true;
        QTest::newRow("plain socks") << "socks5" << "127.0.0.1" << "1080" << "" << "" << "" << true;
    }
    void manualMode()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, name);
        QFETCH(bool, added);
        test::ControllerFixture f;
        AppController& c = f.make();
        AddProxyForm form;
        form.setController(&c);
        form.setMode(QStringLiteral("manual"));
        form.setScheme(scheme);
        form.setProperty("host", host);
        form.setProperty("port", port);
        form.setProperty("user", user);
        form.setProperty("password", password);
        form.setProperty("name", name);
        QCOMPARE(awaitTask(form.submit()), added);
        QCOMPARE(form.error(), added ? QString() : kManualError);
        QCOMPARE(c.settings().proxies().size(), added ? 1 : 0);
        if (added) {
            // Parses the stored string back, so the checks cover the whole round trip from fields
            // to link to fields. The size check above has already ended the test if the list is
            // empty, so first() has an element.
            const auto proxy = UserProxy::parse(c.settings().proxies().first());
            QVERIFY(proxy);
            QCOMPARE(proxy->host, host);
            QCOMPARE(proxy->port, port.trimmed().toInt());
            QCOMPARE(proxy->user, user.trimmed());
            QCOMPARE(proxy->password, password);
            QCOMPARE(proxy->name, name);
        }
    }

    // Switching the mode clears a shown error, the scheme keeps it; while
    // busy neither switch reacts.
    // A host the DNS cannot carry is refused with its own reason, in both
    // modes, and what was typed stays in the form.
    void longHost_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("error");
        const QString longHost = QStringLiteral("Адрес сервера длиннее 253 символов");
        QTest::newRow("manual, 1000 characters") << true << 1000 << longHost;
        QTest::newRow("manual, 254 characters") << true << 254 << longHost;
        // 253 is the longest host accepted; with 254 refused above, the two rows pin the limit
        // from both sides.
        QTest::newRow("manual, 253 characters") << true << 253 << QString();
        QTest::newRow("link, 1000 characters") << false << 1000 << longHost;
        QTest::newRow("link, 253 characters") << false << 253 << QString();
    }
    void longHost()
    {
        QFETCH(bool, manual);
        QFETCH(int, length);
        QFETCH(QString, error);
        test::ControllerFixture f;
        AppController& c = f.make();
        AddProxyForm form;
        form.setController(&c);
        // The suffix takes four characters, so the host is exactly the row's length: 254 gives 250
        // times "h" plus ".org". A row's length must not be below 4.
        const QString host = QString(length - 4, u'h') + QStringLiteral(".org");
        if (manual) {
            form.setMode(QStringLiteral("manual"));
            form.setProperty("host", host);
            form.setProperty("port", QStringLiteral("1080"));
        } else {
            form.setProperty("link", QStringLiteral("socks5://") + host + QStringLiteral(":1080"));
        }
        // An empty expected error doubles as the mark of a row that succeeds.
        QCOMPARE(awaitTask(form.submit()), error.isEmpty());
        QCOMPARE(form.error(), error);
        QCOMPARE(c.settings().proxies().size(), error.isEmpty() ? 1 : 0);
        // Looks for the host inside the property, because in link mode the text also carries the
        // scheme and port.
        if (!error.isEmpty())
            QVERIFY(form.property(manual ? "host" : "link").toString().contains(host));
    }

    // One form is used throughout, so each step relies on the state left by the one before.
    void switchesAndBusy()
    {
        test::ControllerFixture f;
        AppController& c = f.make();
        AddProxyForm form;
        form.setController(&c);
        QVERIFY(!awaitTask(form.submit()));
        QCOMPARE(form.error(), kLinkError);
        form.setMode(QStringLiteral("manual"));
        QCOMPARE(form.error(), QString());
        // Submits with the manual fields still empty, to have an error on show when the scheme
        // changes.
        QVERIFY(!awaitTask(form.submit()));
        form.setScheme(QStringLiteral("http"));
        QCOMPARE(form.error(), kManualError);
        QCOMPARE(form.scheme(), QStringLiteral("http"));
        form.setMode(QStringLiteral("link"));
        QCOMPARE(form.error(), QString());

        form.setProperty("link", QStringLiteral("socks5://a.example:1"));
        // A successful submit leaves the form busy, which the remaining checks need.
        QVERIFY(awaitTask(form.submit()));
        QVERIFY(form.busy());
        form.setMode(QStringLiteral("manual"));
        form.setScheme(QStringLiteral("https"));
        QCOMPARE(form.mode(), QStringLiteral("link"));
        // Still the "http" set before the submit, not the "https" just tried.
        QCOMPARE(form.scheme(), QStringLiteral("http"));
        QVERIFY(!awaitTask(form.submit())); // the button does nothing while busy
        QCOMPARE(c.settings().proxies().size(), 1);
    }

    // The sheet opened over a window: typing a link and pressing "Добавить"
    // adds it, closes the sheet and toasts the success.
    void sheetAddsAndToasts()
    {
        // Locals are destroyed in reverse order, so the window goes before its engine, and both
        // before the controller.
        test::ControllerFixture f;
        AppController& c = f.make();
        QQmlEngine engine;
        prepareQmlEngine(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nWindow { width: 1280; height: 800; visible: true; property alias screen: "
                          "screen\n Item { id: screen; anchors.fill: parent } }",
            QUrl("qrc:/window.qml"));
        std::unique_ptr<QObject> window(component.create());
        QVERIFY2(window, qPrintable(component.errorString()));
        auto* screen = window->property("screen").value<QQuickItem*>();
        QVERIFY(QTest::qWaitForWindowExposed(qobject_cast<QQuickWindow*>(window.get())));

        bool done = false;
        // The coroutine reaches its captures through this lambda object, so the lambda needs a
        // name and must outlive the task; a temporary would be gone at the first suspension.
        auto run = [&]() -> QCoro::Task<> {
            co_await showAddProxySheet(screen, &c);
            done = true;
        };
        // The task runs at once up to its first suspension, so the sheet can be counted as open on
        // the next lines without waiting.
        auto task = run();
        SheetPresenter* presenter = SheetPresenter::of(engine);
        QCOMPARE(presenter->openCount(), 1);
        QObject* sheet = presenter->findChild<QObject*>("addProxySheet");
        QVERIFY(sheet);
        auto* form = sheet->property("form").value<AddProxyForm*>();
        QVERIFY(form);
        QObject* field = sheet->findChild<QObject*>("linkField");
        field->setProperty("text", QStringLiteral("socks5://127.0.0.1:1080#Локальный"));
        // Shows that the field's text reaches the form before the button is pressed.
        QCOMPARE(form->property("link").toString(), QStringLiteral("socks5://127.0.0.1:1080#Локальный"));
        // Emits the button's signal directly, so no mouse position or layout matters.
        QVERIFY(QMetaObject::invokeMethod(sheet->findChild<QObject*>("addButton"), "clicked"));
        // The flag is set only after the awaited call returns, so the checks below see the
        // finished state.
        VORN_TRY_VERIFY(done);
        QCOMPARE(c.settings().proxies(), QStringList { "socks5://127.0.0.1:1080#Локальный" });
        QCOMPARE(ToastHost::of(engine)->message(), QStringLiteral("Прокси добавлен"));
        QCOMPARE(ToastHost::of(engine)->toneText(), QStringLiteral("success"));
        QCOMPARE(presenter->openCount(), 0);
    }
};

// Supplies main, which creates the application and runs the slots. The moc file is included below
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestAddProxySheet)
#include "tst_addproxysheet.moc"
