#pragma once

#include <QString>

#include <stdexcept>

namespace vorn {

// A subscription failure; its text is the Russian message the user sees.
class SubscriptionError : public std::runtime_error {
public:
    explicit SubscriptionError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace vorn
