#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <memory>
#include <optional>

class QQmlEngine;
class QQuickItem;

namespace vorn {

class SystemShare;

inline const QString kSharedQrFileName = QStringLiteral("vorn_subscription_qr.png");

// Writes bytes as dir/name, readable by this user only: the folder is made
// 0700 (and refused when it is a link or someone else's), the file is
// written under a fresh name with mode 0600 and renamed into place, so an
// existing file or link of that name is replaced, never followed. The path,
// or none on failure.
std::optional<QString> writePrivateFile(const QString& dir, const QString& name, const QByteArray& bytes);

// The system share sheet and the private folder of the shared picture, one
// per engine; the Linux stand-in records the shares.
class ShareService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit ShareService(QObject* parent = nullptr);
    ~ShareService() override;
    static ShareService* of(QQmlEngine& engine);

    SystemShare& share() const { return *m_share; }
    void setShare(std::unique_ptr<SystemShare> share);
    QString directory() const { return m_directory; }
    void setDirectory(QString directory) { m_directory = std::move(directory); }

private:
    std::unique_ptr<SystemShare> m_share;
    QString m_directory;
};

// The share sheet's copy and share.
class ShareSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString link READ link WRITE setLink NOTIFY linkChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    static constexpr double kPixelRatio = 3;

    explicit ShareSheetState(QObject* parent = nullptr);

    QString link() const { return m_link; }
    void setLink(const QString& link);
    bool busy() const { return m_busy; }
    // Tests hand the service in; in a view it is the engine's.
    void setService(ShareService* service) { m_service = service; }

    Q_INVOKABLE void copy();
    // The white QR card is captured at 3 pixels per point and shared with the link.
    Q_INVOKABLE void share(QQuickItem* card);
    QCoro::Task<> runShare(QPointer<QQuickItem> card);

Q_SIGNALS:
    void linkChanged();
    void busyChanged();

private:
    ShareService* service();
    QCoro::Task<QByteArray> capturePng(QPointer<QQuickItem> card);

    QString m_link;
    bool m_busy = false;
    QPointer<ShareService> m_service;
};

} // namespace vorn
