#pragma once

#include "base/desktoppaths.h"
#include "platform/clock.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vorn {

using namespace std::chrono_literals;

// The one failure of the desktop core and its helper: a Russian message for
// the user and, possibly, the helper's log.
class HelperError : public std::exception {
public:
    explicit HelperError(QString message, QString detail = {});
    QString message() const { return m_message; }
    QString detail() const { return m_detail; }
    QString text() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QString m_detail;
    QByteArray m_what;
};

// A failed exchange with the helper: refused, timed out, closed without an
// answer or answered with something that is not JSON.
class HelperExchangeError : public std::runtime_error {
public:
    explicit HelperExchangeError(const QString& text);
};

// Settles once: with the outcome of the first connected signal, or with 0
// when the time limit passes on the clock.
class FirstOf : public QObject {
    Q_OBJECT
public:
    FirstOf(Clock* clock, Millis limit);

    template <typename Sender, typename Signal> void on(Sender* sender, Signal signal, int outcome)
    {
        connect(sender, signal, this, [this, outcome] { settle(outcome); });
    }
    void settle(int outcome);
    bool isSettled() const { return m_settled; }
    QCoro::Task<int> wait();

Q_SIGNALS:
    void settled(int outcome);

private:
    std::unique_ptr<ClockTimer> m_timer;
    bool m_settled = false;
    int m_outcome = 0;
};

// Deleted later, so that a coroutine resumed from one of its signals can let
// it go at once.
struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};
std::unique_ptr<FirstOf, LaterDeleter> makeFirstOf(Clock* clock, Millis limit);

// The application's side of the privileged helper's line protocol: one JSON
// request line per connection, the first line back is the answer. A value:
// each call works on its own copy, so the client may go away meanwhile.
class HelperClient {
public:
    static constexpr Millis kConnectLimit = 3s;
    static constexpr Millis kDefaultReplyLimit = 40s;
    static constexpr Millis kQuickReplyLimit = 3s;
    static constexpr Millis kTunDownLimit = 15s;

    HelperClient(DesktopPaths paths, Clock* clock);

    QCoro::Task<nlohmann::ordered_json> helperRequest(
        nlohmann::ordered_json request, Millis replyLimit = kDefaultReplyLimit) const;

    QCoro::Task<std::optional<QString>> helperVersion() const;
    QCoro::Task<std::optional<bool>> tunStatus() const;
    QCoro::Task<> tunUp(QString configText, qint64 appPid) const;
    QCoro::Task<> tunDown() const;
    QCoro::Task<bool> setSystemProxy() const;
    QCoro::Task<> clearSystemProxy() const;

    const DesktopPaths& paths() const { return m_paths; }

private:
    DesktopPaths m_paths;
    Clock* m_clock;
};

} // namespace vorn
