/*
 * Orders version strings by turning each into a numeric core and an optional pre-release list,
 * then comparing these field by field.
 */
#include "updates/engine/versions.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace vorn {

namespace {

// Drops the non-digits within a field, so "v1.2rc3" gives 1 and 23. A field without digits, or too
// large for qint64, counts as 0.
QList<qint64> numbersOf(const QString& piece)
{
    QList<qint64> numbers;
    for (const QString& field : piece.split(u'.')) {
        QString digits;
        for (const QChar c : field) {
            if (c >= u'0' && c <= u'9')
                digits.append(c);
        }
        bool ok = false;
        const qint64 value = digits.toLongLong(&ok);
        numbers.append(ok ? value : 0);
    }
    return numbers;
}

int compareNumbers(const QList<qint64>& a, const QList<qint64>& b)
{
    // Fields missing from the shorter list read as 0, so 1.2 equals 1.2.0.
    const qsizetype length = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i) {
        const qint64 x = a.value(i, 0);
        const qint64 y = b.value(i, 0);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

struct ParsedVersion {
    QList<qint64> core;
    std::optional<QList<qint64>> preRelease;
};

ParsedVersion parse(const QString& text)
{
    const QString withoutBuild = text.section(u'+', 0, 0);
    // Later dashes act as dots: "1.0-beta-2" gives the core 1, 0 and the pre-release 0, 2.
    QStringList pieces = withoutBuild.split(u'-');
    ParsedVersion parsed;
    parsed.core = numbersOf(pieces.takeFirst());
    if (!pieces.isEmpty())
        parsed.preRelease = numbersOf(pieces.join(u'.'));
    return parsed;
}

} // namespace

int compareVersions(const QString& a, const QString& b)
{
    const ParsedVersion x = parse(a);
    const ParsedVersion y = parse(b);
    if (const int core = compareNumbers(x.core, y.core))
        return core;
    // Presence decides before value: "1.0-beta" has the pre-release list 0 and is still older than
    // "1.0".
    if (!x.preRelease && !y.preRelease)
        return 0;
    if (!x.preRelease)
        return 1;
    if (!y.preRelease)
        return -1;
    return compareNumbers(*x.preRelease, *y.preRelease);
}

} // namespace vorn
