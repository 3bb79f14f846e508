#pragma once

#include "look/colorscheme.h"
#include "look/theme.h"
#include "platform/channels.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <optional>

namespace vorn {


// The twelve colours the Android host's home-screen panel follows, in order,
// as ARGB integers.
QList<QPair<QString, qint64>> panelColourMap(const ColorScheme& scheme);
// Key and value of every entry, joined by ",".
QString panelColourSignature(const QList<QPair<QString, qint64>>& map);

// Sends the panel colours over vorn/vpn ("widgetTheme") after the frame that
// shows a new colour scheme, once per scheme; Android only. Failures of the
// host are ignored.
class PanelColourSync : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* controller READ controller WRITE setController NOTIFY controllerChanged)
public:
    explicit PanelColourSync(QObject* parent = nullptr);

    QObject* controller() const { return m_controller; }
    void setController(QObject* controller);
    // Tests hand the host and the theme in directly.
    void setHost(PlatformHost* host) { m_host = host; }
    void setTheme(Theme* theme);

    // Builds the map from the scheme; sends it when its signature is new.
    // Returns whether it sent.
    bool sync(const ColorScheme& scheme);

Q_SIGNALS:
    void controllerChanged();

private:
    void syncTheme();
    QCoro::Task<> send(QVariantMap map);

    QPointer<QObject> m_controller;
    QPointer<PlatformHost> m_host;
    QPointer<Theme> m_theme;
    std::optional<QString> m_lastSignature;
};

} // namespace vorn
