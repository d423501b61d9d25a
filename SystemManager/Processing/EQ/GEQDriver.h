#pragma once

#include "VNNet/Controls/AudioDriver.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QObject>

#include <array>
#include <mutex>
#include <vector>

/// The five coefficients of one graphic-EQ band's biquad: numerator A0, A1, A2 and denominator
/// B1, B2, signed fixed point with 28 fraction bits.
struct sGEQBandData
{
    SLONG A0 = 0;
    SLONG A1 = 0;
    SLONG A2 = 0;
    SLONG B1 = 0;
    SLONG B2 = 0;

    bool operator==(const sGEQBandData& other) const
    {
        return A0 == other.A0 && A1 == other.A1 && A2 == other.A2 && B1 == other.B1 && B2 == other.B2;
    }
    bool operator!=(const sGEQBandData& other) const { return !(*this == other); }
};

/// The band-indexed face of a graphic EQ's curve through which the GEQ graph reads the bands'
/// biquads and learns of changes (QML "GEQDriverInterface", uncreatable). Implemented and owned
/// by the EQ's backend. The signals may come from the thread that dispatches networked messages:
/// connect them queued; each carries the whole band.
class cGEQDriverInterface : public QObject
{
    Q_OBJECT

public:
    explicit cGEQDriverInterface(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    virtual bool GetBypassed() const = 0;
    /// A band beyond the EQ's reads all zeros.
    virtual sGEQBandData GetBandData(UBYTE BandIndex) const = 0;

signals:
    void BandDataChanged(UBYTE BandIndex, SLONG A0, SLONG A1, SLONG A2, SLONG B1, SLONG B2);
    void BypassedChanged(bool Bypassed);
    void RedrawRequested();

public slots:
    virtual void WriteBypassed(bool Bypassed) = 0;
    virtual void WriteBandData(UBYTE BandIndex, SLONG A0, SLONG A1, SLONG A2, SLONG B1, SLONG B2) = 0;
    virtual void RequestRedraw() = 0;
};

class cGEQDriver;

/// The networked object of a cGEQDriver: receives the unit's GEQ bypass (4096, one byte), one
/// band's coefficients (4097: band byte, then five big-endian 32-bit words) and a redraw request
/// (4098) and hands them to its driver. A message too short for its payload, or a band the EQ
/// does not have, is reported and rejected. Owned by its driver, made and deleted under the poll
/// lock; its messages arrive on the Syscall thread.
class cGEQNetObject : public cNetObject
{
public:
    static constexpr UWORD kNumberOfParameters = 3;
    static constexpr UWORD kBypassMethod = PARAMETER_BASE;
    static constexpr UWORD kBandDataMethod = PARAMETER_BASE + 1;
    static constexpr UWORD kRedrawMethod = PARAMETER_BASE + 2;
    /// Band byte and five 32-bit words.
    static constexpr UWORD kBandDataLength = 21;

    cGEQNetObject(const char* name, cGEQDriver& driver, UBYTE bandCount);
    ~cGEQNetObject() override;

    void EntrypointMessage(cVNNetMessage& message) override;

private:
    cGEQDriver& mDriver;
    UBYTE mBandCount;
};

/// The graphic EQ's curve as the unit reports it (QML "GEQDriver", uncreatable): every band's
/// biquad and the bypass, received through its networked object from the unit's GEQ
/// intermediate. Owned by the GEQ form backend (QObject parent); lives on the GUI thread, while
/// its networked object writes it on the Syscall thread. The bands and the bypass are kept under
/// one mutex, so a band's five values always read together; the change signals are emitted on
/// the writing thread after the mutex is released.
class cGEQDriver : public cGEQDriverInterface, public cAudioDriver
{
    Q_OBJECT

public:
    /// Makes the networked object named name under the poll lock.
    cGEQDriver(const char* name, UBYTE bandCount, QObject* parent = nullptr);
    /// Deletes the networked object under the poll lock.
    ~cGEQDriver() override;

    UBYTE BandCount() const { return mBandCount; }
    bool GetBypassed() const override;
    sGEQBandData GetBandData(UBYTE BandIndex) const override;

    /// Queues the three links from source's parameters to the networked object's 4096, 4097 and
    /// 4098 (synced, one way); with remove, their removal. False, reported, without an object.
    bool Link(const char* source, UWORD bypassParameter, UWORD dataParameter, UWORD redrawParameter, UBYTE remove);
    /// Deletes the networked object under the poll lock; the values stay.
    void DestroyDriver();

public slots:
    /// Signals only when it changes.
    void WriteBypassed(bool Bypassed) override;
    /// Stores and signals only when one of the five differs; a band beyond the EQ is reported and
    /// ignored.
    void WriteBandData(UBYTE BandIndex, SLONG A0, SLONG A1, SLONG A2, SLONG B1, SLONG B2) override;
    void RequestRedraw() override;

private:
    UBYTE mBandCount;
    // Lock order: taken under the poll lock (Syscall thread) or alone (GUI thread); nothing is
    // taken while it is held.
    mutable std::mutex mMutex;
    std::vector<sGEQBandData> mBands;
    bool mBypassed = false;
};
