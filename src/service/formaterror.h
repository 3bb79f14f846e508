#pragma once

#include <QString>

#include <stdexcept>

namespace vorn {

// A failure that carries the text to show or log as it is.
class MessageError : public std::runtime_error {
public:
    explicit MessageError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A document that arrived but is not what it must be (wrong shape, bad
// signature, out of date, too large).
class FormatError : public MessageError {
public:
    using MessageError::MessageError;
};

} // namespace vorn
