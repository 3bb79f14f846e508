#pragma once

#include "core/appcontroller.h"
#include "home/controllerlisteners.h"
#include "home/locationpicker.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vorn {

QString tvStatusText(VpnStatus status);
// The pulse ring runs while the tunnel starts or stops.
bool tvPulseRuns(VpnStatus status);
// The theme roles of the pulse button's fill and icon.
std::pair<QString, QString> tvPulseRoles(VpnStatus status);
// The text of a row's latency: "N мс", "нет ответа" for an entry without a
// value, "—" without an entry.
QString tvPingText(bool hasPing, std::optional<int> ms);
// The theme role, or "good"/"fair" for the fixed green and amber.
QString tvPingTextRole(std::optional<int> ms, bool greyscale);

// The TV and wide-screen home: the status card's texts and rules, the
// location list and the power, selection, ping and refresh actions. Its
// toasts go out as toastRequested, shortened.
class TvHomeState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorn::AppController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QString status READ statusName NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool pulseRuns READ pulseRuns NOTIFY changed)
    Q_PROPERTY(QString fillRole READ fillRole NOTIFY changed)
    Q_PROPERTY(QString iconRole READ iconRole NOTIFY changed)
    Q_PROPERTY(QDateTime since READ since NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    Q_PROPERTY(QString selectedDisplayName READ selectedDisplayName NOTIFY changed)
    Q_PROPERTY(QString selectedCountry READ selectedCountry NOTIFY changed)
    Q_PROPERTY(bool pinging READ pinging NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool canRefresh READ canRefresh NOTIFY changed)
    Q_PROPERTY(bool hasSummary READ hasSummary NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(bool greyscale READ greyscale NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(vorn::PickerSectionModel* locations READ locations CONSTANT)
    Q_PROPERTY(QVariant usedBytes READ usedBytes NOTIFY changed)
    Q_PROPERTY(QVariant totalBytes READ totalBytes NOTIFY changed)
    Q_PROPERTY(QVariant expiresAt READ expiresAt NOTIFY changed)
public:
    explicit TvHomeState(QObject* parent = nullptr);
    ~TvHomeState() override;

    AppController* controller() const { return m_controller; }
    void setController(AppController* controller);

    VpnStatus status() const;
    QString statusName() const { return vpnStatusName(status()); }
    QString statusText() const { return tvStatusText(status()); }
    bool failed() const { return status() == VpnStatus::error; }
    bool pulseRuns() const { return tvPulseRuns(status()); }
    QString fillRole() const { return tvPulseRoles(status()).first; }
    QString iconRole() const { return tvPulseRoles(status()).second; }
    QDateTime since() const;
    bool hasSelection() const;
    QString selectedDisplayName() const;
    QString selectedCountry() const;
    bool pinging() const;
    bool loading() const;
    bool canRefresh() const;
    bool hasSummary() const;
    bool empty() const;
    bool greyscale() const;
    QString emptyText() const;
    PickerSectionModel* locations() const { return m_locations; }
    QVariant usedBytes() const;
    QVariant totalBytes() const;
    QVariant expiresAt() const;

    QCoro::Task<> togglePower(VpnStatus seen);
    QCoro::Task<> selectLocation(Location location);
    QCoro::Task<> refreshSubscription();
    // After the first frame and on each return to the foreground; true when it started a run.
    Q_INVOKABLE bool autoPingIfEnabled();

    Q_INVOKABLE void power(const QString& seenStatus);
    Q_INVOKABLE void select(const QString& name);
    Q_INVOKABLE void pingAll();
    Q_INVOKABLE void refresh();
    // The pairing panel's link; a refused one is toasted.
    Q_INVOKABLE void addSubscription(const QString& link);
    Q_INVOKABLE QString pingText(bool hasPing, const QVariant& ms) const;
    Q_INVOKABLE QString pingTextRole(const QVariant& ms) const;

Q_SIGNALS:
    void controllerChanged();
    void changed();
    void toastRequested(const QString& text, const QString& tone);

private:
    void rebuild();
    void toast(const QString& text, const QString& tone = {});
    QCoro::Task<> takeSubscription(QString link);

    QPointer<AppController> m_controller;
    ControllerListeners m_listeners;
    PickerSectionModel* m_locations;
};

} // namespace vorn
