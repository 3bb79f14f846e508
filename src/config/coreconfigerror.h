#pragma once

#include <QString>

#include <stdexcept>

namespace vorn {

// A document the native core configuration cannot express exactly. what() carries
// the "vorn-core: " prefix the journal shows; message() is the bare reason.
class CoreConfigError : public std::runtime_error {
public:
    explicit CoreConfigError(const QString& message)
        : std::runtime_error(("vorn-core: " + message).toStdString())
        , m_message(message)
    {
    }

    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace vorn
