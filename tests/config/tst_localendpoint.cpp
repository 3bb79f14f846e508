/*
 * Checks the text and JSON forms of a local proxy endpoint. A port, user and password are read
 * from one line joined by bars, written back, made up at random, and rendered as a proxy directive
 * and an HTTP inbound. Valid text must survive parsing and serialising unchanged, for the table
 * rows and for random endpoints alike. One test binds real loopback sockets, so its outcome also
 * depends on the ports in use on the machine.
 */
#include "config/localendpoint.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTest>

#include <memory>
#include <vector>

using namespace vorn;

class TestLocalEndpoint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");

        QTest::newRow("three parts") << "2080|ab|cd" << true << 2080 << "ab"
                                     << "cd";
        // The parser checks that the port is a number, not that it fits 16 bits. A caller that
        // narrows 99999 to quint16 would get 34463, so the range has to be checked elsewhere.
        QTest::newRow("port out of range is kept") << "99999|u|p" << true << 99999 << "u"
                                                   << "p";
        // Rows that must be refused carry 0 and empty texts only to fill the columns; parse()
        // returns before it fetches them.
        QTest::newRow("empty password") << "2080|ab|" << false << 0 << ""
                                        << "";
        QTest::newRow("empty user") << "2080||cd" << false << 0 << ""
                                    << "";
        QTest::newRow("no number") << "x|ab|cd" << false << 0 << ""
                                   << "";
        QTest::newRow("two parts") << "1|2" << false << 0 << ""
                                   << "";
        QTest::newRow("four parts") << "1|a|b|c" << false << 0 << ""
                                    << "";
        QTest::newRow("empty text") << "" << false << 0 << ""
                                    << "";
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const std::optional<LocalEndpoint> endpoint = LocalEndpoint::parse(text);
        QCOMPARE(endpoint.has_value(), valid);
        // The optional is empty here, so reading through it below would be undefined.
        if (!valid)
            return;
        QFETCH(int, port);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QCOMPARE(endpoint->port(), port);
        QCOMPARE(endpoint->user(), user);
        QCOMPARE(endpoint->password(), password);
        QCOMPARE(endpoint->serialize(), text);
    }

    void parseNothing() { QVERIFY(!LocalEndpoint::parse(std::nullopt)); }

    void randomEndpointsAreFreshAndWellFormed()
    {
        static const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9]+$"));
        QSet<QString> passwords;
        for (int i = 0; i < 200; ++i) {
            const LocalEndpoint endpoint = LocalEndpoint::random();
            QVERIFY(endpoint.port() >= 20000 && endpoint.port() < 60000);
            QCOMPARE(endpoint.user().size(), 12);
            QCOMPARE(endpoint.password().size(), 24);
            QVERIFY(alphabet.match(endpoint.user()).hasMatch());
            QVERIFY(alphabet.match(endpoint.password()).hasMatch());
            // An empty optional never equals a value, so a failed parse fails this line too. The
            // letters-and-digits alphabet matters here: a bar inside a part would add a fourth
            // piece.
            QCOMPARE(LocalEndpoint::parse(endpoint.serialize()), endpoint);
            passwords.insert(endpoint.password());
        }
        // The set drops repeats, so a single repeated password would leave 199.
        QCOMPARE(passwords.size(), 200);
    }

    // Each port is free when it is handed out, even with others held meanwhile.
    void randomFreePortsTakeAListener()
    {
        // QTcpServer can be neither copied nor moved, hence the pointers. The listeners stay open
        // until the test ends, which keeps their ports taken while later ones are chosen.
        std::vector<std::unique_ptr<QTcpServer>> held;
        for (int i = 0; i < 50; ++i) {
            const LocalEndpoint endpoint = LocalEndpoint::randomFree();
            QVERIFY(endpoint.port() >= 20000 && endpoint.port() < 60000);
            held.push_back(std::make_unique<QTcpServer>());
            // The cast loses nothing, as the check above keeps the port below 60000.
            QVERIFY(held.back()->listen(QHostAddress::LocalHost, quint16(endpoint.port())));
        }
    }

    void proxyDirectiveAndInbound()
    {
        const LocalEndpoint endpoint(31000, QStringLiteral("user1"), QStringLiteral("secret"));
        QCOMPARE(endpoint.proxyDirective(), QStringLiteral("PROXY user1:secret@127.0.0.1:31000"));
        // Comparing the dumped text pins the key order as well as the values.
        QCOMPARE(endpoint.toHttpInbound(QStringLiteral("check-in")).dump(),
            std::string(R"({"tag":"check-in","protocol":"http","listen":"127.0.0.1","port":31000,)"
                        R"("settings":{"accounts":[{"user":"user1","pass":"secret"}]}})"));
    }
};

QTEST_GUILESS_MAIN(TestLocalEndpoint)
#include "tst_localendpoint.moc"
