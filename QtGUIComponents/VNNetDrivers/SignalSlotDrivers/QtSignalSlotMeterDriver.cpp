#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotMeterDriver.h"

#include "QtGUIComponents/VNNetDrivers/DriverNaming.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include <algorithm>

namespace {
constexpr GAIN kQmlBottom = -15360; // -60 dB
constexpr GAIN kQmlTop = 0;
constexpr GAIN kQmlAttack = 32767;
constexpr GAIN kQmlDecay = -768; // -3 dB

GAIN ToGain(int value)
{
    return GAIN(std::clamp(value, -32768, 32767));
}

/// Poll lock held: whether a link from path may be queued. An object of this process is there
/// only while registered (it is made and destroyed under the poll lock); another host's object is
/// the system builder's to find.
bool SourceIsThere(const char* path)
{
    if (cSystemBuilder::IsRemotePath(path))
        return true;
    return gRegistryRouter && gRegistryRouter->GetHandle(path) != cRegistryRouter::kInvalidHandle;
}

/// The link from source taken back. One that reaches the builder after the source went (a
/// connection's objects are taken down in one go) has nothing left to undo: the source took its
/// links with it, and no "Can't find" is reported.
bool QueueUnlink(const char* source, UWORD sourceMethod, const char* name, UWORD method)
{
    if (!gSystemBuilder)
        return false;
    sParameterLinkingCommand command;
    command.SetSourcePath(source);
    command.SetDestinationPath(name);
    command.SourceParam = sourceMethod;
    command.DestParam = method;
    command.Remove = 1;
    command.mLinkFailedCallback = [](sParameterLinkingCommand*) {};
    gSystemBuilder->AddLinkCommandToList(command, false);
    return true;
}
} // namespace

cQtSignalSlotMeterDriver::cQtSignalSlotMeterDriver(QObject* parent)
    : cQtSignalSlotMeterDriver(nullptr, kQmlBottom, kQmlTop, kQmlAttack, kQmlDecay, false, eBallistics, parent)
{
}

cQtSignalSlotMeterDriver::cQtSignalSlotMeterDriver(const char* name, GAIN bottomOfMeter, GAIN topOfMeter,
                                                   GAIN attackStep, GAIN decayStep, bool startAtZero,
                                                   eBallisticsSetting setting, QObject* parent)
    : QObject(parent)
    , cMeterDisplayDriverBase(nullptr, attackStep, decayStep, false, 0)
    , mValue(startAtZero ? GAIN(0) : kMeterOff)
    , mPeak(startAtZero ? GAIN(0) : kMeterOff)
    , mBottom(bottomOfMeter)
    , mTop(topOfMeter)
    , mAttack(attackStep)
    , mDecay(decayStep)
    , mNoBallistics(setting == eNoBallistics)
    , mShownValue(mValue)
    , mShownPeak(mPeak)
{
    if (name)
        setNetObjectName(QString::fromLocal8Bit(name));
}

cQtSignalSlotMeterDriver::cQtSignalSlotMeterDriver(QObject* parent, const char* name, GAIN bottomOfMeter,
                                                   GAIN topOfMeter, GAIN attackStep, GAIN decayStep, bool startAtZero,
                                                   eBallisticsSetting setting)
    : cQtSignalSlotMeterDriver(name, bottomOfMeter, topOfMeter, attackStep, decayStep, startAtZero, setting, parent)
{
}

cQtSignalSlotMeterDriver::~cQtSignalSlotMeterDriver()
{
    // Before this driver is gone: its meter object calls it with every value.
    DestroyDriver();
}

void cQtSignalSlotMeterDriver::setNetObjectName(const QString& name)
{
    if (nDriverNaming::NameNetObject(
            name, [this] { return GetAudioObject(); },
            [this](const char* registryName) {
                // Peak hold off; a reset pending, so the first level shows at once.
                return ReplaceAudioObject(new cMeterNet(registryName, this, mAttack, mDecay, false, 0));
            }))
        emit netObjectNameChanged();
}

QString cQtSignalSlotMeterDriver::netObjectName() const
{
    return nDriverNaming::NetObjectName(GetAudioObject());
}

void cQtSignalSlotMeterDriver::DestroyDriver()
{
    if (!GetAudioObject())
        return;
    cPollLockGuard lock;
    DestroyAudioObject();
    // The link went with the meter object.
    mShownLinkMethod = 0;
}

bool cQtSignalSlotMeterDriver::Link(const char* source, UWORD sourceMethod, bool remove)
{
    const char* name = GetAudioObject() ? GetAudioObject()->GetName() : nullptr;
    if (!name)
        return false;
    return QueueLink(source, sourceMethod, name, mNoBallistics ? kMethodWithoutBallistics : kMethodWithBallistics,
                     remove ? 1 : 0, 0, false);
}

void cQtSignalSlotMeterDriver::LinkWhileShown(const char* source, UWORD sourceMethod)
{
    if (mShownLinkMethod != 0 && (mShownSource != (source ? source : "") || mShownSourceMethod != sourceMethod)) {
        // The old source's link goes first, with the method it was made with; an old source that
        // is gone took the link with it.
        cPollLockGuard lock;
        if (const char* name = GetAudioObject() ? GetAudioObject()->GetName() : nullptr)
            if (SourceIsThere(mShownSource.c_str()))
                QueueUnlink(mShownSource.c_str(), mShownSourceMethod, name, mShownLinkMethod);
        mShownLinkMethod = 0;
    }
    mShownSource = source ? source : "";
    mShownSourceMethod = sourceMethod;
    FollowViewers();
}

void cQtSignalSlotMeterDriver::AddViewer()
{
    ++mViewers;
    FollowViewers();
}

void cQtSignalSlotMeterDriver::RemoveViewer()
{
    if (mViewers > 0)
        --mViewers;
    FollowViewers();
}

void cQtSignalSlotMeterDriver::FollowViewers()
{
    const char* name = GetAudioObject() ? GetAudioObject()->GetName() : nullptr;
    if (!name || mShownSource.empty())
        return;
    const bool wanted = mViewers > 0;
    if (wanted == (mShownLinkMethod != 0))
        return;
    // Looked at and queued under one hold of the poll lock. A source of this process that is gone
    // (its connection's objects are being taken down while items still show or hide this meter)
    // took the link with it, and a link from it would only end in the builder's "Can't find"; one
    // that is not there yet would hold the builder's whole queue. Either way nothing is queued.
    cPollLockGuard lock;
    if (!SourceIsThere(mShownSource.c_str())) {
        mShownLinkMethod = 0;
        return;
    }
    if (!wanted) {
        if (QueueUnlink(mShownSource.c_str(), mShownSourceMethod, name, mShownLinkMethod))
            mShownLinkMethod = 0;
        return;
    }
    const UWORD method = mNoBallistics ? kMethodWithoutBallistics : kMethodWithBallistics;
    if (QueueLink(mShownSource.c_str(), mShownSourceMethod, name, method, 0, 0, false))
        mShownLinkMethod = method;
}

float cQtSignalSlotMeterDriver::GetFloatForUWORD(GAIN value) const
{
    const int bottom = mBottom;
    const int top = mTop;
    // A scale whose top is its bottom has no positions: everything shows at the bottom rather
    // than dividing by zero.
    if (top == bottom)
        return 0.0f;
    const int low = std::min(bottom, top);
    const int high = std::max(bottom, top);
    return float(std::clamp(int(value), low, high) - bottom) / float(top - bottom);
}

void cQtSignalSlotMeterDriver::NewMeterValueLog(SWORD value, SWORD peak)
{
    const GAIN shownPeak = std::max(peak, value);
    const bool valueChanged = mValue.exchange(value) != value;
    const bool peakChanged = mPeak.exchange(shownPeak) != shownPeak;
    if (valueChanged || peakChanged)
        AskToBeShown();
}

void cQtSignalSlotMeterDriver::ShowReceivedValues()
{
    const GAIN value = mValue;
    const GAIN peak = mPeak;
    const bool valueChanged = value != mShownValue;
    const bool peakChanged = peak != mShownPeak;
    mShownValue = value;
    mShownPeak = peak;
    if (valueChanged) {
        emit GainValueChanged(value);
        emit FloatValueChanged(GetFloatForUWORD(value));
        emit ValueChanged();
    }
    if (peakChanged)
        emit PeakChanged();
    if (valueChanged || peakChanged) {
        emit MeterValuesChanged1();
        emit MeterValuesChanged(value, peak);
    }
}

void cQtSignalSlotMeterDriver::AttackStepSet(SWORD step)
{
    cMeterDisplayDriverBase::AttackStepSet(step);
    mAttack = step;
    emit attackStepChanged();
}

void cQtSignalSlotMeterDriver::DecayStepSet(SWORD step)
{
    cMeterDisplayDriverBase::DecayStepSet(step);
    mDecay = step;
    emit decayStepChanged();
}

void cQtSignalSlotMeterDriver::setAttackStep(int value)
{
    const GAIN step = ToGain(value);
    if (mAttack == step)
        return;
    {
        cPollLockGuard lock;
        mAttack = step;
        cMeterDisplayDriverBase::AttackStepSet(step);
        if (cMeterNet* meter = GetMeter())
            meter->SetAttackStep(step);
    }
    emit attackStepChanged();
}

void cQtSignalSlotMeterDriver::setDecayStep(int value)
{
    const GAIN step = ToGain(value);
    if (mDecay == step)
        return;
    {
        cPollLockGuard lock;
        mDecay = step;
        cMeterDisplayDriverBase::DecayStepSet(step);
        if (cMeterNet* meter = GetMeter())
            meter->SetDecayStep(step);
    }
    emit decayStepChanged();
}

void cQtSignalSlotMeterDriver::resetMeterBallistics()
{
    if (!GetAudioObject())
        return;
    cPollLockGuard lock;
    if (cMeterNet* meter = GetMeter())
        meter->RequestReset();
}

void cQtSignalSlotMeterDriver::setBottomOfMeter(int value)
{
    const GAIN arg = ToGain(value);
    if (mBottom.exchange(arg) == arg)
        return;
    emit BottomOfMeterChanged(arg);
}

void cQtSignalSlotMeterDriver::setTopOfMeter(int value)
{
    const GAIN arg = ToGain(value);
    if (mTop.exchange(arg) == arg)
        return;
    emit TopOfMeterChanged(arg);
}

void cQtSignalSlotMeterDriver::setNoBallistics(bool noBallistics)
{
    if (mNoBallistics.exchange(noBallistics) == noBallistics)
        return;
    emit noBallisticsChanged(noBallistics);
}
