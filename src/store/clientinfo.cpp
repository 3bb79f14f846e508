/*
 * Produces the device identifier: a stored non-empty value is returned as it is, otherwise a
 * random UUID is made, stored and returned.
 */
#include "store/clientinfo.h"

#include "platform/keyvaluestore.h"

#include <QRandomGenerator>

namespace vorn {

namespace {

const QString kHwidKey = QStringLiteral("vorn_hwid");

QString randomUuidV4()
{
    quint8 bytes[16];
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes), 4);
    // Only the top four bits change, so a random 0xAB becomes 0x4B.
    bytes[6] = (bytes[6] & 0x0f) | 0x40; // version 4
    bytes[8] = (bytes[8] & 0x3f) | 0x80; // RFC 4122 variant
    const QString hex = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), 16).toHex());
    return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-'
        + hex.mid(20, 12);
}

} // namespace

// An empty stored value counts as absent and is replaced.
QString readOrCreateHwid(KeyValueStore* store)
{
    if (const auto stored = store->getString(kHwidKey); stored && !stored->isEmpty())
        return *stored;
    const QString made = randomUuidV4();
    store->setString(kHwidKey, made);
    return made;
}

} // namespace vorn
