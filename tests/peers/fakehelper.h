#pragma once

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>

#include <QElapsedTimer>
#include <QTest>

#include <qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace vorn::test {

// A scripted privileged helper on a Unix socket: every request line is
// recorded and answered with what the handler returns (none: no answer, the
// connection stays open; an empty text: the connection is closed).
class FakeHelper : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<std::optional<QByteArray>(const nlohmann::ordered_json& request)>;

    explicit FakeHelper(QString socketPath, QObject* parent = nullptr);
    ~FakeHelper() override;

    bool listen();
    void close();
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Answers version with the given text and ok to everything else.
    void answerVersion(const QString& version);

    QList<nlohmann::ordered_json> requests() const { return m_requests; }
    QList<QByteArray> rawLines() const { return m_rawLines; }
    QStringList ops() const;
    // Answers the requests the handler left without an answer.
    void answerPending(const QByteArray& answer);
    QString socketPath() const { return m_socketPath; }

Q_SIGNALS:
    void requestReceived(const QString& op);

private:
    QString m_socketPath;
    QLocalServer m_server;
    Handler m_handler;
    QList<nlohmann::ordered_json> m_requests;
    QList<QByteArray> m_rawLines;
    QList<QPointer<QLocalSocket>> m_pending;
};

// Runs a task to its end on the event loop, passing its failure on (also one
// thrown before its first suspension). With a fake clock, time moves on by
// step every few real milliseconds meanwhile, or only while clockMoves says
// so (a real process the task waits for can take longer than the fake time).
template <typename T, typename Clock = std::nullptr_t>
T finish(QCoro::Task<T> task, Clock* clock = nullptr, std::chrono::milliseconds step = std::chrono::milliseconds(100),
    const std::function<bool()>& clockMoves = {})
{
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr failure;
    [](QCoro::Task<T> t, bool& d, auto& v, std::exception_ptr& f) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                v = true;
            } else {
                v = co_await std::move(t);
            }
        } catch (...) {
            f = std::current_exception();
        }
        d = true;
    }(std::move(task), done, value, failure);
    QElapsedTimer real;
    real.start();
    while (!done && real.elapsed() < 50000) {
        QTest::qWait(5);
        if constexpr (!std::is_same_v<Clock, std::nullptr_t>) {
            if (clock && (!clockMoves || clockMoves()))
                clock->advance(step);
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    if (!done)
        throw std::runtime_error("the task did not finish");
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

} // namespace vorn::test
