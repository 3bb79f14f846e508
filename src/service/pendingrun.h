#pragma once

#include <QObject>

#include <qcorosignal.h>
#include <qcorotask.h>

#include <memory>

namespace vorn {

// A run that several callers wait for: the first starts it, the others wait
// for its result instead of starting their own.
class PendingRun final : public QObject {
    Q_OBJECT
public:
    void finish(bool result)
    {
        m_result = result;
        m_finished = true;
        Q_EMIT finished();
    }

    static QCoro::Task<bool> wait(std::shared_ptr<PendingRun> run)
    {
        if (!run->m_finished)
            co_await qCoro(run.get(), &PendingRun::finished);
        co_return run->m_result;
    }

Q_SIGNALS:
    void finished();

private:
    bool m_finished = false;
    bool m_result = false;
};

} // namespace vorn
