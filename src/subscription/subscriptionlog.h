#pragma once

#include <QLoggingCategory>

namespace vorn {

// Developer diagnostics of the subscription screens.
Q_DECLARE_LOGGING_CATEGORY(lcSubscriptionScreens)

} // namespace vorn
