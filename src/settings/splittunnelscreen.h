#pragma once

#include "config/installedapps.h"
#include "core/appcontroller.h"
#include "store/settingsstore.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <optional>

namespace vorn {

// The Russian applications the preset sends around the tunnel: the three
// exact ids and the prefixes, and any user application under "ru.".
bool isRussianApp(const InstalledApp& app);
// The listing: system applications only when shown or ticked, the query on
// the lower-cased label or the package id as it is, pinned ones first.
QList<InstalledApp> listedSplitApps(const QList<InstalledApp>& apps, const QSet<QString>& selected,
    const QStringList& pinned, const QString& query, bool showSystem);

// The split-tunnelling screen's state.
class SplitTunnelScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY changed)
    Q_PROPERTY(QString mode READ modeName NOTIFY changed)
    Q_PROPERTY(QString caption READ caption NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(bool showSystem READ showSystem WRITE setShowSystem NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool offersPreset READ offersPreset NOTIFY changed)
    Q_PROPERTY(bool offersClear READ offersClear NOTIFY changed)
public:
    static inline const QString kEmptyListText = QStringLiteral(
        "Android не отдал список приложений. Разрешите vorn видеть установленные приложения и нажмите «Повторить».");

    explicit SplitTunnelScreenState(QObject* parent = nullptr);

    QObject* controllerObject() const { return m_controller; }
    void setControllerObject(QObject* controller);
    void setController(AppController* controller);

    SplitMode mode() const { return m_mode; }
    QString modeName() const { return splitModeName(m_mode); }
    QString caption() const;
    QString countText() const;
    bool loading() const { return !m_apps.has_value(); }
    QString loadError() const { return m_loadError.value_or(QString()); }
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    bool showSystem() const { return m_showSystem; }
    void setShowSystem(bool show);
    QVariantList rows() const;
    QList<InstalledApp> listed() const;
    bool offersPreset() const { return m_mode != SplitMode::include; }
    bool offersClear() const { return m_mode != SplitMode::off && !m_selected.isEmpty(); }
    const QSet<QString>& selected() const { return m_selected; }
    const QStringList& pinned() const { return m_pinned; }
    bool hasChanges() const;

    Q_INVOKABLE void setMode(const QString& mode);
    void setMode(SplitMode mode);
    Q_INVOKABLE void toggleApp(const QString& package, bool on);
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE void loadApps();
    QCoro::Task<> loadAppsTask();
    // The snack bar's text, or empty when nothing is said.
    Q_INVOKABLE QString addRussianApps();
    Q_INVOKABLE void leave();

Q_SIGNALS:
    void changed();

private:
    void save();
    void haptic(bool confirm) const;

    QPointer<AppController> m_controller;
    bool m_shown = true;
    SplitMode m_mode = SplitMode::off;
    SplitMode m_initialMode = SplitMode::off;
    QSet<QString> m_selected;
    QStringList m_order; // the ticks as stored, for saving
    QSet<QString> m_initialSelection;
    QStringList m_pinned;
    std::optional<QList<InstalledApp>> m_apps;
    QString m_query;
    bool m_showSystem = false;
    std::optional<QString> m_loadError;
};

} // namespace vorn
