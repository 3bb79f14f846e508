/*
 * Answers questions about the device by asking the platform host for one map over a method channel
 * and picking fields from it. Off Android, or with a null host, the readers return fixed fallbacks
 * without touching the channel.
 */
#include "store/deviceinfo.h"

#include "platform/channels.h"
#include "platform/platformflags.h"

#include <QSysInfo>
#include <QVariantMap>

#include <cmath>
#include <exception>

namespace vorn {

namespace {

QCoro::Task<QVariantMap> deviceAnswer(PlatformHost* host)
{
    const QVariant answer
        = co_await host->methodChannel(QStringLiteral("vorn/vpn"))->invokeMethod(QStringLiteral("device"));
    co_return answer.toMap(); // a null answer counts as an empty map
}

} // namespace

// Qt reports "unknown" when it cannot determine the product version; the kernel version then
// stands in.
QString desktopOsVersion()
{
    const QString version = QSysInfo::productVersion();
    return version == u"unknown" ? QSysInfo::kernelVersion() : version;
}

QCoro::Task<DeviceInfo> readDeviceInfo(PlatformHost* host)
{
    if (!PlatformFlags::isAndroid() || !host)
        co_return DeviceInfo { QStringLiteral("Mac"), desktopOsVersion() };
    const QVariantMap map = co_await deviceAnswer(host);
    const QVariant model = map.value(QStringLiteral("model"));
    const QVariant release = map.value(QStringLiteral("release"));
    // A missing or null field is replaced separately, so a host that knows only the release still
    // yields "Android" with that release.
    co_return DeviceInfo { model.isValid() && !model.isNull() ? model.toString() : QStringLiteral("Android"),
        release.isValid() && !release.isNull() ? release.toString() : QString() };
}

QCoro::Task<int> readAndroidSdk(PlatformHost* host)
{
    if (!PlatformFlags::isAndroid() || !host)
        co_return 0;
    try {
        const QVariantMap map = co_await deviceAnswer(host);
        const QVariant sdk = map.value(QStringLiteral("sdk"));
        const auto type = sdk.typeId();
        const bool numeric = type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Double
            || type == QMetaType::UInt || type == QMetaType::ULongLong;
        if (!numeric)
            co_return 0;
        const double value = sdk.toDouble();
        co_return std::isfinite(value) ? static_cast<int>(std::trunc(value)) : 0;
    } catch (const std::exception&) {
        co_return 0;
    }
}

QCoro::Task<bool> readIsTv(PlatformHost* host)
{
    if (!PlatformFlags::isAndroid() || !host)
        co_return false;
    // The co_await sits inside the try so that an exception from the host's answer ends here as
    // false.
    try {
        const QVariantMap map = co_await deviceAnswer(host);
        const QVariant tv = map.value(QStringLiteral("tv"));
        co_return tv.typeId() == QMetaType::Bool&& tv.toBool();
    } catch (const std::exception&) {
        co_return false;
    }
}

} // namespace vorn
