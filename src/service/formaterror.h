#pragma once

#include <QString>

#include <stdexcept>

namespace vorn {

// A document that arrived but is not what it must be (wrong shape, bad
// signature, out of date, too large).
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace vorn
