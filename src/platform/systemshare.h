#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

namespace vorn {

// The system share sheet: a text and files handed to another application,
// with the subject a mail or message gets. A failure to open it throws.
class SystemShare {
public:
    virtual ~SystemShare() = default;
    virtual QCoro::Task<> share(QString text, QStringList files, QString subject = QString()) = 0;
};

// Linux has no share sheet: the stand-in records what would have been
// shared, with each file's bytes and permissions as they were at the call.
class RecordingSystemShare final : public SystemShare {
public:
    struct SharedFile {
        QString path;
        QByteArray bytes;
        QFile::Permissions permissions;
    };
    struct Shared {
        QString text;
        QList<SharedFile> files;
        QString subject;
    };
    QCoro::Task<> share(QString text, QStringList files, QString subject = QString()) override;
    const QList<Shared>& shares() const { return m_shares; }
    // The next share fails, as a refused share sheet would.
    void failNext() { m_failNext = true; }

private:
    QList<Shared> m_shares;
    bool m_failNext = false;
};

} // namespace vorn
