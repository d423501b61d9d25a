#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "QtGUIComponents/QmlObjectListModel.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/NetObjectOwner.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVector>

#include <array>
#include <mutex>

class cConnectedUnit;
class cQtBooleanSwitchDriver;
class cQtIntegerSwitchDriver;
class cQtSignalSlotContinuousControllerDriver;
class cQtSignalSlotMeterDriver;

/// A gain in 1/256 dB as QML sees it.
using GAIN = SWORD;

/// One band of the combined (left/right maximum) analyser: its level and the scale it is shown
/// on, as a position 0..1. A child of its analyser object; GUI thread.
class cRTABand : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float value READ value NOTIFY valueChanged)
    Q_PROPERTY(GAIN bottomOfMeter READ bottomOfMeter WRITE setBottomOfMeter NOTIFY bottomOfMeterChanged)
    Q_PROPERTY(GAIN topOfMeter READ topOfMeter WRITE setTopOfMeter NOTIFY topOfMeterChanged)

public:
    static constexpr GAIN kBottom = -12288;
    static constexpr GAIN kTop = 0;

    explicit cRTABand(QObject* parent = nullptr);

    /// (level − bottom) / (top − bottom), the level held to the scale.
    float value() const;
    GAIN bottomOfMeter() const { return mBottom; }
    GAIN topOfMeter() const { return mTop; }
    GAIN level() const { return mLevel; }

    /// A new level: announced when it differs.
    void NewMeterValueLog(GAIN level);

public slots:
    void setBottomOfMeter(GAIN bottom);
    void setTopOfMeter(GAIN top);

signals:
    void valueChanged();
    void bottomOfMeterChanged(GAIN bottom);
    void topOfMeterChanged(GAIN top);

private:
    GAIN mBottom = kBottom;
    GAIN mTop = kTop;
    GAIN mLevel = kBottom;
};

/// The analyser's combined bands as one networked object of one parameter (not ticked), fed by
/// the meter repeater's summary: 31 big-endian words, the larger of left and right per band.
/// Messages arrive on the Syscall thread, which only decodes them: the levels reach the bands on
/// the GUI thread in one queued signal per changed message. Made under the poll lock.
class cRTANetObject : public QObject, public cNetObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* bands READ bands CONSTANT)

public:
    static constexpr int kBands = 31;
    static constexpr UWORD kLevelsMethod = 4096;
    /// The bytes of the 31 band words; the repeater adds the loudest band's index.
    static constexpr int kLevelsLength = 2 * kBands;

    cRTANetObject(const char* name, QObject* parent);
    ~cRTANetObject() override;

    /// Queues the link from source's parameter to this object's levels (no sync, one way).
    void Link(const char* source, UWORD parameter, bool remove = false);

    QObject* bands() const { return mBands; }
    cRTABand* Band(int index) const;

    /// Syscall thread.
    void EntrypointMessage(cVNNetMessage& message) override;

protected:
    /// GUI thread: the levels handed over are shown.
    void customEvent(QEvent* event) override;

private:
    // The levels handed from the Syscall thread to the GUI thread, under the mutex; one plain
    // event is posted while a hand-over is pending, however many messages came meanwhile.
    std::mutex mHandOverMutex;
    std::array<GAIN, kBands> mHandOver;
    bool mHandOverPending = false;

    cQmlObjectListModel<cRTABand>* mBands;
    // Syscall thread only: the last levels handed over, so that an unchanged message costs nothing.
    std::array<GAIN, kBands> mLastSent;
    bool mAnySent = false;
};

/// The 31-band third-octave analyser of the unit's monitor signal for QML: the left and right
/// band meters (on the editor's "SM Meter Repeater"), the band labels, the monitor output's level
/// and mute (on the unit's "Monitor Manager"), the combined bands and the loudest band. Made by
/// the per-unit object graph under the poll lock, released with UnregisterAndDeleteLater; GUI
/// thread.
class cRTABackend : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> metersL READ metersL NOTIFY metersChanged)
    Q_PROPERTY(QList<QObject*> metersR READ metersR NOTIFY metersChanged)
    Q_PROPERTY(QStringList bandLabels READ bandLabels CONSTANT)
    Q_PROPERTY(QObject* muteDriver READ muteDriverObject CONSTANT)
    Q_PROPERTY(QObject* levelDriver READ levelDriverObject CONSTANT)
    Q_PROPERTY(QObject* rtaMetersCombined READ rtaMetersCombined CONSTANT)
    Q_PROPERTY(QObject* peakBandDriver READ peakBandDriverObject CONSTANT)

public:
    static constexpr int kBands = cRTANetObject::kBands;
    static constexpr UWORD kLeftBase = 5455;  // + band 1..31
    static constexpr UWORD kRightBase = 5486; // + band 1..31
    static constexpr UWORD kCombinedParameter = 5580;
    static constexpr UWORD kPeakBandParameter = 5581;
    static constexpr UWORD kMonitorLevelParameter = 4097;
    static constexpr UWORD kMonitorMuteParameter = 4098;
    static constexpr UWORD kLevelMin = 17408;
    static constexpr UWORD kLevelMax = 35328;
    static constexpr GAIN kMeterBottom = -12288;
    static constexpr GAIN kMeterTop = 0;
    static constexpr GAIN kMeterAttack = 32767;
    static constexpr GAIN kMeterDecay = -768;
    static constexpr UBYTE kReadDivider = 50;

    /// Poll lock held by the caller.
    explicit cRTABackend(cConnectedUnit& unit);
    ~cRTABackend() override;

    QList<QObject*> metersL() const { return mMetersL; }
    QList<QObject*> metersR() const { return mMetersR; }
    QStringList bandLabels() const { return mBandLabels; }
    cQtBooleanSwitchDriver* muteDriver() const { return mMuteDriver; }
    cQtSignalSlotContinuousControllerDriver* levelDriver() const { return mLevelDriver; }
    QObject* rtaMetersCombined() const;
    cQtIntegerSwitchDriver* peakBandDriver() const { return mPeakBandDriver; }
    cRTANetObject* Combined() const { return mCombined; }
    QObject* muteDriverObject() const;
    QObject* levelDriverObject() const;
    QObject* peakBandDriverObject() const;

    /// GUI thread: one more, or one fewer, page shows the combined bands and the loudest band. The
    /// repeater feeds them only while one does (a link from the editor's repeater keeps the unit's
    /// meter sources sending).
    Q_INVOKABLE void addCombinedViewer();
    Q_INVOKABLE void removeCombinedViewer();
    int CombinedViewers() const { return mCombinedViewers; }

    /// Lets QML go of the meters (metersChanged), then takes every driver down and the backend
    /// with the event loop. GUI thread; takes the poll lock for the networked objects.
    void UnregisterAndDeleteLater();

signals:
    void metersChanged();

private:
    QList<QObject*> mMetersL;
    QList<QObject*> mMetersR;
    QStringList mBandLabels;
    cQtBooleanSwitchDriver* mMuteDriver = nullptr;
    cQtSignalSlotContinuousControllerDriver* mLevelDriver = nullptr;
    cRTANetObject* mCombined = nullptr;
    cQtIntegerSwitchDriver* mPeakBandDriver = nullptr;
    int mCombinedViewers = 0;
};

/// Lets go of the analyser backend its own way.
struct sRTABackendRelease
{
    void operator()(cRTABackend* backend) const { backend->UnregisterAndDeleteLater(); }
};
