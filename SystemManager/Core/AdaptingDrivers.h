#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "QtGUIComponents/VNNetDrivers/CodeText.h"
#include "SystemManager/Core/ParamHubDrivers.h"

/// What the adapting drivers share: whether the unit has answered for the hub driver they read, so
/// that QML shows no value before it has. Owned by its backend (QObject parent); GUI thread.
class cAdaptingDriver : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(bool answered READ answered NOTIFY answeredChanged)

public:
    explicit cAdaptingDriver(QObject* parent)
        : cQObjectCppOwned(parent)
    {
    }

    bool answered() const { return mAlwaysAnswered || (mAnswerSource && mAnswerSource->answered()); }

signals:
    void answeredChanged();

protected:
    /// The hub driver whose answer this one shows (borrowed: a child of the backend's hub).
    void FollowAnswered(const cParamHubDriver* driver)
    {
        mAnswerSource = driver;
        if (driver)
            connect(driver, &cParamHubDriver::answeredChanged, this, &cAdaptingDriver::answeredChanged);
    }

    /// For a driver of the editor's own values, which never wait for the unit.
    void SetAlwaysAnswered() { mAlwaysAnswered = true; }

private:
    const cParamHubDriver* mAnswerSource = nullptr;
    bool mAlwaysAnswered = false;
};

/// A Boolean that QML edits in place of one hub driver, so that the write can reach more than one
/// parameter (a stereo pair's two channels). It holds no value of its own: reads and writes go
/// through the two virtual operations. Owned by its backend (QObject parent); GUI thread.
class cAdaptingBoolDriver : public cAdaptingDriver
{
    Q_OBJECT
    Q_PROPERTY(bool value READ value WRITE setValue NOTIFY valueChanged)

public:
    explicit cAdaptingBoolDriver(QObject* parent)
        : cAdaptingDriver(parent)
    {
    }

    virtual bool ReadValue() const = 0;
    virtual void WriteValue(bool value) = 0;

    bool value() const { return ReadValue(); }
    void setValue(bool value)
    {
        WriteValue(value);
        emit valueChanged();
    }

signals:
    void valueChanged();
};

/// The same for a 16-bit continuous code with its range, as the hub's CC drivers show it: pages
/// read and write the code as networkValue (valueUWORD is its second name), its gain as dB and
/// its text as text.
class cAdaptingCCDriver : public cAdaptingDriver
{
    Q_OBJECT
    Q_PROPERTY(int networkValue READ networkValue WRITE setNetworkValue NOTIFY networkValueChanged)
    Q_PROPERTY(int valueUWORD READ networkValue WRITE setNetworkValue NOTIFY networkValueChanged)
    Q_PROPERTY(int min READ min CONSTANT)
    Q_PROPERTY(int max READ max CONSTANT)
    Q_PROPERTY(bool zeroAtMin READ zeroAtMin CONSTANT)
    /// The code as a gain in dB, the bottom of a zeroAtMin range as off; a write goes through
    /// setNetworkValue with the nearest code.
    Q_PROPERTY(double dB READ dB WRITE setDB NOTIFY networkValueChanged)
    /// The code in the driver's format (SetFormat), the bottom of a zeroAtMin range as off.
    Q_PROPERTY(QString text READ text NOTIFY networkValueChanged)
    /// How many codes a spin box's step moves: the format's.
    Q_PROPERTY(int step READ step CONSTANT)

public:
    cAdaptingCCDriver(QObject* parent, int minimum, int maximum, bool zeroAtMin)
        : cAdaptingDriver(parent)
        , mMinimum(minimum)
        , mMaximum(maximum)
        , mZeroAtMin(zeroAtMin)
    {
    }

    virtual int ReadValue() const = 0;
    virtual void WriteValue(int value) = 0;

    int networkValue() const { return ReadValue(); }
    void setNetworkValue(int value)
    {
        WriteValue(value);
        emit networkValueChanged();
    }
    int min() const { return mMinimum; }
    int max() const { return mMaximum; }
    bool zeroAtMin() const { return mZeroAtMin; }
    double dB() const { return cCodeText::Db(ShownCode()); }
    void setDB(double dB)
    {
        UWORD code = 0;
        if (cCodeText::CodeForDb(dB, code))
            setNetworkValue(code);
    }
    QString text() const { return mText.Text(ShownCode()); }
    /// The text of any code in the driver's format (a spin box shows codes it has not sent yet).
    Q_INVOKABLE QString textOf(int code) const { return mText.Text(UWORD(code)); }
    /// The code a number of the driver's steps from code (an arrow key, a wheel notch), in the range.
    Q_INVOKABLE int stepFrom(int code, int steps) const
    {
        return mText.Stepped(Code(code), steps, Code(mMinimum), Code(mMaximum), false);
    }
    /// A typed text as a code of the range, read through the driver's format (cCodeText::CodeOf);
    /// the current code for a text that is no number, so that a box shows its value again.
    Q_INVOKABLE int codeOf(const QString& text) const
    {
        UWORD code = 0;
        return mText.CodeOf(text, Code(mMinimum), Code(mMaximum), ShownCode(), mZeroAtMin, code) ? code : ReadValue();
    }
    /// Before QML reads the text; null restores a gain with one decimal.
    void SetFormat(const cVNCCFormat* format) { mText.SetFormat(format); }
    int step() const { return mText.Step(); }

signals:
    void networkValueChanged();

private:
    static UWORD Code(int value) { return UWORD(std::clamp(value, 0, 0xFFFF)); }
    /// The value, with what reaches the bottom of a zeroAtMin range as 0 (off).
    UWORD ShownCode() const
    {
        const int value = ReadValue();
        return mZeroAtMin && value <= mMinimum ? 0 : UWORD(value);
    }

    cCodeText mText;
    const int mMinimum;
    const int mMaximum;
    const bool mZeroAtMin;
};
