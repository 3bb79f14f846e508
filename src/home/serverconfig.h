#pragma once

#include "core/appcontroller.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <optional>

namespace vorn {

// The configuration document as the editor shows it: two spaces per level,
// the document's own key order.
QString serverConfigText(const nlohmann::ordered_json& document);

// The configuration editor of one subscription location: the text, its
// parse, save through the controller's validating store, and revert.
class ServerConfigState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorn::AppController* controller READ controller WRITE setController NOTIFY locationChanged)
    Q_PROPERTY(QString locationName READ locationName WRITE setLocationName NOTIFY locationChanged)
    Q_PROPERTY(QString initialText READ initialText NOTIFY locationChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY locationChanged)
    Q_PROPERTY(bool overridden READ overridden NOTIFY locationChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
public:
    explicit ServerConfigState(QObject* parent = nullptr);

    AppController* controller() const { return m_controller; }
    void setController(AppController* controller);
    QString locationName() const { return m_name; }
    void setLocationName(const QString& name);
    QString initialText() const { return m_initialText; }
    QString text() const { return m_text; }
    // Every edit clears a shown error.
    void setText(const QString& text);
    QString subtitle() const;
    bool overridden() const;
    bool saving() const { return m_saving; }
    QString error() const { return m_error; }

    // The text as a JSON object, or none with the error set.
    std::optional<nlohmann::ordered_json> parseEditor();
    // True when it was stored (the page then closes).
    QCoro::Task<bool> save();
    QCoro::Task<> revert();

    Q_INVOKABLE void startSave();
    Q_INVOKABLE void startRevert();
    Q_INVOKABLE void copy();

Q_SIGNALS:
    void locationChanged();
    void textChanged();
    void savingChanged();
    void errorChanged();
    // The page closes itself after a save or a revert.
    void done();

private:
    std::optional<Location> location() const;
    void load();
    void setError(const QString& error);
    void setSaving(bool saving);
    void toast(const QString& text);
    void haptic(bool confirm);

    QPointer<AppController> m_controller;
    QString m_name;
    QString m_initialText;
    QString m_text;
    bool m_saving = false;
    QString m_error;
};

} // namespace vorn
