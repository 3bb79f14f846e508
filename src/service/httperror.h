#pragma once

#include "service/httpresponse.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace vorn {

// A failure of an HTTP request: no answer at all (connection, TLS, time-out,
// cancellation) or an answer that was refused; the answer is kept so that
// callers can look at its status and body.
class HttpError : public std::runtime_error {
public:
    enum class Kind {
        connection, // refused, reset, TLS or proxy failure
        timeout, // the connection time-out or the overall limit ran out
        cancelled, // the client was closed
        badStatus, // a status the client does not accept
        badResponse, // an answer the caller's check refused
        tooLarge, // the body grew past the cap
        malformedText, // the body is not valid UTF-8
        unavailable, // nothing could be asked
    };

    HttpError(Kind kind, const QString& message, std::optional<HttpResponse> response = std::nullopt)
        : std::runtime_error(message.toStdString())
        , m_kind(kind)
        , m_message(message)
        , m_response(std::move(response))
    {
    }

    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    bool isCancelled() const { return m_kind == Kind::cancelled; }
    const std::optional<HttpResponse>& response() const { return m_response; }
    std::optional<int> status() const { return m_response ? std::optional<int>(m_response->status) : std::nullopt; }

private:
    Kind m_kind;
    QString m_message;
    std::optional<HttpResponse> m_response;
};

} // namespace vorn
