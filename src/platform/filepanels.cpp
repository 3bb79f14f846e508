#include "platform/filepanels.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QQmlEngine>
#include <QStandardPaths>

#include <qcorosignal.h>

#include <stdexcept>

namespace vorn {

FilePanels* FilePanels::of(QQmlEngine& engine)
{
    auto* panels = engine.findChild<FilePanels*>(QString(), Qt::FindDirectChildrenOnly);
    if (!panels)
        panels = new StandInFilePanels(&engine);
    return panels;
}

void FilePanels::install(QQmlEngine& engine, FilePanels* panels)
{
    const auto old = engine.findChildren<FilePanels*>(QString(), Qt::FindDirectChildrenOnly);
    for (FilePanels* other : old) {
        if (other != panels)
            other->deleteLater();
        // deleteLater() waits for the event loop, so detaching at once keeps of() from finding the
        // old panels meanwhile.
        other->setParent(nullptr);
    }
    panels->setParent(&engine);
}

QCoro::Task<std::optional<QString>> StandInFilePanels::pickImage()
{
    co_return co_await pick(
        QStringLiteral("Фото"), QStringLiteral("Изображения (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
}

QCoro::Task<std::optional<QString>> StandInFilePanels::pickFile()
{
    co_return co_await pick(QStringLiteral("Файл"), {});
}

QCoro::Task<std::optional<QString>> StandInFilePanels::pick(QString title, QString filter)
{
    if (m_pick)
        co_return m_pick();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw std::runtime_error("no file panel without a widget application");
    QPointer<QFileDialog> dialog
        = new QFileDialog(nullptr, title, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    // The dialog may be destroyed during the wait; the QPointer is then null and the pick counts
    // as cancelled.
    if (!dialog)
        co_return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

} // namespace vorn
