#pragma once

#include "QtGUIComponents/VNNetDrivers/CodeText.h"
#include "VNNet/Controls/ContinuousController.h"
#include "VNNet/Controls/EditedValue.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <atomic>

/// One continuous 16-bit parameter between QML and the network (QML type
/// "QtSignalSlotContinuousControllerDriver"): the code as it travels, its position 0..1 between the
/// bounds for rotaries and faders, and encoder steps turned into value changes with an acceleration
/// that depends on the size of the range. Made by QML or owned by a backend; lives on the GUI
/// thread, which writes from QML, while its controller object (made when it is named, under the
/// poll lock) reads and writes it on the Syscall thread; the shared fields are atomics. A QML
/// write or an encoder step is an edit that the controller's next tick sends whatever it read
/// meanwhile, and a value from the network does not replace an edit that has not gone out yet
/// (cEditedValue).
class cQtSignalSlotContinuousControllerDriver : public QObject, public cContinuousControllerWithDeltaDriver
{
    Q_OBJECT
    Q_PROPERTY(QString netObjectName READ netObjectName WRITE setNetObjectName NOTIFY NetObjectNameChanged)
    /// Whether the network has sent a value since the driver was given its controller: until then
    /// the value is only the driver's starting state, which QML does not show as the unit's.
    Q_PROPERTY(bool answered READ answered NOTIFY answeredChanged)
    Q_PROPERTY(float value READ GetValue WRITE SetValue NOTIFY ValuePropertyChanged)
    /// The code. Pages read and write networkValue; network_value is its second name, kept
    /// for callers outside the pages.
    Q_PROPERTY(int network_value READ GetNetworkValue WRITE SetNetworkValue NOTIFY ValuePropertyChanged)
    Q_PROPERTY(int networkValue READ GetNetworkValue WRITE SetNetworkValue NOTIFY ValuePropertyChanged)
    Q_PROPERTY(int range READ GetRange NOTIFY rangeChanged)
    Q_PROPERTY(int min READ GetMinimum NOTIFY rangeChanged)
    Q_PROPERTY(int max READ GetMaximum NOTIFY rangeChanged)
    /// The code as a gain in dB, the bottom of a level-type range as off; a write stores the
    /// nearest code as a networkValue write does.
    Q_PROPERTY(double dB READ GetDb WRITE SetDb NOTIFY ValuePropertyChanged)
    /// The code in the driver's format (SetFormat), the bottom of a level-type range as off.
    Q_PROPERTY(QString text READ GetText NOTIFY ValuePropertyChanged)
    /// How many codes a spin box's step moves (SetStep, else the format's).
    Q_PROPERTY(int step READ GetStep NOTIFY rangeChanged)

public:
    static constexpr UBYTE kQmlReadDivider = 50;
    /// Ranges up to this many codes step by accumulated detents; larger ones accelerate.
    static constexpr UWORD kDetentRangeLimit = 135;

    explicit cQtSignalSlotContinuousControllerDriver(const char* name = nullptr, UWORD min = 0, UWORD max = 0xFFFF,
                                                     bool levelType = false, UBYTE readDivider = kQmlReadDivider,
                                                     QObject* parent = nullptr);
    cQtSignalSlotContinuousControllerDriver(QObject* parent, const char* name, UWORD min, UWORD max, bool levelType,
                                            UBYTE readDivider);
    ~cQtSignalSlotContinuousControllerDriver() override;

    /// Any thread; takes the poll lock. An empty name or the current one does nothing, a new one
    /// replaces the current object, a refused one keeps it.
    void setNetObjectName(const QString& name);
    QString netObjectName() const;
    /// The registry name, or null when there is no object.
    const char* GetObjectName() const;
    /// Deletes the controller object under the poll lock; value and bounds stay. Any thread.
    void DestroyDriver();

    float GetValue() const { return GetFloatForUWORD(mValue.Value()); }
    int GetNetworkValue() const { return mValue.Value(); }
    bool answered() const { return mAnswered; }
    /// Whether a QML write or an encoder step waits for the controller's next tick.
    bool EditPending() const { return mValue.EditPending(); }
    /// Encoder detents not yet turned into a step (ranges up to kDetentRangeLimit).
    SWORD GetDeltaRemainder() const { return mDeltaRemainder; }

    // The controller object's side, Syscall thread.
    bool ReadControllerTouched() override { return false; }
    /// Counts the read (ControllerValueRead every read-divider-th time); the bottom of a level-type
    /// range reads as 0.
    UWORD ReadControllerValue() override;
    /// A read as ReadControllerValue, after which the value counts as sent.
    UWORD PollControllerValue(bool& changedByUser) override;
    void ForgetUnsentChange() override { mValue.Agree(); }
    bool HasUnsentChange() override { return mValue.EditPending(); }
    /// Stores the code as it comes and announces it, also when it is unchanged; but an edit that
    /// has not gone out yet stays, and the next tick sends it.
    void WriteControllerValue(UWORD value) override;
    void WriteControllerRange(UWORD minimum, UWORD maximum, bool levelType) override;
    /// Slow delta generation is never enabled for this driver: there is nothing to read.
    SWORD ReadControllerDelta() override { return 0; }
    /// Turns encoder detents into steps of the value; a zero delta or range moves nothing.
    void WriteControllerDelta(SWORD delta) override;

    Q_INVOKABLE void setRange(UWORD Min, UWORD Max, bool LevelType);
    Q_INVOKABLE void setValue(float value) { SetValue(value); }
    Q_INVOKABLE float valueFromNetworkValue(int NetworkValue) const;
    /// The text of any code in the driver's format (a spin box shows codes it has not sent yet).
    Q_INVOKABLE QString textOf(int NetworkValue) const { return mText.Text(UWORD(NetworkValue)); }

    /// The code a number of the driver's steps from code (an arrow key, a wheel notch), in the range.
    Q_INVOKABLE int stepFrom(int NetworkValue, int steps) const;
    /// A typed text as a code of the range, read through the driver's format (cCodeText::CodeOf);
    /// the current code for a text that is no number, so that a box shows its value again.
    Q_INVOKABLE int codeOf(const QString& text) const;

    /// GUI thread, before QML reads the text; null restores a gain with one decimal.
    void SetFormat(const cVNCCFormat* format) { mText.SetFormat(format); }
    int GetStep() const { return mText.Step(); }
    /// GUI thread, before QML reads the step, for a page that steps otherwise than the format.
    void SetStep(int step) { mText.SetStep(step); }
    double GetDb() const { return cCodeText::Db(ShownCode()); }
    QString GetText() const { return mText.Text(ShownCode()); }

public slots:
    /// Clamps into the bounds (the bottom of a level-type range becomes 0); an equal code does nothing.
    void SetNetworkValue(int NetworkValue);
    void setNetworkValue(int NetworkValue) { SetNetworkValue(NetworkValue); }
    /// A position 0..1; not a number is reported and ignored.
    void SetValue(float Value);
    /// Not a number is reported and ignored.
    void SetDb(double dB);
    void requstDisplayAsConnectedToExternalControl() { }
    void requstDisplayAsDisconnectedFromExternalControl() { }

signals:
    void ControllerValueRead(int Value);
    void ValueChanged(int Value);
    void ValueChanged(float Value);
    void ValuePropertyChanged();
    void NetObjectNameChanged();
    void rangeChanged();
    void answeredChanged();

private:
    /// The stored code with the bottom of a level-type range as 0 (off).
    UWORD ShownCode() const { return EncodeLevelTypeValue(mValue.Value()); }
    /// Stores code as an edit when it differs and announces it; false when it was already stored.
    bool StoreEdit(UWORD code);
    void Announce(UWORD code);
    /// The count behind ControllerValueRead and the level-type encoding of what the network reads.
    UWORD CountedRead(UWORD value);
    /// Steps of one encoder message in a range above kDetentRangeLimit: |delta| at least, more the
    /// faster the turn.
    static int AcceleratedSteps(int detents, UWORD range);
    /// Moves the value by steps (signed), at least one code while a bound is not reached.
    void ApplySteps(int steps);

    cEditedValue<UWORD> mValue;
    cCodeText mText;
    std::atomic<bool> mAnswered{false};
    std::atomic<UBYTE> mReadDivider;
    std::atomic<UBYTE> mReadCounter{0};
    std::atomic<SWORD> mDeltaRemainder{0};
};
