#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QQmlEngine;

namespace vorn {

// The platform's file panels: the image picker and the file-open panel.
class FilePanels : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The chosen file's path, none when the user cancels; throws
    // std::runtime_error when the panel cannot open.
    virtual QCoro::Task<std::optional<QString>> pickImage() = 0;
    virtual QCoro::Task<std::optional<QString>> pickFile() = 0;

    // The panels of an engine: the Linux stand-in unless others were installed.
    static FilePanels* of(QQmlEngine& engine);
    // The engine takes the panels over.
    static void install(QQmlEngine& engine, FilePanels* panels);
};

// Picks open a file dialog, or answer from the script that tests set.
class StandInFilePanels final : public FilePanels {
    Q_OBJECT
public:
    using Pick = std::function<std::optional<QString>()>;

    using FilePanels::FilePanels;

    QCoro::Task<std::optional<QString>> pickImage() override;
    QCoro::Task<std::optional<QString>> pickFile() override;

    void setPick(Pick pick) { m_pick = std::move(pick); }

private:
    QCoro::Task<std::optional<QString>> pick(QString title, QString filter);

    Pick m_pick;
};

} // namespace vorn
