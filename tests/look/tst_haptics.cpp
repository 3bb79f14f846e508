/*
 * Exercises the haptic calls against a recording backend and reads back what was sent. A fresh
 * Haptics sends requests; after that its cached flag decides, taken either from a settings store
 * by refresh or from a followed object's hapticsEnabled property. The refresh route needs a new
 * call after each settings change, while the follow route also updates on the notify signal.
 */
#include "store/settingsstore.h"
#include "look/haptics.h"
#include "platform/clock.h"
#include "platform/keyvaluestore.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vorn;

// Stands for the application controller, which keeps the process-wide flag.
class FlagOwner : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hapticsEnabled READ hapticsEnabled NOTIFY changed)
public:
    bool hapticsEnabled() const { return m_on; }
    void set(bool on)
    {
        m_on = on;
        Q_EMIT changed();
    }
Q_SIGNALS:
    void changed();

private:
    bool m_on = false;
};

class TestHaptics : public QObject {
    Q_OBJECT

    static RecordingHapticFeedback& recorder(Haptics& haptics)
    {
        // The cast is unchecked, so it relies on a default-built Haptics carrying the recording
        // backend.
        return static_cast<RecordingHapticFeedback&>(haptics.feedback());
    }

private Q_SLOTS:
    void eachKindIsItsOwn()
    {
        Haptics haptics;
        haptics.hapticTap();
        haptics.hapticConfirm();
        haptics.hapticAction();
        const auto& sent = recorder(haptics).requests();
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent[1], HapticKind::mediumImpact);
        // Tap and action must differ but may swap: one is the light impact, the other the
        // selection click.
        QVERIFY(sent[0] != sent[2]);
        for (HapticKind kind : { sent[0], sent[2] }) {
            QVERIFY(kind == HapticKind::lightImpact || kind == HapticKind::selectionClick);
        }
    }

    void gatedByTheCachedSetting()
    {
        QTemporaryDir dir;
        FakeClock clock;
        KeyValueStore kv(dir.filePath(QStringLiteral("settings.json")));
        SettingsStore settings(&kv, &clock);
        Haptics haptics;
        haptics.refresh(settings);
        QVERIFY(haptics.hapticsEnabled()); // on by default

        settings.setHaptics(false);
        haptics.hapticTap(); // the cache is not refreshed yet
        QCOMPARE(recorder(haptics).requests().size(), 1);
        haptics.refresh(settings);
        // Drops the tap recorded under the stale flag, so the list shows only what follows the
        // refresh.
        recorder(haptics).clear();
        haptics.hapticTap();
        haptics.hapticConfirm();
        haptics.hapticAction();
        QVERIFY(recorder(haptics).requests().isEmpty());

        settings.setHaptics(true);
        haptics.refresh(settings);
        haptics.hapticConfirm();
        QCOMPARE(recorder(haptics).requests(), QList<HapticKind> { HapticKind::mediumImpact });
    }

    void followsTheControllersFlag()
    {
        FlagOwner owner;
        Haptics haptics;
        haptics.follow(&owner);
        // The owner has emitted nothing yet, so follow itself must read the current value, false.
        QVERIFY(!haptics.hapticsEnabled());
        haptics.hapticAction();
        QVERIFY(recorder(haptics).requests().isEmpty());
        owner.set(true);
        haptics.hapticAction();
        QCOMPARE(recorder(haptics).requests().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestHaptics)
#include "tst_haptics.moc"
