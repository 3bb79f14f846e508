#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vorn {

class SettingsStore;

// The sections of the desktop settings window, in window order.
enum class DesktopSection { app, connection, startup, advanced, help };

const QList<DesktopSection>& desktopSections();
QString desktopSectionTitle(DesktopSection section);
QString desktopSectionIcon(DesktopSection section);

// The service's addresses outside the application; settings of the build.
struct SettingsLinks {
    QString serviceBot;
    QString supportBot;
    QString website;

    static SettingsLinks ofBuild();
    // The website as shown: its address without the scheme.
    QString websiteText() const;
};

// What choosing an entry does besides revealing its section. Pages are
// named; the settings window opens them on its own navigator. The support
// entry decides between its chat and its bot only when it runs.
struct SettingsEntryAction {
    enum class Kind { none, page, url, support };
    Kind kind = Kind::none;
    QString target; // the page's name or the address
    bool operator==(const SettingsEntryAction&) const = default;

    static SettingsEntryAction page(QString name) { return { Kind::page, std::move(name) }; }
    static SettingsEntryAction url(QString address) { return { Kind::url, std::move(address) }; }
};

// One searchable settings item; a plain value.
struct SettingsSearchEntry {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(int section READ sectionIndex)
    Q_PROPERTY(QString sectionTitle READ sectionTitle)
    Q_PROPERTY(QString keywords MEMBER keywords)
    Q_PROPERTY(bool hasAction READ hasAction)
    Q_PROPERTY(int position MEMBER position)
public:
    QString title;
    QString subtitle;
    QString icon;
    DesktopSection section = DesktopSection::app;
    QString keywords;
    SettingsEntryAction action;
    int position = -1; // in the index

    int sectionIndex() const { return int(section); }
    QString sectionTitle() const { return desktopSectionTitle(section); }
    bool hasAction() const { return action.kind != SettingsEntryAction::Kind::none; }
    // What the settings window passes as the rest text.
    QString windowRest() const;
    bool operator==(const SettingsSearchEntry& other) const
    {
        return title == other.title && section == other.section && action == other.action;
    }
};

// The page names of the entries' actions.
namespace SettingsPages {
inline const QString chainBuilder = QStringLiteral("chainBuilder");
inline const QString hotkeys = QStringLiteral("hotkeys");
inline const QString appearance = QStringLiteral("appearance");
inline const QString appJournal = QStringLiteral("appJournal");
inline const QString routing = QStringLiteral("routing");
inline const QString servicesCheck = QStringLiteral("servicesCheck");
inline const QString allSettings = QStringLiteral("allSettings");
inline const QString supportChat = QStringLiteral("supportChat");
} // namespace SettingsPages

// The eighteen entries, built anew on each call so that the entries that
// depend on advanced mode follow the setting of the moment.
QList<SettingsSearchEntry> buildSettingsSearchIndex(
    const SettingsStore& settings, const SettingsLinks& links = SettingsLinks::ofBuild());

// An entry as QML reads it: title, subtitle, icon, section, sectionTitle,
// keywords, hasAction, position.
QVariantMap settingsEntryMap(const SettingsSearchEntry& entry);

// An action as it runs now: {kind: "none" | "page" | "url", target, link}.
// The support entry opens the chat with the stored subscription link, or the
// support bot without one.
QVariantMap resolveSettingsAction(
    const SettingsEntryAction& action, const SettingsStore& settings, const SettingsLinks& links);

// Lower case (never a locale's) with ё as е.
QString foldSearchText(const QString& text);
// The text read as if its Latin keys had been typed on the Russian layout, folded.
QString swapKeyboardLayout(const QString& text);
// 0 (no match) to 5 (the title begins with the query); a query typed on the
// wrong layout scores as well as it would have on the right one.
int scoreSearchMatch(const QString& query, const QString& title, const QString& rest);

// Items in their order, kept when they score above 0, best first; equal
// scores keep their order.
template <typename T, typename Score> QList<T> rankByScore(const QList<T>& items, Score score)
{
    QList<std::pair<int, int>> kept; // (score, position)
    for (int i = 0; i < items.size(); ++i)
        if (const int s = score(items[i]); s > 0)
            kept.append({ s, i });
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<T> out;
    out.reserve(kept.size());
    for (const auto& [s, i] : kept)
        out.append(items[i]);
    return out;
}

} // namespace vorn

Q_DECLARE_METATYPE(vorn::SettingsSearchEntry)
