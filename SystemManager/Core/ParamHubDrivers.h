#pragma once

#include "QtGUIComponents/VNNetDrivers/CodeText.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <algorithm>
#include <atomic>

class cParamHub;
class cParamHubBoolWatcher;

// The typed faces of one hub parameter that QML binds to. Each is made by a factory of its hub,
// with the hub as QObject parent, and is touched only on the GUI thread. The QML path (setValue
// and friends) marks the parameter dirty so that the hub sends it on its next tick; the hub path
// (setValueFromHub) only shows a value that came from the unit.

/// What every hub driver has: its hub and parameter index, and whether the unit has sent the
/// parameter since the hub was last given its target. Until it has, the driver holds only its
/// starting value, which QML does not show as the unit's. GUI thread.
class cParamHubDriver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool answered READ answered NOTIFY answeredChanged)

public:
    int Index() const { return mIndex; }
    bool answered() const { return mAnswered; }
    /// The hub sets it when the unit's value arrives and clears it when it is retargeted.
    void SetAnswered(bool answered);

signals:
    void answeredChanged();

protected:
    cParamHubDriver(cParamHub& hub, int index);

    cParamHub& mHub;
    const int mIndex;

private:
    bool mAnswered = false;
};

/// A Boolean parameter; the invert flag applies only on the network side.
class cParamHubBoolDriver : public cParamHubDriver
{
    Q_OBJECT
    Q_PROPERTY(bool value READ value WRITE setValue NOTIFY valueChanged)

public:
    cParamHubBoolDriver(cParamHub& hub, int index, bool invert);
    /// Tells its watcher it is gone.
    ~cParamHubBoolDriver() override;

    bool value() const { return mValue; }
    bool Invert() const { return mInvert; }
    /// The one plain watcher of this driver, told after each valueChanged (before the hub's
    /// watchers) and when the driver goes. False, and nothing set, when another watcher holds
    /// the place. A watcher removes itself before it is destroyed. GUI thread.
    bool SetWatcher(cParamHubBoolWatcher* watcher);
    void RemoveWatcher(const cParamHubBoolWatcher* watcher);

public slots:
    void setValue(bool value);
    void setValueFromHub(bool value);

signals:
    void valueChanged();

private:
    void Changed();

    bool mValue = false;
    const bool mInvert;
    cParamHubBoolWatcher* mWatcher = nullptr;
};

/// A one-byte parameter.
class cParamHubUBYTEDriver : public cParamHubDriver
{
    Q_OBJECT
    Q_PROPERTY(UBYTE value READ value WRITE setValue NOTIFY valueChanged)

public:
    cParamHubUBYTEDriver(cParamHub& hub, int index);

    UBYTE value() const { return mValue; }

public slots:
    void setValue(UBYTE value);
    void setValueFromHub(UBYTE value);

signals:
    void valueChanged();

private:
    UBYTE mValue = 0;
};

/// A 16-bit continuous controller shown as 0..1 over min..max; zeroAtMin sends the bottom as 0,
/// zeroInfAtMax reads a raw 0 as the top. QML's integers are clamped into the range before they
/// are narrowed to 16 bits (65586 on 100..200 is 200, not 50 and so 100). Pages read and write
/// the code as networkValue, as they do on every continuous driver; valueUWORD is its second name.
class cParamHubCCDriver : public cParamHubDriver
{
    Q_OBJECT
    Q_PROPERTY(float value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(int valueUWORD READ valueUWORD WRITE setValueUWORD NOTIFY valueChanged)
    Q_PROPERTY(int networkValue READ valueUWORD WRITE setValueUWORD NOTIFY valueChanged)
    /// The code as a gain in dB, the bottom of a zeroAtMin range as off; a write stores the
    /// nearest code as a networkValue write does.
    Q_PROPERTY(double dB READ dB WRITE setDB NOTIFY valueChanged)
    /// The code in the driver's format (SetFormat), the bottom of a zeroAtMin range as off.
    Q_PROPERTY(QString text READ text NOTIFY valueChanged)
    /// How many codes a spin box's step moves (SetStep, else the format's).
    Q_PROPERTY(int step READ step NOTIFY rangeChanged)
    Q_PROPERTY(int min READ min NOTIFY rangeChanged)
    Q_PROPERTY(int max READ max NOTIFY rangeChanged)
    Q_PROPERTY(int range READ range NOTIFY rangeChanged)
    Q_PROPERTY(bool zeroAtMin READ zeroAtMin NOTIFY rangeChanged)
    Q_PROPERTY(bool zeroInfAtMax READ zeroInfAtMax CONSTANT)

public:
    cParamHubCCDriver(cParamHub& hub, int index, UWORD min, UWORD max, bool zeroAtMin, bool zeroInfAtMax);

    float value() const { return mValue; }
    int valueUWORD() const { return mRawValue; }
    UWORD RawValue() const { return mRawValue; }
    int min() const { return mMin; }
    int max() const { return mMax; }
    int range() const { return int(mMax) - int(mMin); }
    bool zeroAtMin() const { return mZeroAtMin; }
    bool zeroInfAtMax() const { return mZeroInfAtMax; }
    double dB() const { return cCodeText::Db(ShownCode()); }
    QString text() const { return mText.Text(ShownCode()); }
    /// The text of any code in the driver's format (a spin box shows codes it has not sent yet).
    Q_INVOKABLE QString textOf(int code) const { return mText.Text(UWORD(code)); }
    /// The code a number of the driver's steps from code (an arrow key, a wheel notch), in the range.
    Q_INVOKABLE int stepFrom(int code, int steps) const
    {
        return mText.Stepped(UWORD(std::clamp(code, 0, 0xFFFF)), steps, mMin, mMax, mZeroInfAtMax);
    }
    /// A typed text as a code of the range, read through the driver's format (cCodeText::CodeOf);
    /// the current code for a text that is no number, so that a box shows its value again.
    Q_INVOKABLE int codeOf(const QString& text) const;
    /// Before QML reads the text; null restores a gain with one decimal.
    void SetFormat(const cVNCCFormat* format) { mText.SetFormat(format); }
    int step() const { return mText.Step(); }
    /// Before QML reads the step, for a page that steps otherwise than the format.
    void SetStep(int step) { mText.SetStep(step); }

public slots:
    void setValue(float value);
    void setValueUWORD(int value);
    /// Not a number is reported and ignored.
    void setDB(double dB);
    void setRange(int Min, int Max, bool ZeroAtMin);
    void setValueFromHub(UWORD value);

signals:
    void valueChanged();
    void rangeChanged();

private:
    /// Raw value and float of u clamped into the range, as the QML path stores it.
    void Clamp(int u, UWORD& raw, float& value) const;
    UWORD RawAt(float fraction) const;
    /// Where raw shows, as a code from the unit is shown.
    float ValueOf(UWORD raw) const;
    /// The raw value, with what reaches the bottom of a zeroAtMin range as 0 (off).
    UWORD ShownCode() const { return mZeroAtMin && mRawValue <= mMin ? 0 : mRawValue; }

    cCodeText mText;
    float mValue = 0.0f;
    UWORD mRawValue = 0;
    UWORD mMin;
    UWORD mMax;
    float mSpan;
    bool mZeroAtMin;
    const bool mZeroInfAtMax;
};

/// A signed 16-bit parameter shown as 0..1 over min..max. QML's integers are clamped into the
/// range before they are narrowed to 16 bits.
class cParamHubSWORDDriver : public cParamHubDriver
{
    Q_OBJECT
    Q_PROPERTY(float value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(int valueSWORD READ valueSWORD WRITE setValueSWORD NOTIFY valueChanged)
    Q_PROPERTY(int min READ min NOTIFY rangeChanged)
    Q_PROPERTY(int max READ max NOTIFY rangeChanged)
    Q_PROPERTY(int range READ range NOTIFY rangeChanged)

public:
    cParamHubSWORDDriver(cParamHub& hub, int index, SWORD min, SWORD max);

    float value() const { return mValue; }
    int valueSWORD() const { return mRawValue; }
    SWORD RawValue() const { return mRawValue; }
    int min() const { return mMin; }
    int max() const { return mMax; }
    int range() const { return int(mMax) - int(mMin); }

public slots:
    void setValue(float value);
    void setValueSWORD(int value);
    void setRange(int Min, int Max);
    void setValueFromHub(SWORD value);

signals:
    void valueChanged();
    void rangeChanged();

private:
    void Clamp(int s, SWORD& raw, float& value) const;
    /// Where raw shows, as a value from the unit is shown.
    float ValueOf(SWORD raw) const;

    float mValue = 0.0f;
    SWORD mRawValue = 0;
    SWORD mMin;
    SWORD mMax;
    float mSpan;
};

/// A list of 8- or 16-bit items, signed or not, of fixed or variable length.
class cParamHubMultiValDriver : public cParamHubDriver
{
    Q_OBJECT
    Q_PROPERTY(QList<int> value READ value WRITE setValue NOTIFY valueChanged)

public:
    cParamHubMultiValDriver(cParamHub& hub, int index, bool isSigned, int itemSize, int count, bool fixedSize);

    QList<int> value() const { return mList; }
    bool IsSigned() const { return mSigned; }
    int ItemSize() const { return mItemSize; }
    bool FixedSize() const { return mFixedSize; }
    /// The list's length; any thread (the hub reads it on the Syscall thread to decode).
    int CurrentLength() const { return mLength.load(); }

public slots:
    void setValue(QList<int> value);
    void setValueFromHub(QList<int> value);

signals:
    void valueChanged();

private:
    void Store(QList<int> value);

    QList<int> mList;
    const bool mSigned;
    const int mItemSize;
    const bool mFixedSize;
    std::atomic<int> mLength{0};
};

/// A text parameter.
class cParamHubStringDriver : public cParamHubDriver
{
    Q_OBJECT
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY valueChanged)

public:
    cParamHubStringDriver(cParamHub& hub, int index);

    QString value() const { return mText; }

public slots:
    void setValue(QString value);
    void setValueFromHub(QString value);

signals:
    void valueChanged();

private:
    QString mText;
};

/// A range the unit reports (never sent back).
class cParamHubRangeDriver : public cParamHubDriver
{
    Q_OBJECT
    Q_PROPERTY(UWORD min READ min NOTIFY rangeChanged)
    Q_PROPERTY(UWORD max READ max NOTIFY rangeChanged)
    Q_PROPERTY(bool zeroAtMin READ zeroAtMin NOTIFY rangeChanged)

public:
    cParamHubRangeDriver(cParamHub& hub, int index);

    UWORD min() const { return mMin; }
    UWORD max() const { return mMax; }
    bool zeroAtMin() const { return mZeroAtMin; }

    void setRangeFromHub(UWORD min, UWORD max, bool zeroAtMin);

signals:
    void rangeChanged(int Min, int Max, bool ZeroAtMin);

private:
    UWORD mMin = 0;
    UWORD mMax = 255;
    bool mZeroAtMin = false;
};
