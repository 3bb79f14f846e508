/*
 * Keeps one flag for the whole process, false until setAndroid() changes it.
 */
#include "platform/platformflags.h"

namespace vorn::PlatformFlags {

namespace {
bool g_android = false;
}

bool isAndroid() { return g_android; }
void setAndroid(bool android) { g_android = android; }

} // namespace vorn::PlatformFlags
