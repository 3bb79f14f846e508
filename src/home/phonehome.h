#pragma once

#include "core/appcontroller.h"
#include "home/controllerlisteners.h"
#include "home/homestatus.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

namespace vorn {

// What the line under the status word holds.
enum class HomeLine { timer, hint, none };
HomeLine homeLineOf(HomeStatus status, VpnStatus vpn, bool showTime);
QString homeHintOf(HomeStatus status);

// The notice under the line: a kind ("noInternet", "noTraffic", "error" or
// "" for none), its icon and its text.
struct HomeNotice {
    QString kind;
    QString icon;
    QString text;
};
HomeNotice homeNoticeOf(HomeStatus status, const std::optional<QString>& tunnelError);

// The tunnel carries the location, or, while it carries none, the location
// is the selected one: a tap on it changes nothing.
bool isCurrentLocation(const AppController& controller, const QString& name);

// The phone home's view model: everything the page shows, rebuilt on each
// notification of the controller.
class PhoneHomeState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorn::AppController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QString status READ statusName NOTIFY changed)
    Q_PROPERTY(QString word READ word NOTIFY changed)
    Q_PROPERTY(bool broken READ broken NOTIFY changed)
    Q_PROPERTY(bool tappable READ tappable NOTIFY changed)
    Q_PROPERTY(double busyLevel READ busyLevel NOTIFY changed)
    Q_PROPERTY(double protectedLevel READ protectedLevel NOTIFY changed)
    Q_PROPERTY(QString line READ lineName NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QDateTime since READ since NOTIFY changed)
    Q_PROPERTY(QString noticeKind READ noticeKind NOTIFY changed)
    Q_PROPERTY(QString noticeIcon READ noticeIcon NOTIFY changed)
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY changed)
    Q_PROPERTY(bool showTraffic READ showTraffic NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY changed)
    Q_PROPERTY(QString selectedDisplayName READ selectedDisplayName NOTIFY changed)
    Q_PROPERTY(QString selectedCountry READ selectedCountry NOTIFY changed)
    Q_PROPERTY(QString selectedProtocol READ selectedProtocol NOTIFY changed)
    Q_PROPERTY(QColor selectedProtocolColor READ selectedProtocolColor NOTIFY changed)
    Q_PROPERTY(QVariant selectedPing READ selectedPing NOTIFY changed)
    Q_PROPERTY(bool selectedMeasuring READ selectedMeasuring NOTIFY changed)
    Q_PROPERTY(bool hasSuggestion READ hasSuggestion NOTIFY changed)
    Q_PROPERTY(QString suggestionName READ suggestionName NOTIFY changed)
    Q_PROPERTY(QString suggestionText READ suggestionText NOTIFY changed)
    // The primary colour of the orb and backdrop; invalid keeps the theme's.
    Q_PROPERTY(QColor wavePrimary READ wavePrimary NOTIFY changed)
    Q_PROPERTY(QString lastError READ lastError NOTIFY changed)
    // Set by the page from the theme: the error colour and the brightness.
    Q_PROPERTY(QColor errorColor MEMBER m_errorColor WRITE setErrorColor NOTIFY changed)
    Q_PROPERTY(bool dark MEMBER m_dark WRITE setDark NOTIFY changed)
public:
    explicit PhoneHomeState(QObject* parent = nullptr);
    ~PhoneHomeState() override;

    AppController* controller() const { return m_controller; }
    void setController(AppController* controller);
    void setErrorColor(const QColor& colour);
    void setDark(bool dark);

    HomeStatus status() const { return m_status; }
    QString statusName() const { return homeStatusName(m_status); }
    QString word() const { return homeStatusWord(m_status); }
    bool broken() const { return isBrokenStatus(m_status); }
    bool tappable() const { return isOrbTappable(m_status); }
    double busyLevel() const { return isBackdropBusy(m_status) ? 1 : 0; }
    double protectedLevel() const { return m_status == HomeStatus::protected_ ? 1 : 0; }
    HomeLine line() const { return m_line; }
    QString lineName() const;
    QString hint() const { return homeHintOf(m_status); }
    QDateTime since() const { return m_since; }
    QString noticeKind() const { return m_notice.kind; }
    QString noticeIcon() const { return m_notice.icon; }
    QString noticeText() const { return m_notice.text; }
    bool showTraffic() const { return m_showTraffic; }
    bool running() const { return m_running; }
    bool hasSelection() const { return m_selected.has_value(); }
    QString selectedName() const { return m_selected ? m_selected->name() : QString(); }
    QString selectedDisplayName() const;
    QString selectedCountry() const;
    QString selectedProtocol() const;
    QColor selectedProtocolColor() const;
    QVariant selectedPing() const { return m_selectedPing ? QVariant(*m_selectedPing) : QVariant(); }
    bool selectedMeasuring() const { return m_measuring; }
    bool hasSuggestion() const { return m_suggestion.has_value(); }
    QString suggestionName() const { return m_suggestion ? m_suggestion->name() : QString(); }
    QString suggestionText() const;
    QColor wavePrimary() const { return m_wavePrimary; }
    QString lastError() const { return m_lastError; }

    Q_INVOKABLE void togglePower();
    Q_INVOKABLE void selectSuggestion();
    // The location picker as a tall bottom sheet over the context's window.
    Q_INVOKABLE void openPicker(QQuickItem* context);

Q_SIGNALS:
    void controllerChanged();
    void changed();

private:
    void rebuild();
    ColorScheme scheme() const;

    QPointer<AppController> m_controller;
    ControllerListeners m_listeners;
    HomeStatus m_status = HomeStatus::noServer;
    HomeLine m_line = HomeLine::none;
    HomeNotice m_notice;
    QDateTime m_since;
    bool m_showTraffic = true;
    bool m_running = false;
    std::optional<Location> m_selected;
    std::optional<int> m_selectedPing;
    bool m_measuring = false;
    std::optional<Location> m_suggestion;
    std::optional<int> m_suggestionPing;
    QColor m_wavePrimary;
    QString m_lastError;
    QColor m_errorColor = QColor(0xBA, 0x1A, 0x1A);
    bool m_dark = false;
};

// The pull-to-refresh gesture's states over a Flickable. The QML side
// reports the drag; the refresh runs the controller's subscription refresh
// and the gesture waits for it.
class PullToRefreshState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorn::AppController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QString status READ statusName NOTIFY statusChanged)
    // 0.85 armed, 1 snapping or refreshing, 0 otherwise.
    Q_PROPERTY(double spinnerScale READ spinnerScale NOTIFY statusChanged)
public:
    enum class Status { idle, dragging, armed, snapping, refreshing, done, cancelled };
    static constexpr double kArmDistance = 100;

    explicit PullToRefreshState(QObject* parent = nullptr);

    AppController* controller() const { return m_controller; }
    void setController(AppController* controller)
    {
        m_controller = controller;
        Q_EMIT controllerChanged();
    }
    Status status() const { return m_status; }
    QString statusName() const;
    double spinnerScale() const;

    // The content pulled down past its top by this much (0 when not).
    Q_INVOKABLE void dragged(double overshoot);
    // The finger lifted.
    Q_INVOKABLE void released();
    // The snap back of the content ended.
    Q_INVOKABLE void settled();

    // Tests stand in for the refresh.
    void setRefresh(std::function<QCoro::Task<>()> refresh) { m_refresh = std::move(refresh); }

Q_SIGNALS:
    void controllerChanged();
    void statusChanged();

private:
    void setStatus(Status status);
    QCoro::Task<> refresh();

    QPointer<AppController> m_controller;
    std::function<QCoro::Task<>()> m_refresh;
    Status m_status = Status::idle;
};

} // namespace vorn
