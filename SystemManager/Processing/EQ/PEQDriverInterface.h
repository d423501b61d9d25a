#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "VNNet/Core/VNTypes.h"

class QMetaMethod;

/// A gain in 1/256 dB (registered for queued signals as "GAIN").
using GAIN = SWORD;

/// The band-indexed face of any parametric filter (a channel's PEQ, a side-chain filter, a
/// mixer filter) through which the PEQ graph reads and writes bands and learns of changes.
/// Implemented and owned by the filter's backend; GUI thread. Band indexes are the caller's to
/// keep in range.
///
/// Most filters are never shown in a graph: an implementation follows its drivers' changes from
/// the moment the first receiver connects to one of the signals below (or Watch is called), which
/// spares the Qt connections of every filter nobody listens to. Whoever listens hears every change.
class cPEQDriverInterface : public cQObjectCppOwned
{
    Q_OBJECT

public:
    explicit cPEQDriverInterface(QObject* parent = nullptr)
        : cQObjectCppOwned(parent)
    {
    }

    virtual GAIN GetGain(uint BandIndex) const = 0;
    virtual UWORD GetFreq(uint BandIndex) const = 0;
    virtual UWORD GetQualityFactor(uint BandIndex) const = 0;
    virtual UWORD GetFreqMin(uint BandIndex) const = 0;
    virtual UWORD GetFreqMax(uint BandIndex) const = 0;
    virtual UBYTE GetType(uint BandIndex) const = 0;
    virtual bool IsBypassed(uint BandIndex) const = 0;
    virtual bool IsFullyBypassed() const = 0;

    /// From now on, every change of a band or of the bypass is signalled; done by the first
    /// connection to a signal. Once is enough.
    void Watch()
    {
        if (!mWatching) {
            mWatching = true;
            WatchDrivers();
        }
    }
    bool IsWatched() const { return mWatching; }

signals:
    void GainChanged(uint BandIndex, GAIN Gain);
    void FreqChanged(uint BandIndex, UWORD Freq);
    void QualityFactorChanged(uint BandIndex, UWORD QualityFactor);
    void TypeChanged(uint BandIndex, UBYTE Type);
    void FreqRangeChanged(uint BandIndex, UWORD FreqMin, UWORD FreqMax);
    void BypassChanged(uint BandIndex, bool Bypass);
    void FullyBypassedChanged(bool Bypass);

public slots:
    virtual void SetBandGain(uint BandIndex, GAIN Gain) = 0;
    virtual void SetBandFreq(uint BandIndex, UWORD Freq) = 0;
    virtual void SetBandQualityFactor(uint BandIndex, UWORD QualityFactor) = 0;
    virtual void SetBandFreqRange(uint BandIndex, UWORD FreqMin, UWORD FreqMax) = 0;
    virtual void SetBandType(uint BandIndex, UBYTE Type) = 0;
    virtual void SetBandBypassed(uint BandIndex, bool Bypass) = 0;
    virtual void SetFullyBypassed(bool Bypass) = 0;

protected:
    /// Connects the drivers' changes to the signals above; called once, by Watch.
    virtual void WatchDrivers() = 0;
    /// Qt calls it after the connection is made, with no lock of its own held.
    void connectNotify(const QMetaMethod& signal) override;

private:
    bool mWatching = false;
};
