#pragma once

#include "base/appcontroller_types.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

class QQuickItem;

namespace vorn {

class AppController;

// Release notes for display: tags, heading marks, bold marks and list
// marks cleaned, at most one empty line between paragraphs.
QString cleanReleaseNotes(const QString& text);
// "3.5 МБ": mebibytes with one decimal.
QString formatMegabytes(qint64 bytes);

// The state of one update sheet: what it shows of the release and the
// download, and its two actions. The sheet closes on closeRequested.
class UpdateDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showUpdateDialog")
    Q_PROPERTY(QString currentVersion READ currentVersion NOTIFY changed)
    Q_PROPERTY(QString newVersion READ newVersion CONSTANT)
    Q_PROPERTY(QString sizeText READ sizeText CONSTANT)
    Q_PROPERTY(QString notes READ notes CONSTANT)
    Q_PROPERTY(bool downloading READ downloading NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
public:
    static constexpr int kIconAnimationMs = 2400;

    UpdateDialogState(AppController& controller, AppUpdate update, QObject* parent = nullptr);

    QString currentVersion() const;
    QString newVersion() const { return m_update.version; }
    // The patch's size when the release has one, else the file's; empty at 0.
    QString sizeText() const;
    QString notes() const { return cleanReleaseNotes(m_update.notes); }
    bool downloading() const;
    double progress() const;
    // "45%" (truncated) while bytes arrive, "Скачиваем…" at 0.
    QString progressText() const;

    // Downloads and installs; closes when this download ended without error.
    Q_INVOKABLE void install();
    Q_INVOKABLE void skip();
    QCoro::Task<> installNow();
    // Whether the sheet may close (back, tap outside, "Позже").
    Q_INVOKABLE bool canClose() const { return !downloading(); }

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    QPointer<AppController> m_controller;
    AppUpdate m_update;
};

// Whether an update sheet is open in this process.
bool isUpdateDialogOpen();

// Shows the sheet for the release over the context's window and completes
// when it closes; returns at once while another one is open.
QCoro::Task<> showUpdateDialog(QQuickItem* context, AppController& controller, AppUpdate update);

} // namespace vorn
