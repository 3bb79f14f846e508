#include "platform/systemshare.h"

#include <stdexcept>

namespace vorn {

QCoro::Task<> RecordingSystemShare::share(QString text, QStringList files, QString subject)
{
    if (m_failNext) {
        m_failNext = false;
        throw std::runtime_error("share sheet unavailable");
    }
    Shared shared { std::move(text), {}, std::move(subject) };
    for (const QString& path : files) {
        QFile file(path);
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        shared.files.append({ path, bytes, QFile::permissions(path) });
    }
    m_shares.append(std::move(shared));
    co_return;
}

} // namespace vorn
