#pragma once

#include <QObject>
#include <QVariantList>

namespace vorn {

class FakeHost;

// The native host's hot keys on a desktop without a system-wide grab: the
// host's stand-in keeps the bindings it was sent and reports a press of one
// of them while a window of the application has the keyboard.
class StandInHotkeys : public QObject {
    Q_OBJECT
public:
    explicit StandInHotkeys(FakeHost& host, QObject* parent = nullptr);
    ~StandInHotkeys() override;

    const QVariantList& bindings() const { return m_bindings; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FakeHost& m_host;
    QVariantList m_bindings;
};

} // namespace vorn
