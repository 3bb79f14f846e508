#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace vorn {

// One package's licence; the text is read when the licence page asks for it.
struct LicenceEntry {
    QString package;
    std::function<QString()> text;
};

// The licences the application shows besides the toolkit's own.
class LicenceRegistry {
public:
    void add(LicenceEntry entry) { m_entries.append(std::move(entry)); }
    const QList<LicenceEntry>& entries() const { return m_entries; }

private:
    QList<LicenceEntry> m_entries;
};

// Resource path of the core's licence text as the application bundles it.
inline constexpr auto kCoreLicenceResource = ":/assets/licenses/vorn-core.txt";

// A licence text as the page shows it: the lines of each paragraph joined
// into one, so that the page wraps them to its width; paragraphs stay apart
// by one blank line and the ends are trimmed.
QString reflowLicenceText(const QString& text);

// The core's entry first, then the geo data and the font.
void registerLicences(
    LicenceRegistry& registry, const QString& coreLicencePath = QString::fromLatin1(kCoreLicenceResource));

} // namespace vorn
