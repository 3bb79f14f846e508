#include "base/licences.h"

#include <QFile>
#include <QStringList>

namespace vorn {

namespace {

QString mitLicence(const QString& holder)
{
    return QStringLiteral("MIT License\n\nCopyright (c) ") + holder + QStringLiteral(R"(

Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the "Software"), to deal
in the Software without restriction, including without limitation the rights
to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
copies of the Software, and to permit persons to whom the Software is
furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in all
copies or substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE
SOFTWARE.
)");
}

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString reflowLicenceText(const QString& text)
{
    QStringList paragraphs;
    QStringList lines;
    const auto flush = [&] {
        if (!lines.isEmpty())
            paragraphs.append(lines.join(u' '));
        lines.clear();
    };
    for (const QString& line : QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            flush();
        else
            lines.append(trimmed);
    }
    flush();
    return paragraphs.join(QStringLiteral("\n\n"));
}

void registerLicences(LicenceRegistry& registry, const QString& coreLicencePath)
{
    registry.add({ QStringLiteral("vorn-core"), [coreLicencePath] { return readText(coreLicencePath); } });

    registry.add({ QStringLiteral("domain-list-community (geosite)"),
        [] { return mitLicence(QStringLiteral("the domain-list-community authors")); } });
    registry.add({ QStringLiteral("Re:filter (geoip: REFILTER)"),
        [] { return mitLicence(QStringLiteral("the Re:filter authors")); } });
    registry.add({ QStringLiteral("geoip: RU, IR"), [] {
                      return QStringLiteral("Диапазоны адресов собраны из открытой статистики распределения RIPE NCC "
                                            "(delegated-ripencc-extended). Адреса Telegram взяты из официального "
                                            "опубликованного списка диапазонов адресов Telegram. "
                                            "Локальные сети — стандартные диапазоны IANA.");
                  } });
    registry.add({ QStringLiteral("Onest"), [] {
                      return QStringLiteral(
                          "Copyright 2021 The Onest Project Authors.\n\n"
                          "This Font Software is licensed under the SIL Open Font License, Version 1.1.");
                  } });
}

} // namespace vorn
