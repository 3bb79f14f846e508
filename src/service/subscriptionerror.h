#pragma once

#include "service/formaterror.h"

namespace vorn {

// A subscription failure; its text is the Russian message the user sees.
class SubscriptionError : public MessageError {
public:
    using MessageError::MessageError;
};

} // namespace vorn
