#pragma once

namespace vorn::PlatformFlags {

// The switch between the Android and the macOS code paths. The desktop
// executable leaves it false; the phone build sets it once in main.
bool isAndroid();
void setAndroid(bool android);

} // namespace vorn::PlatformFlags
