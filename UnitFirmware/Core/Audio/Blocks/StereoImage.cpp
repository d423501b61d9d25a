/*
 * Sets how each channel of a stereo input pair mixes its own signal with its partner's, using two
 * coefficients per channel. cStereoImage keeps width and mode in its cells and hands them to its
 * driver, which takes the gains from the width tables and writes them for its side of the pair.
 * cStereoImageIntermediate stands between the clients and the two blocks: a value from a client or
 * the left block becomes the pair's value and goes on to the others, while the right block is held
 * to that value.
 */
#include "UnitFirmware/Core/Audio/Blocks/StereoImage.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/CoeffLookup.h"
#include "UnitFirmware/Core/Hardware/FPGAInputProc.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include <cmath>

namespace {

const eParamPayload kStereoImagePayloads[cStereoImage::kNumberOfParameters] = {eParamPayload::eUWord,
                                                                               eParamPayload::eUByte};

const sBlockStatusLayout kStereoImageStatus = {cStereoImage::kStatusVersion, cStereoImage::kStatusVersion,
                                               cStereoImage::kStatusLength, "Invalid version", __FILE__};

constexpr int kMaxWidth = 100;
constexpr SWORD kMonoSum = -1541; // -6.02 dB each side

/// The three width laws, computed once.
struct sWidthTables
{
    SWORD mDirect[kMaxWidth + 1];
    SWORD mCrossed[kMaxWidth + 1];
    SWORD mSide[kMaxWidth + 1];

    sWidthTables()
    {
        const double pi = std::acos(-1.0);
        for (int w = 0; w <= kMaxWidth; ++w) {
            const double s = std::sin(pi * w / 200.0);
            // At width 0 both laws give 5120 * log10(0.5), truncated to -1541, the mono sum. At 50
            // they give -352 and -4271. Before rounding, the two linear gains add up to 1 at each
            // width.
            mDirect[w] = SWORD(256.0 * 20.0 * std::log10((1.0 + s) / 2.0));
            // At 100 the sine is 1 and the logarithm would be minus infinity, which no SWORD can
            // hold, so the entry is off.
            mCrossed[w] = w == kMaxWidth ? kGainOff : SWORD(256.0 * 20.0 * std::log10((1.0 - s) / 2.0));
            // A straight line in dB: width 1 gives -18432 (-72 dB), 50 gives -9309 and 100 gives
            // 0. Width 0 leaves the line and is off.
            mSide[w] = w == 0 ? kGainOff : SWORD(-18432 * (kMaxWidth - w) / 99);
        }
    }
};

const sWidthTables& WidthTables()
{
    static const sWidthTables tables;
    return tables;
}

} // namespace

namespace nStereoImageNames {
// CreateAssignments links to the blocks by these names, so the text must match the name each block
// is built with.
std::string StereoImage(int channel)
{
    return FormatBlockName("Stereo Image Input Channel %02d", channel);
}
std::string Intermediate(int channel)
{
    return FormatBlockName("Stereo Image Input Channel %02d - Intermediate", channel);
}
} // namespace nStereoImageNames

// ---------------------------------------------------------------------------------------------

cStereoImage::cStereoImage(const char* name, cStereoImageDriver* driver, UBYTE /*channel*/,
                           cNonVolatileStorageManager& store, bool stereo)
    : cProcessingBlock(name, kNumberOfParameters, false, kStereoImagePayloads, eAllStoreMessages, &kStereoImageStatus,
                       false)
    , mDriver(driver)
    , mStereo(stereo)
    , mRecord(store, kStartSentinel, kEndSentinel)
{
    // The order and widths of the cells are the stored format.
    mWidth = mRecord.Allocate<UWORD>();
    mMode = mRecord.Allocate<UBYTE>();
    if (mRecord.Close()) {
        UpdateDriver();
    } else {
        LoadDefaults();
        mRecord.WriteSentinels();
    }
}

cStereoImage::~cStereoImage()
{
    Unregister();
}

// Width 100 in L / R mode gives an own gain of 0 dB and no cross signal, the same as SetMono, so
// after a reset each channel passes unchanged.
void cStereoImage::LoadDefaults()
{
    mWidth.Set(kDefaultWidth);
    mMode.Set(STEREO_IMAGE_LR);
    UpdateDriver();
    InformObjectsOfNewSettings();
}

void cStereoImage::InformObjectsOfNewSettings()
{
    InformParameter(kWidth, GetWidth());
    InformParameter(kMode, GetMode());
}

void cStereoImage::UpdateDriver()
{
    if (!mDriver)
        return;
    if (mStereo)
        mDriver->SetStereoImage(GetWidth(), eStereoImageMode(GetMode()));
    else
        mDriver->SetMono();
}

// mStereo is set before LoadDefaults, whose UpdateDriver call chooses the mono or stereo write by
// it. An unchanged state keeps the stored width and mode.
void cStereoImage::SetStereo(bool stereo)
{
    if (stereo == mStereo)
        return;
    mStereo = stereo;
    LoadDefaults();
}

// An index other than kWidth counts as the mode, so a third parameter would need its own branch
// here and in ParameterValue. A width above 100 is stored as it comes; SetStereoImage applies the
// limit.
bool cStereoImage::ParameterMessage(const cVNNetMessage& message)
{
    const UWORD value = ParameterPayload(message);
    if (ParameterIndex(message.GetMethod()) == kWidth)
        mWidth.Set(value);
    else
        mMode.Set(UBYTE(value));
    UpdateDriver();
    return true;
}

bool cStereoImage::ParameterValue(UWORD index, UWORD& value) const
{
    value = index == kWidth ? GetWidth() : GetMode();
    return true;
}

void cStereoImage::WriteStatus(cVNNetMessage& reply) const
{
    reply.SetDataBufferUWORD(GetWidth(), 1);
    reply.SetDataBufferUBYTE(GetMode(), 3);
}

void cStereoImage::ApplyStatus(const cVNNetMessage& status)
{
    const UWORD width = status.GetDataBufferUWORD(1);
    const UBYTE mode = status.GetDataBufferUBYTE(3);
    // Equal settings end here, with no coefficient write and no messages.
    if (width == GetWidth() && mode == GetMode())
        return;
    mWidth.Set(width);
    mMode.Set(mode);
    UpdateDriver();
    InformObjectsOfNewSettings();
}

// ---------------------------------------------------------------------------------------------

cStereoImageDriver::cStereoImageDriver(const char* name, bool left, cNonVolatileStorageManager& store, UBYTE channel,
                                       cFPGAInputProc* processor, UWORD ownAddress, UWORD crossAddress, bool stereo)
    : mLeft(left)
    , mProcessor(processor)
    , mOwnAddress(ownAddress)
    , mCrossAddress(crossAddress)
{
    // Made last: the block writes its coefficients through this driver while it is built.
    MakeBlock(name, this, channel, store, stereo);
}

// The width is clamped because it indexes a table of 101 entries: -5 reads entry 0 and 150 reads
// entry 100.
SWORD cStereoImageDriver::DirectGain(int width)
{
    return WidthTables().mDirect[width < 0 ? 0 : width > kMaxWidth ? kMaxWidth : width];
}

SWORD cStereoImageDriver::CrossedGain(int width)
{
    return WidthTables().mCrossed[width < 0 ? 0 : width > kMaxWidth ? kMaxWidth : width];
}

SWORD cStereoImageDriver::SideGain(int width)
{
    return WidthTables().mSide[width < 0 ? 0 : width > kMaxWidth ? kMaxWidth : width];
}

// Gains are in 1/256 dB, so 0 is unity; the flags select the inverted coefficient. Without a
// processor nothing is written, though the block still keeps its settings.
void cStereoImageDriver::Write(SWORD own, bool invertOwn, SWORD cross, bool invertCross)
{
    if (!mProcessor)
        return;
    mProcessor->WriteCoefficientMemory(mOwnAddress, ULONG(COEFF_LOOKUP.GetCoeffS3d24(own, invertOwn)));
    mProcessor->WriteCoefficientMemory(mCrossAddress, ULONG(COEFF_LOOKUP.GetCoeffS3d24(cross, invertCross)));
}

void cStereoImageDriver::SetMono()
{
    Write(0, false, kGainOff, false);
}

void cStereoImageDriver::SetStereoImage(UWORD width, eStereoImageMode mode)
{
    if (width > kMaxWidth) {
        DEBUG_ERR_TRACE("Width is %d, max allowed is %d", int(width), kMaxWidth);
        width = kMaxWidth;
    }
    // In L / R the own signal gets the direct gain b and the partner's the crossed gain a; R / L
    // swaps them. At width 0 a and b are equal, so both modes become the mono sum.
    const SWORD a = CrossedGain(width), b = DirectGain(width), s = SideGain(width);
    switch (mode) {
    case STEREO_IMAGE_LR: Write(b, false, a, false); break;
    case STEREO_IMAGE_RL: Write(a, false, b, false); break;
    // The inverted source is the same on both sides, so own and cross trade the flag: the left
    // output is a R - b L and the right one b R - a L. R -Pol / L inverts the right source
    // instead, giving a L - b R and b L - a R.
    case STEREO_IMAGE_L_POL_R: mLeft ? Write(b, true, a, false) : Write(b, false, a, true); break;
    case STEREO_IMAGE_R_POL_L: mLeft ? Write(a, false, b, true) : Write(a, true, b, false); break;
    case STEREO_IMAGE_MONO: Write(kMonoSum, false, kMonoSum, false); break;
    case STEREO_IMAGE_LL: mLeft ? Write(0, false, kGainOff, false) : Write(kGainOff, false, 0, false); break;
    case STEREO_IMAGE_RR: mLeft ? Write(kGainOff, false, 0, false) : Write(0, false, kGainOff, false); break;
    // The left channel carries M and the right one S, so the outputs are M + s S and M - s S. At
    // width 0 the side gain is off and both outputs carry M alone.
    case STEREO_IMAGE_MS: mLeft ? Write(0, false, s, false) : Write(s, true, 0, false); break;
    default:
        DEBUG_ERR_TRACE("Invalid stereo image mode %d", int(mode));
        Write(kGainOff, false, kGainOff, false);
        break;
    }
}

void cStereoImageDriver::SetStereo(bool stereo)
{
    GetStereoImage()->SetStereo(stereo);
}

// ---------------------------------------------------------------------------------------------

cStereoImageIntermediate::cStereoImageIntermediate(const char* name, UBYTE leftChannel)
    : cNetObject(name, kNumberOfParameters, false, false)
    , mLeftChannel(leftChannel)
{
}

cStereoImageIntermediate::~cStereoImageIntermediate()
{
    Unregister();
}

// Left channel 0 links the blocks of channels 01 and 02. Each block's width and mode get their own
// method number here, by which EntrypointMessage tells the sides apart.
void cStereoImageIntermediate::CreateAssignments(bool remove)
{
    const char* own = GetName();
    if (!own)
        return;
    const std::string left = nStereoImageNames::StereoImage(mLeftChannel + 1);
    const std::string right = nStereoImageNames::StereoImage(mLeftChannel + 2);
    QueueParameterLink(left.c_str(), PARAMETER_BASE + cStereoImage::kWidth, own, kLeftWidth, true, true, remove);
    QueueParameterLink(left.c_str(), PARAMETER_BASE + cStereoImage::kMode, own, kLeftMode, true, true, remove);
    QueueParameterLink(right.c_str(), PARAMETER_BASE + cStereoImage::kWidth, own, kRightWidth, true, true, remove);
    QueueParameterLink(right.c_str(), PARAMETER_BASE + cStereoImage::kMode, own, kRightMode, true, true, remove);
}

void cStereoImageIntermediate::Inform(UWORD method, UWORD value, bool word)
{
    InformSubscribers(*this, mOutgoingMessage, method, word ? eParamPayload::eUWord : eParamPayload::eUByte, value);
}

// The method number picks both the expected payload length and the handler. A payload of the wrong
// length is dropped before it can change the pair's values; numbers outside the range go to the
// base class.
void cStereoImageIntermediate::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if (method < kClientWidth || method > kRightMode) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    const bool word = method == kClientWidth || method == kLeftWidth || method == kRightWidth;
    if (!ControlPayloadHasLength(message, word ? 2 : 1, NameText()))
        return;
    switch (method) {
    case kClientWidth: NewWidth(message); break;
    case kClientMode: NewMode(message); break;
    case kLeftWidth: NewLeftWidth(message); break;
    case kLeftMode: NewLeftMode(message); break;
    case kRightWidth:
    case kRightMode:
        // Passed on first: a right-block value that someone other than the right block sent must
        // not be the last word the right block hears after the copy is pushed back to it.
        InformOtherObjects(message);
        if (method == kRightWidth)
            NewRightWidth(message);
        else
            NewRightMode(message);
        return;
    }
    InformOtherObjects(message);
}

void cStereoImageIntermediate::NewWidth(const cVNNetMessage& message)
{
    mWidth = message.GetDataBufferUWORD(0);
    Inform(kLeftWidth, mWidth, true);
    Inform(kRightWidth, mWidth, true);
}

void cStereoImageIntermediate::NewMode(const cVNNetMessage& message)
{
    mMode = message.GetDataBufferUBYTE(0);
    Inform(kLeftMode, mMode, false);
    Inform(kRightMode, mMode, false);
}

// The left block leads: its value replaces the pair's copy and goes to the clients and the right
// block, but is not sent back to the left.
void cStereoImageIntermediate::NewLeftWidth(const cVNNetMessage& message)
{
    mWidth = message.GetDataBufferUWORD(0);
    Inform(kClientWidth, mWidth, true);
    Inform(kRightWidth, mWidth, true);
}

void cStereoImageIntermediate::NewLeftMode(const cVNNetMessage& message)
{
    mMode = message.GetDataBufferUBYTE(0);
    Inform(kClientMode, mMode, false);
    Inform(kRightMode, mMode, false);
}

// With a copy of 100, a right width of 40 is answered with 100. A value equal to the copy gets no
// answer, so the exchange ends once the right block agrees.
void cStereoImageIntermediate::NewRightWidth(const cVNNetMessage& message)
{
    if (message.GetDataBufferUWORD(0) != mWidth)
        Inform(kRightWidth, mWidth, true);
}

void cStereoImageIntermediate::NewRightMode(const cVNNetMessage& message)
{
    if (message.GetDataBufferUBYTE(0) != mMode)
        Inform(kRightMode, mMode, false);
}

void cStereoImageIntermediate::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                               UWORD sourceMethod)
{
    // This range test needs the four block methods to stay numbered without a gap, 0x1003 to
    // 0x1006.
    if (sourceMethod >= kLeftWidth && sourceMethod <= kRightMode) {
        DEBUG_ERR_TRACE("No one should sync to this parameter");
        return;
    }
    if (sourceMethod != kClientWidth && sourceMethod != kClientMode) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    // The reply carries the subscriber's own method number, not this object's, and goes to that
    // one connection and handle.
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    WriteParamPayload(mReplyMessage, sourceMethod == kClientWidth ? eParamPayload::eUWord : eParamPayload::eUByte,
                      sourceMethod == kClientWidth ? mWidth : mMode);
    SyscallSendMessage(mReplyMessage);
}
