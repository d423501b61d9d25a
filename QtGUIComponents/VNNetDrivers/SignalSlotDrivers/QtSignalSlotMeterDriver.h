#pragma once

#include "QtGUIComponents/VNNetDrivers/CodeText.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/MeterBatch.h"
#include "VNNet/Controls/MeterNet.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <atomic>
#include <string>

/// A gain in 1/256 dB as QML sees it; -32767 is off.
using GAIN = SWORD;

/// One meter of a unit in QML (QML type "QtSignalSlotMeterDriver"): owns the meter object that a
/// metering repeater is linked to, receives the level and peak it computes and shows them as
/// positions between the bottom and top of the meter's scale. Made by QML or owned by a backend;
/// lives on the GUI thread. Values arrive on the Syscall thread, which only stores them: the GUI
/// thread announces what changed when the meter batch shows them, once per batch however many
/// values came. Every field both threads touch is an atomic, and QML's step and reset writes
/// reach the meter object under the poll lock.
class cQtSignalSlotMeterDriver : public QObject, public cMeterDisplayDriverBase, public cMeterBatchClient
{
    Q_OBJECT
    Q_PROPERTY(QString netObjectName READ netObjectName WRITE setNetObjectName NOTIFY netObjectNameChanged)
    Q_PROPERTY(float value READ GetValue NOTIFY FloatValueChanged)
    Q_PROPERTY(int gainValue READ GetGainValue NOTIFY GainValueChanged)
    Q_PROPERTY(float peak READ GetPeak NOTIFY PeakChanged)
    Q_PROPERTY(int gainPeak READ GetGainPeak NOTIFY PeakChanged)
    /// The shown level in dB (off as cCodeText::kOffDb) and as a gain with one decimal.
    Q_PROPERTY(double dB READ GetDb NOTIFY GainValueChanged)
    Q_PROPERTY(QString text READ GetText NOTIFY GainValueChanged)
    Q_PROPERTY(int bottomOfMeter READ bottomOfMeter WRITE setBottomOfMeter NOTIFY BottomOfMeterChanged)
    Q_PROPERTY(int topOfMeter READ topOfMeter WRITE setTopOfMeter NOTIFY TopOfMeterChanged)
    Q_PROPERTY(int attackStep READ attackStep WRITE setAttackStep NOTIFY attackStepChanged)
    Q_PROPERTY(int decayStep READ decayStep WRITE setDecayStep NOTIFY decayStepChanged)
    Q_PROPERTY(bool noBallistics READ noBallistics WRITE setNoBallistics NOTIFY noBallisticsChanged)

public:
    enum eBallisticsSetting
    {
        eBallistics = 0,
        eNoBallistics = 1,
    };
    static constexpr GAIN kMeterOff = -32767;
    static constexpr UWORD kMethodWithBallistics = M_METER_VALUE;
    static constexpr UWORD kMethodWithoutBallistics = M_METER_VALUE_AND_PEAK;

    /// QML's construction: no name, -60 dB to 0 dB, instant attack, -3 dB decay, with ballistics.
    explicit cQtSignalSlotMeterDriver(QObject* parent = nullptr);
    /// A null name makes no meter object; setting eNoBallistics links to the unsmoothed values.
    cQtSignalSlotMeterDriver(const char* name, GAIN bottomOfMeter, GAIN topOfMeter, GAIN attackStep, GAIN decayStep,
                             bool startAtZero, eBallisticsSetting setting, QObject* parent = nullptr);
    cQtSignalSlotMeterDriver(QObject* parent, const char* name, GAIN bottomOfMeter, GAIN topOfMeter, GAIN attackStep,
                             GAIN decayStep, bool startAtZero, eBallisticsSetting setting);
    ~cQtSignalSlotMeterDriver() override;

    /// Any thread; takes the poll lock. An empty name or the current one does nothing.
    void setNetObjectName(const QString& name);
    QString netObjectName() const;
    /// Deletes the meter object under the poll lock; values and scale stay. Any thread.
    void DestroyDriver();
    /// Queues the link from source's sourceMethod to the meter object (4097 without ballistics,
    /// else 4096, chosen now); nothing without a meter object.
    bool Link(const char* source, UWORD sourceMethod, bool remove);
    /// GUI thread. Links source's sourceMethod to the meter object only while the meter is shown:
    /// the link is queued when the first viewer comes (AddViewer) and its removal when the last
    /// one goes, so that a meter nobody sees costs the unit and the program nothing. A new source
    /// replaces the old one, whose link is removed first. Backends link their meters this way;
    /// QML items that show a meter are its viewers (MeterViewer). A source of this process (a
    /// name without a host) is linked, or its link removed, only while it is registered: one that
    /// went took the link with it, and the next viewer change after it is back links again.
    void LinkWhileShown(const char* source, UWORD sourceMethod);
    /// GUI thread: one more, or one fewer, item shows this meter.
    void AddViewer();
    void RemoveViewer();
    int Viewers() const { return mViewers; }
    /// Whether the link of LinkWhileShown is queued or made now.
    bool IsShownLinkMade() const { return mShownLinkMethod != 0; }

    // The meter object's side, Syscall thread.
    /// Stores the value and the peak to show (the larger of the two); a change is announced when
    /// the meter batch reaches the GUI thread.
    void NewMeterValueLog(SWORD value, SWORD peak) override;
    void AttackStepSet(SWORD step) override;
    void DecayStepSet(SWORD step) override;

    /// The position 0..1 of a value on the scale; 0 when the scale has no span.
    float GetFloatForUWORD(GAIN value) const;
    float GetValue() const { return GetFloatForUWORD(mValue); }
    float GetPeak() const { return GetFloatForUWORD(mPeak); }
    GAIN GetGainValue() const { return mValue; }
    GAIN GetGainPeak() const { return mPeak; }
    double GetDb() const { return cCodeText::GainDb(mValue); }
    QString GetText() const { return cCodeText::GainText(mValue); }
    GAIN bottomOfMeter() const { return mBottom; }
    GAIN topOfMeter() const { return mTop; }
    GAIN attackStep() const { return mAttack; }
    GAIN decayStep() const { return mDecay; }
    bool noBallistics() const { return mNoBallistics; }

    // QML writes ints (it has no 16-bit type): values outside a GAIN are limited to it.
    void setAttackStep(int step);
    void setDecayStep(int step);

    /// The next level is shown at once.
    Q_INVOKABLE void resetMeterBallistics();
    Q_INVOKABLE float getFloatForUWORD(UWORD Value) const { return GetFloatForUWORD(GAIN(Value)); }

public slots:
    void setBottomOfMeter(int arg);
    void setTopOfMeter(int arg);
    void setNoBallistics(bool noBallistics);

signals:
    void MeterValuesChanged(GAIN NewMeterValue, GAIN NewPeakValue);
    void MeterValuesChanged1();
    void GainValueChanged(GAIN Value);
    void FloatValueChanged(float Value);
    void ValueChanged();
    void PeakChanged();
    void BottomOfMeterChanged(GAIN arg);
    void TopOfMeterChanged(GAIN arg);
    void netObjectNameChanged();
    void attackStepChanged();
    void decayStepChanged();
    void noBallisticsChanged(bool noBallistics);

protected:
    /// GUI thread: announces the value and peak held now, as far as they differ from the last shown.
    void ShowReceivedValues() override;

private:
    std::atomic<GAIN> mValue;
    std::atomic<GAIN> mPeak;
    std::atomic<GAIN> mBottom;
    std::atomic<GAIN> mTop;
    std::atomic<GAIN> mAttack;
    std::atomic<GAIN> mDecay;
    std::atomic<bool> mNoBallistics;
    /// Queues or removes the shown-link as the viewers ask.
    void FollowViewers();

    // What the GUI thread last announced; GUI thread only.
    GAIN mShownValue;
    GAIN mShownPeak;
    // The link made only while shown; GUI thread only.
    std::string mShownSource;
    UWORD mShownSourceMethod = 0;
    UWORD mShownLinkMethod = 0; // the meter object's method the link is made with; 0: none made
    int mViewers = 0;
};
