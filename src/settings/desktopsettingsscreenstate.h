#pragma once

#include "settings/settingssearch.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <chrono>
#include <memory>

namespace vorn {

class ClockTimer;
class DesktopSettingsHub;

using namespace std::chrono_literals;

// The desktop settings window: its sidebar (sections or search results),
// which section is marked and which card flashes, the keyboard selection,
// and the jumps and reveals that scroll the cards and open pages in the
// window's own content pane. The view animates the scroll and hosts the
// pages; the rules are here.
class DesktopSettingsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("settings/desktopsettingshub.h")
    Q_PROPERTY(vorn::DesktopSettingsHub* hub READ hub WRITE setHub NOTIFY hubChanged)
    Q_PROPERTY(QVariant initialEntry READ initialEntry WRITE setInitialEntry NOTIFY initialEntryChanged)
    Q_PROPERTY(int currentSection READ currentSection NOTIFY currentSectionChanged)
    Q_PROPERTY(int highlightedSection READ highlightedSection NOTIFY highlightedSectionChanged)
    Q_PROPERTY(bool jumping READ jumping NOTIFY jumpingChanged)
    Q_PROPERTY(QVariantList sections READ sections CONSTANT)
    Q_PROPERTY(QVariantList results READ results NOTIFY resultsChanged)
    Q_PROPERTY(int selectedResult READ selectedResult NOTIFY selectedResultChanged)
    Q_PROPERTY(QString sidebarForm READ sidebarForm NOTIFY resultsChanged)
    Q_PROPERTY(QString version READ version NOTIFY revisionChanged)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(int paneDepth READ paneDepth WRITE setPaneDepth NOTIFY paneDepthChanged)
public:
    static constexpr std::chrono::milliseconds kPaneReturn = 280ms;
    static constexpr std::chrono::milliseconds kInitialReveal = 320ms;
    static constexpr std::chrono::milliseconds kJump = 520ms;
    static constexpr std::chrono::milliseconds kHighlight = 1500ms;
    static constexpr double kTrackLine = 140; // a card this close to the top is the one in view
    static constexpr double kBottomSlack = 4;
    static constexpr double kJumpMargin = 16;

    explicit DesktopSettingsScreenState(QObject* parent = nullptr);
    ~DesktopSettingsScreenState() override;

    DesktopSettingsHub* hub() const { return m_hub; }
    void setHub(DesktopSettingsHub* hub);
    QVariant initialEntry() const { return m_initialEntry; }
    void setInitialEntry(const QVariant& entry);

    int currentSection() const { return int(m_current); }
    int highlightedSection() const { return m_highlighted; }
    bool jumping() const { return m_jumping; }
    QVariantList sections() const;
    QVariantList results() const;
    int selectedResult() const { return m_selected; }
    QString sidebarForm() const;
    QString version() const;
    int revision() const { return m_revision; }
    int paneDepth() const { return m_paneDepth; }
    void setPaneDepth(int depth);
    bool mounted() const { return m_mounted; }
    const QList<SettingsSearchEntry>& resultEntries() const { return m_results; }

    // The view calls mount once it is shown and unmount when it goes.
    Q_INVOKABLE void mount();
    Q_INVOKABLE void unmount();

    Q_INVOKABLE void search(const QString& query);
    // Keys of the search field before its own editing keys.
    Q_INVOKABLE bool onSearchKey(int key, bool autoRepeat = false);
    Q_INVOKABLE void openResult(int index);
    // An entry as a map with its "position" in the index (or a title).
    Q_INVOKABLE void revealEntry(const QVariant& entry);
    Q_INVOKABLE void scrollToSection(int section);
    // offset and maxExtent of the cards' scroll; tops: each card's top
    // relative to the top of the scroll view, null while not laid out.
    Q_INVOKABLE void trackVisibleSection(double offset, double maxExtent, const QVariantList& tops);
    // The target of a jump, from the same measures: the card 16 px below the
    // top, within the scroll's range.
    Q_INVOKABLE static double jumpTarget(double offset, double cardTop, double maxExtent);
    Q_INVOKABLE void focusSearch() { Q_EMIT focusSearchRequested(); }

    // A section card's blocks as they are now.
    Q_INVOKABLE QVariantList sectionBody(int section) const;
    // A link row or a mode card was chosen; a switch row was flipped.
    Q_INVOKABLE void activateRow(const QString& key);
    Q_INVOKABLE void setRowSwitch(const QString& key, bool value);

    QCoro::Task<> revealEntryTask(SettingsSearchEntry entry);
    QCoro::Task<> scrollToSectionTask(DesktopSection section);

Q_SIGNALS:
    void hubChanged();
    void initialEntryChanged();
    void currentSectionChanged();
    void highlightedSectionChanged();
    void jumpingChanged();
    void resultsChanged();
    void selectedResultChanged();
    void revisionChanged();
    void paneDepthChanged();
    void focusSearchRequested();
    void clearSearchRequested();
    void dropSearchFocusRequested();
    // The content pane goes back to its first page.
    void popPaneRequested();
    // The cards' scroll animates to show the section (kJump long).
    void jumpRequested(int section);
    // A page opens inside the content pane: its name and what it is given.
    void openPageRequested(const QString& page, const QVariantMap& properties);

private:
    QList<SettingsSearchEntry> index() const;
    std::optional<SettingsSearchEntry> entryOf(const QVariant& entry) const;
    void runAction(const SettingsEntryAction& action);
    void setCurrent(DesktopSection section);
    void setHighlighted(int section);
    void setJumping(bool jumping);
    void bumpRevision();
    QCoro::Task<> returnPaneToCards(bool& gone);

    QPointer<DesktopSettingsHub> m_hub;
    QVariant m_initialEntry;
    DesktopSection m_current = DesktopSection::app;
    int m_highlighted = -1;
    bool m_jumping = false;
    QString m_query;
    QList<SettingsSearchEntry> m_results;
    int m_selected = -1;
    int m_revision = 0;
    int m_paneDepth = 1;
    bool m_mounted = false;
    std::unique_ptr<ClockTimer> m_highlightTimer;
    QMetaObject::Connection m_controllerChanged;
};

} // namespace vorn
