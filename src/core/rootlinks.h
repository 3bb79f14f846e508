#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <qcorotask.h>

#include <functional>

namespace vorn {

class AppController;
class PlatformHost;

// The phone's deep links and launcher shortcuts over vorn/links: the link
// or shortcut that started the application, and those the host passes on
// while it runs. Does nothing on the desktop.
// The vorn: deep links among a start's arguments, in their order.
QStringList deepLinksIn(const QStringList& arguments);

class RootLinks : public QObject {
    Q_OBJECT
public:
    struct Ui {
        // A plain snack bar with the outcome of a link.
        std::function<void(const QString&)> snackBar;
        std::function<void()> selectFirstTab;
    };

    RootLinks(AppController& controller, PlatformHost& host, Ui ui, QObject* parent = nullptr);

    // Installs the handler and asks for the starting link and shortcut,
    // without waiting for the answers.
    void initState();

    QCoro::Task<> openLink(QString text);
    QCoro::Task<> runShortcut(QString name);
    QCoro::Task<QVariant> onLinkCall(QString method, QVariant arguments);

private:
    QCoro::Task<> askInitial();

    AppController& m_controller;
    PlatformHost& m_host;
    Ui m_ui;
};

} // namespace vorn
