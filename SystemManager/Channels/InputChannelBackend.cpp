/*
 * Models one input strip: source, preamplifier, processing blocks, inserts, meters, fader, groups,
 * stereo pairing and crosspoints. The constructor makes the drivers, but the links to the
 * channel's intermediates wait for CreateIntermediateLinks, run when the strip is first shown or
 * its pairing changes; the compressor's first answer then reports the strip as complete. Source
 * changes pass through SetSourceShared, which moves the preamplifier and SRC bypass links along.
 * Neighbouring strips point at each other permanently, and the two stereo flags decide whether the
 * left one acts for both.
 */
#include "SystemManager/Channels/InputChannelBackend.h"

#include "Common/ObjectParameters/NameColourParameters.h"
#include "QtGUIComponents/VNNetDrivers/DerivedFormats.h"
#include "QtGUIComponents/VNNetDrivers/QtSwitchDrivers.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotContinuousControllerDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotMeterDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotSwitchDriver.h"
#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"
#include "SystemManager/Channels/ChannelMapperManager.h"
#include "SystemManager/Core/ChannelStatus.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/MixerConfigurationDiscovery.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Core/StripColours.h"
#include "SystemManager/Processing/AEC/AECBackend.h"
#include "SystemManager/Processing/Dynamics/CompressorBackend.h"
#include "SystemManager/Processing/Dynamics/GateBackend.h"
#include "SystemManager/Processing/EQ/PEQBandDriverInterface.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"

#include <QtCore/QTimer>

namespace {

constexpr UBYTE kReadDivider = 50;
// Meter scale and ballistics of every strip meter, in 1/256 dB.
constexpr GAIN kMeterBottom = -12288; // -48 dB
constexpr GAIN kMeterTop = 0;
constexpr GAIN kMeterAttack = 32767;
constexpr GAIN kMeterDecay = -768; // -3 dB per step
// The highest I/O port or Tether channel that has a preamplifier object.
constexpr int kLastPortChannel = 127;

// The format must hold exactly one integer conversion: "SM Input Trim %02d" with 3 gives "SM Input
// Trim 03".
std::string Numbered(const char* format, int number)
{
    return QString::asprintf(format, number).toStdString();
}

// The arguments are passed as a string and then an integer, so %s has to come before the number in
// format.
std::string Named(const char* format, const char* word, int number)
{
    return QString::asprintf(format, word, number).toStdString();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Mic-pre adapting drivers

cMicPreBoolAdaptingDriver::cMicPreBoolAdaptingDriver(cInputChannelBackend& backend, UWORD method)
    : cAdaptingBoolDriver(&backend)
    , mBackend(backend)
    , mMethod(method)
{
    // Any method other than the pad's is taken to be the 48 V switch; MicPreSwitch below makes the
    // same choice for reads and writes.
    cParamHubBoolDriver* driver =
        method == cInputChannelBackend::kMicPrePadMethod ? backend.MicPrePadHubDriver() : backend.MicPre48VHubDriver();
    // Followed by a plain call; connected only where another already watches the driver.
    if (Follow(driver))
        connect(driver, &cParamHubBoolDriver::valueChanged, this, &cAdaptingBoolDriver::valueChanged);
    FollowAnswered(driver);
}

void cMicPreBoolAdaptingDriver::FollowedChanged()
{
    emit valueChanged();
}

namespace {
// Asks the strip for the driver at each read and write instead of storing it, so callers must be
// ready for null.
cParamHubBoolDriver* MicPreSwitch(const cInputChannelBackend& backend, UWORD method)
{
    return method == cInputChannelBackend::kMicPrePadMethod ? backend.MicPrePadHubDriver()
                                                            : backend.MicPre48VHubDriver();
}
} // namespace

bool cMicPreBoolAdaptingDriver::ReadValue() const
{
    const cParamHubBoolDriver* driver = MicPreSwitch(mBackend, mMethod);
    return driver && driver->value();
}

void cMicPreBoolAdaptingDriver::WriteValue(bool value)
{
    // The left half writes its own driver and then its partner's. A write on the right half
    // reaches that half alone.
    if (cParamHubBoolDriver* driver = MicPreSwitch(mBackend, mMethod))
        driver->setValue(value);
    // A stereo pair has one preamplifier setting: the right channel follows the left.
    if (mBackend.isStereoLHS() && mBackend.StereoPartner())
        if (cParamHubBoolDriver* partner = MicPreSwitch(*mBackend.StereoPartner(), mMethod))
            partner->setValue(value);
}

cMicPreGainAdaptingDriver::cMicPreGainAdaptingDriver(cInputChannelBackend& backend)
    : cAdaptingCCDriver(&backend, cInputChannelBackend::kMicPreGainMin, cInputChannelBackend::kMicPreGainMax, false)
    , mBackend(backend)
{
    // The strip shows the mic pre's gain in whole dB.
    SetFormat(new cVNCCFormat(cVNCCFormat::GAIN_OFFSET_DB, cVNCCFormat::NO_DECIMAL_PLACES, false, this));
    if (cParamHubCCDriver* driver = backend.MicPreGainHubDriver())
        connect(driver, &cParamHubCCDriver::valueChanged, this, &cAdaptingCCDriver::networkValueChanged);
    FollowAnswered(backend.MicPreGainHubDriver());
}

// Answers 0 when the strip has no gain driver.
int cMicPreGainAdaptingDriver::ReadValue() const
{
    const cParamHubCCDriver* driver = mBackend.MicPreGainHubDriver();
    return driver ? driver->valueUWORD() : 0;
}

void cMicPreGainAdaptingDriver::WriteValue(int value)
{
    if (cParamHubCCDriver* driver = mBackend.MicPreGainHubDriver())
        driver->setValueUWORD(value);
    // Writes to the partner's hub driver directly, not through its adapter, and like the switches
    // above forwards from left to right and not back.
    if (mBackend.isStereoLHS() && mBackend.StereoPartner())
        if (cParamHubCCDriver* partner = mBackend.StereoPartner()->MicPreGainHubDriver())
            partner->setValueUWORD(value);
}

// ---------------------------------------------------------------------------------------------
// Construction and release

cInputChannelBackend::cInputChannelBackend(cConnectedUnit& unit, int channel, cInputChannelBackend* leftNeighbour)
    : cQObjectCppOwned(unit.BackendParent())
    , cHubBackend(this)
    , mUnit(unit)
    , mChannel(channel)
{
    // Networked object names count channels from 1, while parameter offsets use the channel
    // counted from 0.
    const int number = channel + 1;
    // The flags are set directly instead of through SetStereoLHS and SetStereoRHS, which would
    // remake links and emit signals while the strip is still half built.
    if (const cSystemManagerMixerConfigurationDiscovery* mixer = unit.MixerConfigurationDiscovery()) {
        mIsStereoLHS = mixer->IsInputStereoLeft(channel);
        mIsStereoRHS = mixer->IsInputStereoRight(channel);
    }
    // The crosspoint refresh's timer is made when first due.

    cPollLockGuard lock;

    // The mic pre: a hub without a target until the source names a preamplifier.
    mMicPreHub = MakeHub(Numbered("SM Input MicPreHub %02d", number), nullptr, kMicPreHubParameters, true, true);
    mMicPrePad = mMicPreHub->BoolDriverForParam(kMicPrePadMethod, false);
    mMicPre48V = mMicPreHub->BoolDriverForParam(kMicPrePhantomMethod, false);
    mMicPreGain = mMicPreHub->CCDriverForParam(kMicPreGainMethod, kMicPreGainMin, kMicPreGainMax, false, false);
    // The adapters come after the three drivers above, because their constructors fetch those
    // drivers at once in order to follow them.
    mMicPrePadAdapter = new cMicPreBoolAdaptingDriver(*this, kMicPrePadMethod);
    mMicPre48VAdapter = new cMicPreBoolAdaptingDriver(*this, kMicPrePhantomMethod);
    mMicPreGainAdapter = new cMicPreGainAdaptingDriver(*this);

    // SRC bypass, polarity and trim; the last two on the channel's digital attenuator.
    mSRCBypass.reset(
        new cQtSignalSlotSwitchDriver(Numbered("SM Input SRCBypass %02d", number).c_str(), kReadDivider, true));
    mPolarity.reset(
        new cQtSignalSlotSwitchDriver(Numbered("SM Input Polarity %02d", number).c_str(), kReadDivider, true));
    mTrim.reset(new cQtSignalSlotContinuousControllerDriver(Numbered("SM Input Trim %02d", number).c_str(), kTrimMin,
                                                            kTrimMax, false, kReadDivider, nullptr));
    const std::string attenuator = UnitObject("Digital Attenuator Input Channel %02d", number);
    mPolarity->Link(attenuator.c_str(), PARAMETER_BASE + 1, 0, 1, true);
    mTrim->Link(attenuator.c_str(), PARAMETER_BASE, 0, true);

    // The delay, linked with the intermediates.
    mDelayBypass.reset(
        new cQtSignalSlotSwitchDriver(Numbered("SM Input Delay Bypass %02d", number).c_str(), kReadDivider, true));
    // At 96 samples per millisecond the full scale of 0xFFFF comes to 65535 / 96, about 682.7 ms.
    mDelayValue.reset(new cQtSignalSlotContinuousControllerDriver(Numbered("SM Input Delay Value %02d", number).c_str(),
                                                                  0, 0xFFFF, false, kReadDivider, nullptr));
    // The unit counts the delay in samples at 96 kHz: shown in milliseconds.
    mDelayValue->SetFormat(cDelayMillisecondsFormat::Shared());

    // The five meters, each fed by the editor's meter repeater.
    const auto makeMeter = [&](const char* tap, UWORD base) {
        auto* meter = new cQtSignalSlotMeterDriver(Named("SM Input Meter %s %02d", tap, number).c_str(), kMeterBottom,
                                                   kMeterTop, kMeterAttack, kMeterDecay, false,
                                                   cQtSignalSlotMeterDriver::eNoBallistics, this);
        // All taps read from the one repeater object. Each tap has its own base, and the channel
        // counted from 0 is added to it.
        meter->LinkWhileShown("SM Meter Repeater", UWORD(base + channel));
        return meter;
    };
    mMeterPostPEQ = makeMeter("PostPEQ", kMeterPostPEQ);
    mMeterPostDigitalAtten = makeMeter("PostDigAtt", kMeterPostDigitalAtten);
    mMeterPostComp = makeMeter("PostComp", kMeterPostComp);
    mMeterPostDelay = makeMeter("PostDelay", kMeterPostDelay);
    mMeterPostFader = makeMeter("PostFader", kMeterPostFader);

    // The pair's two halves know each other whether or not the pair is stereo now.
    if (leftNeighbour) {
        // The later strip of a pair sets both pointers, so the left half has to be constructed
        // first. A set partner therefore does not mean stereo: the flags must be tested as well.
        mStereoPartner = leftNeighbour;
        leftNeighbour->mStereoPartner = this;
    }

    mBandDriverInterface = new cPEQBandDriverInterface(
        this, unit, Named("SM PEQ INTERFACE %s %02d", "Input", number).c_str(), PEQ_LOCATION_INPUT, channel, -1);
    if (cParamHub* mixer = unit.MixerHub()) {
        mFader = mixer->GainDriverForParam(UWORD(kFaderBase + channel), kFaderMin, kFaderMax, true);
        mMute = mixer->BoolDriverForParam(UWORD(kMuteBase + channel), false);
        mTotalGain = mixer->CCDriverForParam(UWORD(kTotalGainBase + channel), 0, 0xFFFF, false, false);
    }
    // The ducker hub made them with its ranges; asked with the same ranges they are the same.
    if (cParamHub* ducker = unit.PriorityDuckerHub()) {
        // The ducker hub keeps three blocks of 64 channels: thresholds from the base, depths from
        // +64 and releases from +128. Channel index 3 thus uses offsets 3, 67 and 131.
        mPriorityDepth = ducker->CCDriverForParam(UWORD(PARAMETER_BASE + 64 + channel), 0x8000, 0xE400, false, false);
        mPriorityRelease =
            ducker->CCDriverForParam(UWORD(PARAMETER_BASE + 128 + channel), 0x8100, 0xE400, false, false);
        mPriorityThreshold = ducker->CCDriverForParam(UWORD(PARAMETER_BASE + channel), 0x5600, 0x9200, false, false);
    }
    // Width and mode drivers are made for every strip, but CreateStereoImageLinks links them just
    // for a pair's left half.
    mStereoWidth.reset(new cQtSignalSlotContinuousControllerDriver(
        Numbered("SM Input StereoImage Width %02d", number).c_str(), 0, kStereoWidthMax, false, kReadDivider, nullptr));
    mStereoMode.reset(new cQtIntegerSwitchDriver(Numbered("SM Input StereoImage Mode %02d", number).c_str(),
                                                 kReadDivider, true, nullptr));
    if (cParamHub* names = unit.InputNamesHub()) {
        mColourDriver = names->UBYTEDriverForParam(UWORD(nNameColourParameters::kFirstInputColour + channel));
        mNameDriver = names->StringDriverForParam(UWORD(nNameColourParameters::kFirstName + channel));
        if (mColourDriver)
            connect(mColourDriver, &cParamHubUBYTEDriver::valueChanged, this, &cInputChannelBackend::colourChangedSlot);
        if (mNameDriver)
            connect(mNameDriver, &cParamHubStringDriver::valueChanged, this, &cInputChannelBackend::nameChangedSlot);
    }

    mGate.reset(new cGateBackend(unit, this, nullptr));
    mCompressor.reset(new cCompressorBackend(unit, this, nullptr));

    // The inserts: hubs targeted at the insert intermediates when the links are made.
    mInsertAHub = MakeHub(Named("SM Insert Intermediate %s %d", "Input A", number), nullptr, 3, true, true);
    mInsertBHub = MakeHub(Named("SM Insert Intermediate %s %d", "Input B", number), nullptr, 3, true, true);
    // Both insert hubs have the same layout: assigned at the base, bypass at +1, operating level
    // at +2. They have no target until CreateIntermediateLinks gives them one.
    mInsertAAssigned = mInsertAHub->BoolDriverForParam(PARAMETER_BASE, false);
    mInsertABypass = mInsertAHub->BoolDriverForParam(PARAMETER_BASE + 1, false);
    mInsertALevel = mInsertAHub->UBYTEDriverForParam(PARAMETER_BASE + 2);
    mInsertBAssigned = mInsertBHub->BoolDriverForParam(PARAMETER_BASE, false);
    mInsertBBypass = mInsertBHub->BoolDriverForParam(PARAMETER_BASE + 1, false);
    mInsertBLevel = mInsertBHub->UBYTEDriverForParam(PARAMETER_BASE + 2);

    mDirectOutLevel = new cQtSignalSlotContinuousControllerDriver(
        Numbered("SM Input %02d Direct Out Level", number).c_str(), kFaderMin, kFaderMax, true, kReadDivider, this);
    // The left strip's driver also serves the right half's direct output, so a link made here for
    // a right half would put two drivers on one parameter.
    if (!mIsStereoRHS)
        CreateDirectOutLink(0);

    // The preamp and SRC-bypass links follow an I/O port or Tether source's socket type.
    if (cChannelStatus* status = unit.ChannelStatus())
        connect(status, &cChannelStatus::audioSourceInputTypesChanged, this,
                &cInputChannelBackend::audioSourceInputTypesChangedSlot);
    // A strip's links are complete when the unit first answers its compressor's side-chain select.
    connect(mCompressor.get(), &cCompressorBackend::initialLinksCompleted, this,
            &cInputChannelBackend::initialLinksCompletedSlot);

    // Each channel has a run of kNumberOfGroups consecutive parameters, so channel index 2 starts
    // at kGroupBase + 2 * kNumberOfGroups. A change of membership alters the strip's summary,
    // hence the signal.
    if (cParamHub* mixer = unit.MixerHub())
        mGroups.Make(*mixer, UWORD(kGroupBase + kNumberOfGroups * channel), this,
                     [this] { emit groupGainSummaryChanged(); });
}

cInputChannelBackend::~cInputChannelBackend()
{
    // Runs first, while the EQ interface and all the drivers that the release touches still exist.
    ReleaseNetObjects();
    // The blocks go as the strip goes: out of the registry now, their QObjects with the event
    // loop.
    mGate.reset();
    mCompressor.reset();
    // Clears the partner's pointer back to this strip, which would otherwise dangle and be
    // followed by the stereo code of the half that remains.
    if (mStereoPartner && mStereoPartner->mStereoPartner == this)
        mStereoPartner->mStereoPartner = nullptr;
    // The drivers' QObjects go with the event loop (their networked objects went on release).
}

void cInputChannelBackend::ReleaseNetObjects()
{
    // The poll lock is held over the whole release, as it is in the constructor while the objects
    // are made.
    cPollLockGuard lock;
    UnregisterNetObjects();
}

void cInputChannelBackend::ReleaseOwnNetObjects()
{
    // The base let go of the three hubs, in the order made; their drivers go with them.
    mMicPreHub = mInsertAHub = mInsertBHub = nullptr;
    // Set to null with their hubs because the pointers would dangle. Code that can still run
    // afterwards, such as HandleMicPreLinks, tests for null.
    mMicPrePad = mMicPre48V = nullptr;
    mMicPreGain = nullptr;
    mInsertAAssigned = mInsertABypass = mInsertBAssigned = mInsertBBypass = nullptr;
    mInsertALevel = mInsertBLevel = nullptr;
    // The EQ's hub leaves the registry now; the EQ interface deletes it when it goes itself.
    if (mBandDriverInterface && mBandDriverInterface->Hub())
        mBandDriverInterface->Hub()->Unregister();
    // The casts give the list a single element type, since mStereoMode is of another driver class
    // than the three switches.
    for (cQtSwitchDriverBase* driver :
         {static_cast<cQtSwitchDriverBase*>(mSRCBypass.get()), static_cast<cQtSwitchDriverBase*>(mPolarity.get()),
          static_cast<cQtSwitchDriverBase*>(mDelayBypass.get()), static_cast<cQtSwitchDriverBase*>(mStereoMode.get())})
        if (driver)
            driver->DestroyDriver();
    // The direct out driver is a child of this strip and held by a plain pointer; the other three
    // belong to smart pointers. DestroyDriver does not delete any of the four QObjects.
    for (cQtSignalSlotContinuousControllerDriver* driver :
         {mTrim.get(), mDelayValue.get(), mStereoWidth.get(), mDirectOutLevel})
        if (driver)
            driver->DestroyDriver();
    for (cQtSignalSlotMeterDriver* meter :
         {mMeterPostPEQ, mMeterPostDigitalAtten, mMeterPostComp, mMeterPostDelay, mMeterPostFader})
        if (meter)
            meter->DestroyDriver();
}

std::string cInputChannelBackend::UnitObject(const char* format, int number) const
{
    // The number is put into the object name first, and the result is then turned into a path on
    // the connected unit.
    return mUnit.ConnectedUnitPath(Numbered(format, number).c_str());
}

// ---------------------------------------------------------------------------------------------
// Sources

QString cInputChannelBackend::SourceString(const sAudioSource& source, bool stereo)
{
    // Source numbers count from 0 and labels from 1, so source number 4 reads "Local Input 5", or
    // "Local Input 5/6" for a pair.
    const int n = int(source.mSourceNumber) + 1;
    const auto label = [&](const char* mono, const char* pair) {
        return stereo ? QString::fromLatin1(pair).arg(n).arg(n + 1) : QString::fromLatin1(mono).arg(n);
    };
    // Unassigned and the signal generator have no pair form and read the same in stereo. An
    // unknown type gives an empty text.
    switch (source.mSourceType) {
    case AUDIO_SOURCE_LOCAL_INPUT: return label("Local Input %1", "Local Input %1/%2");
    case AUDIO_SOURCE_NONE: return QStringLiteral("Unassigned");
    case AUDIO_SOURCE_PLAYBACK: return label("Playback %1", "Playback %1/%2");
    case AUDIO_SOURCE_SIGNAL_GENERATOR: return QStringLiteral("Sig Gen %1").arg(n);
    case AUDIO_SOURCE_EXPANDER_MODULE_OUTPUT: return label("AEC %1", "AEC %1/%2");
    case AUDIO_SOURCE_IO_PORT_INPUT: return label("I/O Port Input %1", "I/O Port Input %1/%2");
    case AUDIO_SOURCE_TETHER_INPUT: return label("Tether Input %1", "Tether Input %1/%2");
    default: return QString();
    }
}

bool cInputChannelBackend::SourceHasMicPre(const sAudioSource& source) const
{
    // Types 2 and 3 count as having a preamplifier, and type 1 in SourceIsAES as AES. As the sets
    // do not overlap, a source gets a preamplifier target or an SRC bypass link, but not both.
    const int type = mUnit.AudioSourceInputType(source);
    return type == 2 || type == 3;
}

bool cInputChannelBackend::SourceIsAES(const sAudioSource& source) const
{
    return mUnit.AudioSourceInputType(source) == 1;
}

// Source numbers 0 and 1 both give object 01, and 6 and 7 both give 04, because the halving drops
// the remainder. Other source types are traced and give an empty name, which LinkSRCBypass treats
// as nothing to link.
QByteArray cInputChannelBackend::DigitalInputObjectName(const sAudioSource& source)
{
    // One digital input object serves a pair of channels.
    const int number = source.mSourceNumber / 2 + 1;
    switch (source.mSourceType) {
    case AUDIO_SOURCE_IO_PORT_INPUT:
        return QByteArray::fromStdString(Numbered("Port B Digital Input, Number %02d", number));
    case AUDIO_SOURCE_TETHER_INPUT:
        return QByteArray::fromStdString(Numbered("Unit Tether Digital Input, Number %02d", number));
    default:
        DEBUG_ERR_TRACE("Invalid channel source requesting digital input links %d", int(source.mSourceType));
        return QByteArray();
    }
}

// With remove 0 the link is made, with 1 it is taken away. The result is false when the source has
// no digital input object, so that SetSourceShared does not record a link that was never made.
bool cInputChannelBackend::LinkSRCBypass(const sAudioSource& source, UBYTE remove)
{
    const QByteArray object = DigitalInputObjectName(source);
    if (object.isEmpty())
        return false;
    mSRCBypass->Link(mUnit.ConnectedUnitPath(object.constData()).c_str(), PARAMETER_BASE, remove, 1, true);
    return true;
}

void cInputChannelBackend::InitialiseSource()
{
    // Reads the patch already in force and applies it locally, without writing anything back to
    // the mapper.
    if (cChannelMapperManager* patches = mUnit.ChannelMapperManager())
        SetSourceShared(patches->GetSourceForPatch(cChannelMapperDiscovery::PATCH_TYPE_INPUT_CHANNEL, UWORD(mChannel)));
}

void cInputChannelBackend::SetSourceFromNW(int sourceType, int sourceNumber)
{
    // The change came from the network, so unlike SetSource this does not send it to the mapper
    // again.
    SetSourceShared(sAudioSource{eAudioSourceType(sourceType), UWORD(sourceNumber)});
}

void cInputChannelBackend::SetSource(sAudioSource source)
{
    // The mapper gets the new patch, and the strip then applies it at once without waiting for the
    // change to come back.
    if (cChannelMapperManager* patches = mUnit.ChannelMapperManager())
        patches->SetSourceForPatch(cChannelMapperDiscovery::PATCH_TYPE_INPUT_CHANNEL, UWORD(mChannel), source);
    SetSourceShared(source);
}

void cInputChannelBackend::SetSourceShared(sAudioSource source)
{
    // The old link must go before mSource is replaced, because the object's name is worked out
    // from the source. The flag is remembered instead of asking SourceIsAES, as the socket type
    // may have changed since the link was made.
    if (mSRCBypassLinked) {
        LinkSRCBypass(mSource, 1);
        mSRCBypassLinked = false;
    }
    mSource = source;
    HandleMicPreLinks();
    if (SourceIsAES(mSource))
        mSRCBypassLinked = LinkSRCBypass(mSource, 0);
    // Emitted last, so that listeners reading the properties find the new source and its links in
    // place. They are also emitted when the same source is applied again.
    emit sourceStringChanged();
    emit micPreActiveChanged();
    emit isAESChanged();
}

void cInputChannelBackend::HandleMicPreLinks()
{
    // The hub is null once the networked objects have been released.
    if (!mMicPreHub)
        return;
    std::string target;
    if (SourceHasMicPre(mSource)) {
        const int number = mSource.mSourceNumber + 1;
        // The source number counts from 0 and must be below the number of preamplifiers: with 8 of
        // them, numbers 0 to 7 map to objects 01 to 08.
        if (mSource.mSourceType == AUDIO_SOURCE_LOCAL_INPUT && mSource.mSourceNumber < mUnit.unitNumberOfMicPres())
            target = UnitObject("Unit Analogue Input, Number %02d", number);
        else if (mSource.mSourceType == AUDIO_SOURCE_TETHER_INPUT && mSource.mSourceNumber <= kLastPortChannel)
            target = UnitObject("Unit Tether Analogue Input, Number %02d", number);
        else if (mSource.mSourceType == AUDIO_SOURCE_IO_PORT_INPUT && mSource.mSourceNumber <= kLastPortChannel)
            target = UnitObject("Port B Analogue Input, Number %02d", number);
        else
            DEBUG_ERR_TRACE("Invalid channel source requesting mic pre links %d", int(mSource.mSourceType));
    }
    // Also run for a source without a preamplifier: the empty target detaches the hub, which would
    // otherwise go on controlling the previous source's preamplifier.
    mMicPreHub->Retarget(target.empty() ? nullptr : target.c_str(), false);
}

void cInputChannelBackend::audioSourceInputTypesChangedSlot()
{
    // Applying the unchanged source again re-evaluates its links against the new socket types.
    // Other kinds of source are left alone.
    if (mSource.mSourceType == AUDIO_SOURCE_IO_PORT_INPUT || mSource.mSourceType == AUDIO_SOURCE_TETHER_INPUT)
        SetSourceShared(mSource);
}

// ---------------------------------------------------------------------------------------------
// Links

void cInputChannelBackend::CreateIntermediateLinks()
{
    // Set on the right-half path too, so becameVisible does not come here again. The stereo
    // setters may still call this repeatedly to remake the links.
    mLinksCreated = true;
    if (mIsStereoRHS) {
        // A right half has no intermediates of its own: its pair's are the left's. It completes
        // at once, also when a stereo change makes it a right half before it has linked.
        if (!mChannelConnectionCompleted)
            ReportConnectionCompleted();
        return;
    }
    mBandDriverInterface->CreateAssignments();
    CreateDelayLinks();
    CreateStereoImageLinks();
    mGate->RecreateLinks();
    const std::string insertA = UnitObject("Insert 1, Input Channel %02d - Intermediate", mChannel + 1);
    const std::string insertB = UnitObject("Insert 2, Input Channel %02d - Intermediate", mChannel + 1);
    // The hubs were made without a target, and this is where they get one. They are null after
    // release.
    if (mInsertAHub)
        mInsertAHub->Retarget(insertA.c_str(), false);
    if (mInsertBHub)
        mInsertBHub->Retarget(insertB.c_str(), false);
    for (cInputCrosspoint* crosspoint : mInputCrossBackends)
        crosspoint->ConfirmAdditionalDrivers();
    // Kept last: the compressor's initialLinksCompleted is what reports the whole strip as
    // complete, so the other links have to be requested before it.
    mCompressor->RecreateLinks();
}

void cInputChannelBackend::CreateDelayLinks()
{
    const std::string delay = UnitObject("Delay, Input Channel %02d - Intermediate", mChannel + 1);
    mDelayBypass->Link(delay.c_str(), PARAMETER_BASE + 1, 0, 1, true);
    mDelayValue->Link(delay.c_str(), PARAMETER_BASE, 0, true);
}

void cInputChannelBackend::CreateStereoImageLinks(UBYTE remove)
{
    // Making the links is for a left half only, but removal must pass whatever the flag says,
    // since SetStereoLHS has already cleared it when it asks for removal.
    if (!mIsStereoLHS && !remove)
        return;
    const std::string image = UnitObject("Stereo Image Input Channel %02d - Intermediate", mChannel + 1);
    mStereoWidth->Link(image.c_str(), PARAMETER_BASE + 1, remove, true);
    mStereoMode->Link(image.c_str(), PARAMETER_BASE + 2, remove, 1, true);
}

void cInputChannelBackend::CreateDirectOutLink(UBYTE remove)
{
    mDirectOutLevel->Link(UnitObject("Direct Output, Input Channel %02d", mChannel + 1).c_str(), PARAMETER_BASE + 1,
                          remove, true);
    // The left half of a pair takes the right half's direct output along under the same level
    // driver.
    if (mIsStereoLHS)
        CreateRHSDirectOutLink(0);
}

// The right neighbour's number counted from 1 is mChannel + 2: the strip with index 4 is channel
// 05 and reaches for 06.
void cInputChannelBackend::CreateRHSDirectOutLink(UBYTE remove)
{
    mDirectOutLevel->ReverseLink(UnitObject("Direct Output, Input Channel %02d", mChannel + 2).c_str(),
                                 PARAMETER_BASE + 1, remove, false);
}

void cInputChannelBackend::becameVisible(bool)
{
    // Linking is put off until the strip is first shown; later calls find the flag set and do
    // nothing. The argument plays no part.
    if (!mLinksCreated)
        CreateIntermediateLinks();
}

void cInputChannelBackend::SetAMMInputBackend(QObject* backend)
{
    // Setting the same object again emits nothing, so bindings are not re-evaluated needlessly.
    if (mAMMInputBackend == backend)
        return;
    mAMMInputBackend = backend;
    emit ammInputBackendChanged();
}

QObject* cInputChannelBackend::aecChannelInsertA() const
{
    const cAECBackend* aec = mUnit.AECBackend();
    return aec ? aec->assignedAECChannelForInsertA(mChannel) : nullptr;
}

QObject* cInputChannelBackend::aecChannelInsertB() const
{
    const cAECBackend* aec = mUnit.AECBackend();
    return aec ? aec->assignedAECChannelForInsertB(mChannel) : nullptr;
}

void cInputChannelBackend::NotifyInsertsChanged()
{
    // The left strip stands for the pair, so a change on the right half is announced there as
    // well.
    emit insertsChanged();
    if (mIsStereoRHS && mStereoPartner)
        emit mStereoPartner->insertsChanged();
}

void cInputChannelBackend::initialLinksCompletedSlot()
{
    ReportConnectionCompleted();
}

void cInputChannelBackend::ReportConnectionCompleted()
{
    // The flag is set before the signal, so a listener that reads it back already sees the strip
    // as complete.
    mChannelConnectionCompleted = true;
    emit channelConnectionCompletedChanged();
    mUnit.InputChannelLinkCompleted(mChannel);
}

// ---------------------------------------------------------------------------------------------
// Stereo

void cInputChannelBackend::SetStereoLHS(bool stereo)
{
    if (stereo == mIsStereoLHS)
        return;
    // The flag changes first because the link methods called below read it to decide what to link.
    mIsStereoLHS = stereo;
    // The pair's stereo image goes with the pair: its links go too, also one still queued.
    if (!stereo && mLinksCreated)
        CreateStereoImageLinks(1);
    if (mChannelConnectionCompleted)
        CreateIntermediateLinks();
    // The right half's direct output joins this strip's level driver when the pair forms and
    // leaves it when the pair splits.
    CreateRHSDirectOutLink(stereo ? 0 : 1);
    emit isStereoLHSChanged();
    emit sourceStringChanged();
    // The name itself is unchanged, but numberedName switches between the "5/6: " and "5: " forms
    // with the flag.
    emit nameChanged();
}

void cInputChannelBackend::SetStereoRHS(bool stereo)
{
    if (stereo == mIsStereoRHS)
        return;
    mIsStereoRHS = stereo;
    if (!stereo && mLinksCreated)
        if (cParamHub* mixer = mUnit.MixerHub()) {
            // The channel's own fader, mute and groups take their values from the unit again.
            mixer->RefreshLink(UWORD(kFaderBase + mChannel));
            mixer->RefreshLink(UWORD(kMuteBase + mChannel));
            for (int group = 0; group < kNumberOfGroups; ++group)
                mixer->RefreshLink(UWORD(kGroupBase + kNumberOfGroups * mChannel + group));
        }
    // On becoming a right half the strip gives up its own direct output link, as the left strip's
    // driver takes over. On leaving the pair it links its own again.
    CreateDirectOutLink(stereo ? 1 : 0);
    // Run whether or not the strip has been shown. A right half merely reports completion, if it
    // has not yet done so, while a strip leaving a pair gets its full set of links.
    CreateIntermediateLinks();
    emit isStereoRHSChanged();
}

// ---------------------------------------------------------------------------------------------
// Crosspoints

void cInputChannelBackend::SetCrosspointBackends(const QList<cInputCrosspoint*>& crosspoints)
{
    // The unique connection keeps a second call of this method from doubling the notifications.
    connect(&mUnit.Events(), &cConnectedUnitEvents::numberOfZonesChanged, this,
            &cInputChannelBackend::activeCrosspointsChangedNotify, Qt::UniqueConnection);
    mInputCrossBackends = crosspoints;
    for (cInputCrosspoint* crosspoint : crosspoints) {
        // A crosspoint that can tell this strip by a plain call is not connected.
        if (crosspoint->ListIn(this))
            continue;
        connect(crosspoint, &cInputCrosspoint::assignStatusChanged, this,
                &cInputChannelBackend::activeCrosspointsChangedNotify);
        connect(crosspoint, &cInputCrosspoint::isStereoRHSChanged, this,
                &cInputChannelBackend::activeCrosspointsChangedNotify);
    }
    emit inputCrossBackendsChanged();
    // The first list is built at once; later changes go through the timer in
    // activeCrosspointsChangedNotify.
    SetActiveCrosspoints();
}

void cInputChannelBackend::activeCrosspointsChangedNotify()
{
    // Gathers a burst of changes into one rebuild. Further calls do not restart the timer, so a
    // steady stream of changes cannot put the rebuild off beyond kCrosspointRefreshMs after the
    // first.
    if (mCrosspointRefreshPending)
        return;
    mCrosspointRefreshPending = true;
    if (!mCrosspointTimer) {
        mCrosspointTimer = new QTimer(this);
        mCrosspointTimer->setSingleShot(true);
        mCrosspointTimer->setInterval(kCrosspointRefreshMs);
        connect(mCrosspointTimer, &QTimer::timeout, this, &cInputChannelBackend::activeCrosspointsChangedApply);
    }
    mCrosspointTimer->start();
}

void cInputChannelBackend::activeCrosspointsChangedApply()
{
    // Stopping the timer covers a direct call made before it is due, which would otherwise be
    // followed by a second rebuild.
    if (mCrosspointTimer)
        mCrosspointTimer->stop();
    mCrosspointRefreshPending = false;
    SetActiveCrosspoints();
}

void cInputChannelBackend::SetActiveCrosspoints()
{
    // Rebuilt from scratch in the order of mInputCrossBackends. A crosspoint stays in if it is
    // assigned, is not a zone pair's right half and its zone exists: with 8 zones, zone numbers 0
    // to 7 pass.
    mActiveCrosspoints.clear();
    const int zones = mUnit.numberOfZones();
    for (cInputCrosspoint* crosspoint : mInputCrossBackends)
        if (crosspoint->IsAssigned() && !crosspoint->IsZoneStereoRHS() && crosspoint->ZoneNumber() < zones)
            mActiveCrosspoints.append(crosspoint);
    emit activeCrosspointsChanged();
}

QList<QObject*> cInputChannelBackend::inputCrossBackends() const
{
    // Copied item by item because a list of derived pointers does not convert to a
    // QList<QObject*>.
    QList<QObject*> list;
    for (cInputCrosspoint* crosspoint : mInputCrossBackends)
        list.append(crosspoint);
    return list;
}

// ---------------------------------------------------------------------------------------------
// Names and colours

QString cInputChannelBackend::name() const
{
    return mNameDriver ? mNameDriver->value() : QString();
}

// A refused text sends nothing, and one that is too long is cut to kMaxNameLength. The strip keeps
// no copy: name() reads the driver.
void cInputChannelBackend::setName(const QString& text)
{
    // Sent as Latin-1, a character outside it would reach the unit as "?".
    if (mNameDriver && nChannelName::Refusal(text).isEmpty())
        mNameDriver->setValue(text.left(kMaxNameLength));
}

int cInputChannelBackend::colourIndex() const
{
    return mColourDriver ? mColourDriver->value() : 0;
}

void cInputChannelBackend::setColourIndex(int index)
{
    // Narrowed to a byte, so the index has to lie within 0 to 255.
    if (mColourDriver)
        mColourDriver->setValue(UBYTE(index));
}

QColor cInputChannelBackend::colour() const
{
    return nStripColours::ColourForIndex(UBYTE(colourIndex()));
}

QString cInputChannelBackend::numberedName() const
{
    // Channel index 4 gives "5/6: " and the name as a left half, and "5: " and the name when mono.
    // A right half answers with its partner's text, so both halves of a pair show the same one.
    if (mIsStereoLHS)
        return QStringLiteral("%1/%2: %3").arg(mChannel + 1).arg(mChannel + 2).arg(name());
    if (mIsStereoRHS && mStereoPartner)
        return mStereoPartner->numberedName();
    return QStringLiteral("%1: %2").arg(mChannel + 1).arg(name());
}

void cInputChannelBackend::colourChangedSlot()
{
    emit colourChanged();
    // The signal serves this strip's own listeners, while the unit is told separately which
    // channel changed.
    mUnit.InputNameColourChanged(mChannel);
}

void cInputChannelBackend::nameChangedSlot()
{
    emit nameChanged();
    mUnit.InputNameColourChanged(mChannel);
}

// ---------------------------------------------------------------------------------------------
// Property readers

cQtSignalSlotSwitchDriver* cInputChannelBackend::srcBypassDriver() const
{
    return mSRCBypass.get();
}
cQtSignalSlotSwitchDriver* cInputChannelBackend::polarityDriver() const
{
    return mPolarity.get();
}
cQtSignalSlotContinuousControllerDriver* cInputChannelBackend::trimDriver() const
{
    return mTrim.get();
}
cPEQBandDriverInterface* cInputChannelBackend::bandDriverInterface() const
{
    return mBandDriverInterface;
}
cQtSignalSlotSwitchDriver* cInputChannelBackend::delayBypassDriver() const
{
    return mDelayBypass.get();
}
cQtSignalSlotContinuousControllerDriver* cInputChannelBackend::delayValueDriver() const
{
    return mDelayValue.get();
}
cQtSignalSlotMeterDriver* cInputChannelBackend::meterDriver() const
{
    // The strip's main meter is the tap after the fader; the other four taps have readers of their
    // own.
    return mMeterPostFader;
}
cQtSignalSlotMeterDriver* cInputChannelBackend::meterPostDigitalAttenDriver() const
{
    return mMeterPostDigitalAtten;
}
cQtSignalSlotMeterDriver* cInputChannelBackend::meterPostPEQDriver() const
{
    return mMeterPostPEQ;
}
cQtSignalSlotMeterDriver* cInputChannelBackend::meterPostCompDriver() const
{
    return mMeterPostComp;
}
cQtSignalSlotMeterDriver* cInputChannelBackend::meterPostDelayDriver() const
{
    return mMeterPostDelay;
}
cParamHubBoolDriver* cInputChannelBackend::muteSwitchDriver() const
{
    return mMute;
}
cParamHubCCDriver* cInputChannelBackend::faderDriver() const
{
    return mFader;
}
cParamHubCCDriver* cInputChannelBackend::totalGainDriver() const
{
    return mTotalGain;
}
cQtIntegerSwitchDriver* cInputChannelBackend::stereoImageModeDriver() const
{
    return mStereoMode.get();
}
cQtSignalSlotContinuousControllerDriver* cInputChannelBackend::stereoImageWidthDriver() const
{
    return mStereoWidth.get();
}
cQtSignalSlotContinuousControllerDriver* cInputChannelBackend::directOutLevelDriver() const
{
    return mDirectOutLevel;
}
cGateBackend* cInputChannelBackend::gateBackend() const
{
    return mGate.get();
}
cCompressorBackend* cInputChannelBackend::compressorBackend() const
{
    return mCompressor.get();
}
cParamHubBoolDriver* cInputChannelBackend::GateBypassDriver() const
{
    // The gate is already gone while the rest of the strip is being destroyed, hence the test.
    return mGate ? mGate->bypassDriver() : nullptr;
}
cParamHubUBYTEDriver* cInputChannelBackend::insertAOperatingLevelDriver() const
{
    // Null once the insert hubs are released, as are the bypass and assigned drivers below.
    return mInsertALevel;
}
cParamHubUBYTEDriver* cInputChannelBackend::insertBOperatingLevelDriver() const
{
    return mInsertBLevel;
}
cParamHubBoolDriver* cInputChannelBackend::insertABypassDriver() const
{
    return mInsertABypass;
}
cParamHubBoolDriver* cInputChannelBackend::insertBBypassDriver() const
{
    return mInsertBBypass;
}
cParamHubBoolDriver* cInputChannelBackend::insertAAssignedStatus() const
{
    return mInsertAAssigned;
}
cParamHubBoolDriver* cInputChannelBackend::insertBAssignedStatus() const
{
    return mInsertBAssigned;
}

cQtSignalSlotMeterDriver* cInputChannelBackend::rhsMeterDriver() const
{
    // The right half's post-fader meter, for a left strip that shows both. Any other strip gets
    // null.
    return mIsStereoLHS && mStereoPartner ? mStereoPartner->meterDriver() : nullptr;
}

cInputChannelBackend* cInputChannelBackend::stereoRHSBackend() const
{
    // The flag decides here, since mStereoPartner is also set between neighbours that are not in
    // stereo now.
    return mIsStereoLHS ? mStereoPartner : nullptr;
}
