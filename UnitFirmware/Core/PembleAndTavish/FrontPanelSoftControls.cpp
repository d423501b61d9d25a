/*
 * Runs three kinds of soft control on the front panel's screen: a level control, a source chooser
 * and a preset chooser. Their constructors queue links from parameters of other objects to the
 * control's own method numbers; EntrypointMessage stores what arrives there and redraws. Key
 * presses go the other way: they change the stored state, send it out on the same linked method
 * and redraw at once. Drawing needs a non-null panel and the screen, which ScreenControl gives and
 * takes away. A full redraw covers the whole screen, bars included, so the level bar is painted
 * again after it, while a meter returns with its next message.
 */
#include "UnitFirmware/Core/PembleAndTavish/FrontPanelSoftControls.h"

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/ObjectParameters/NameColourParameters.h"
#include "Common/Scenes/SceneHeader.h"
#include "UnitFirmware/Core/Audio/Metering/UnitMeteringRepeater.h"
#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"
#include "UnitFirmware/Core/Features/RoomCombiner.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftControlLink.h"
#include "UnitFirmware/Core/Features/SourceSelectorController.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ScreenDrawing.h"
#include "UnitFirmware/Core/IPControllers/MainframeSceneHeaderGetter.h"
#include "UnitFirmware/Core/PembleAndTavish/FrontPanel.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QRect>
#include <QtCore/QString>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace nSoftControlTargets;

namespace {

// Qt's predefined colours of these names.
constexpr ULONG kPanelWhite = 0xFFFFFFFF;
constexpr ULONG kPanelGray = 0xFFA0A0A4;
constexpr ULONG kPanelRed = 0xFFFF0000;
constexpr ULONG kPanelYellow = 0xFFFFFF00;
constexpr ULONG kPanelGreen = 0xFF00FF00;
// The dark shades paint the unlit part of a meter and the bright ones the lit part, so the zones
// stay visible without a signal.
constexpr ULONG kPanelDarkRed = 0xFF800000;
constexpr ULONG kPanelDarkYellow = 0xFF808000;
constexpr ULONG kPanelDarkGreen = 0xFF008000;

// Serves both as the outer frame's rectangle and as the area handed to the panel for a full
// update.
const QRect kPanelScreen(0, 0, cScreenImage::kWidth, cScreenImage::kHeight);

constexpr const char* kFPInputNames = nNameColourParameters::kInputObject;
constexpr const char* kFPZoneNames = nNameColourParameters::kZoneObject;
constexpr const char* kFPGroupNames = nNameColourParameters::kGroupObject;
constexpr const char* kFPMeteringRepeater = cUnitMeteringRepeater::kName;
constexpr const char* kFPSelectorFormat = cSourceSelectorController::kNameFormat;
using cRC = cRoomCombinerController;
using cSSC = cSourceSelectorController;

// The texts on these screens all take their font from here, so they differ only in size, weight
// and alignment.
cScreenDrawing::sFont PanelFont(int pixelSize, bool bold, cScreenDrawing::eAlignment alignment)
{
    cScreenDrawing::sFont font;
    font.mPixelSize = pixelSize;
    font.mBold = bold;
    font.mSansSerif = true;
    font.mAlignment = alignment;
    return font;
}

/// Copies the message's text into a fixed name of at most the array's size less one.
template <size_t N>
void CopyPanelName(std::array<char, N>& name, const cVNNetMessage& message)
{
    // strncpy writes no terminator when the text fills the space, so at most N - 1 bytes are
    // copied and the last byte is set by hand. Shorter texts are padded with zeros, which clears
    // the rest of the previous name.
    std::strncpy(name.data(), message.GetDataBufferString(0), N - 1);
    name[N - 1] = '\0';
}

QString PanelText(const char* text)
{
    return QString::fromUtf8(text);
}

/// Rows first to last (inclusive) of a bar's columns, if any.
void PanelBarRows(cScreenImage& image, int left, int first, int last, ULONG colour)
{
    // A level above the bar's range gives a first row below zero: 216 pixels with bottom row 99
    // give 100 - 216 = -116, which becomes 0. An empty range (last < first) draws nothing, and the
    // callers rely on that for bar segments of no height.
    first = std::max(first, 0);
    if (last >= first)
        cScreenDrawing::Get().FillRect(image, QRect(left, first, nFrontPanelBars::kWidth, last - first + 1), colour);
}

// The area that a level or meter update sends to the panel, so the rest of the screen stays as it
// is.
QRect PanelBarStrip(int left)
{
    return QRect(left, nFrontPanelBars::kTop, nFrontPanelBars::kWidth, nFrontPanelBars::kHeight);
}

} // namespace

// ---- Bars ----

UBYTE nFrontPanelBars::LevelPixels(UWORD level)
{
    // 17664 is the zero point and another 17664 fills the 80 rows. Level 32768 gives 15104 / 17664
    // * 80 = 68.4, cut to 68, so the first lit row is 100 - 68 = 32, exactly the row of the 0 dB
    // mark.
    if (level < 17665)
        return 0;
    // Kept in a byte: above +10 dB the count runs past the bar (65535 gives 216).
    return UBYTE(int(float(level - 17664) / 17664.0f * 80.0f));
}

// Maps -12288 to 0 linearly onto 0 to 80 rows, 153.6 steps a row. For example -6144 gives 40,
// -4096 gives 53 (the last count that is all green) and -1024 gives 73 (the last without red).
UBYTE nFrontPanelBars::MeterPixels(SWORD value)
{
    if (value < -12287)
        return 0;
    // Zero and above fill the bar, so positive values do not run past it as levels can.
    if (value >= 0)
        return 80;
    return UBYTE(std::min(80, int(float(value + 12288) * (80.0f / 12288.0f))));
}

// Paints in layers, and the order matters: the outline first, then the white lit rows over its
// full width, then black inside the outline above them, and last the 0 dB mark, which would
// otherwise vanish under the lit or unlit fill.
void nFrontPanelBars::DrawLevelBar(cFrontPanel& panel, UBYTE pixels)
{
    cScreenDrawing& drawing = cScreenDrawing::Get();
    cScreenImage image;
    // The outline (132, 20, 4, 79) of a one-pixel pen covers columns 132-136, rows 20-99.
    drawing.DrawRect(image, PanelBarStrip(kLevelLeft), kPanelGray, 1);
    // With bottom row 99, 68 pixels light rows 32 to 99. With 0 pixels the first row is 100, past
    // the last, and nothing is lit.
    PanelBarRows(image, kLevelLeft, kBottom + 1 - pixels, kBottom, kPanelWhite);
    // The unlit inside.
    const int unlitLast = std::min(kBottom - 1, kBottom - int(pixels));
    // The black area keeps clear of the outline: it starts one row below the top and ends at row
    // 98 at the latest. For 68 pixels it ends at 99 - 68 = 31 and covers rows 21 to 31; for a full
    // bar there is nothing left to fill.
    if (unlitLast >= kTop + 1)
        drawing.FillRect(image, QRect(kLevelLeft + 1, kTop + 1, kWidth - 2, unlitLast - kTop), cScreenImage::kBlack);
    // The 0 dB mark.
    drawing.DrawLine(image, QPoint(kLevelLeft, 32), QPoint(kLevelLeft + kWidth, 32), kPanelGray, 1);
    panel.UpdateScreen(image, PanelBarStrip(kLevelLeft));
}

// Splits the bar into fixed zones, red in rows 20-25, yellow in 26-45 and green from 46 down, and
// paints each zone bright below the signal's top and dark above it. The three branches differ in
// the zone that holds the boundary; each one covers all 80 rows, so nothing of the previous
// reading remains.
void nFrontPanelBars::DrawMeter(cFrontPanel& panel, bool right, UBYTE pixels)
{
    const int left = right ? kRightMeterLeft : kLeftMeterLeft;
    const int c = pixels;
    const int lit = kBottom + 1 - c; // first lit row
    cScreenImage image;
    // 53 pixels light from row 100 - 53 = 47, leaving one dark green row, 46. At 54 the green zone
    // is full, and the next branch takes over with its yellow part still empty (rows 46 to 45).
    if (c <= 53) {
        PanelBarRows(image, left, lit, kBottom, kPanelGreen);
        PanelBarRows(image, left, 20, 25, kPanelDarkRed);
        PanelBarRows(image, left, 26, 45, kPanelDarkYellow);
        PanelBarRows(image, left, 46, kBottom - c, kPanelDarkGreen);
    } else if (c <= 73) {
        PanelBarRows(image, left, lit, 45, kPanelYellow);
        PanelBarRows(image, left, 46, kBottom, kPanelGreen);
        PanelBarRows(image, left, 20, 25, kPanelDarkRed);
        PanelBarRows(image, left, 26, kBottom - c, kPanelDarkYellow);
    } else {
        // At 74 pixels the first lit row is 26, so the red part is still empty and rows 20-25 are
        // dark red. At 80 the lit part starts at row 20 and the dark part is empty.
        PanelBarRows(image, left, lit, 25, kPanelRed);
        PanelBarRows(image, left, 26, 45, kPanelYellow);
        PanelBarRows(image, left, 46, kBottom, kPanelGreen);
        PanelBarRows(image, left, 20, kBottom - c, kPanelDarkRed);
    }
    panel.UpdateScreen(image, PanelBarStrip(left));
}

// ---- Level ----

cFrontPanelLevelSoftControl::cFrontPanelLevelSoftControl(const char* name, bool actingState,
                                                         cSoftControlSetting::eSoftControlFunction code, UBYTE channel,
                                                         UBYTE secondChannel, UWORD rangeMinimum, UWORD rangeMaximum,
                                                         bool offBelowMinimum, cFrontPanel* panel, UBYTE keyIndex,
                                                         const cMixerConfigurationBase& configuration)
    : cLevelSoftControl(name, actingState, code, channel, secondChannel, rangeMinimum, rangeMaximum, offBelowMinimum,
                        kNumberOfParameters)
    , mPanel(panel)
    , mKeyIndex(keyIndex)
{
    // Runs in the body because it reads mCode and mName, which the base class has to hold first.
    CreateAssignments(channel, secondChannel, configuration);
}

cFrontPanelLevelSoftControl::~cFrontPanelLevelSoftControl()
{
    // Done in this destructor, while the names and colours that EntrypointMessage writes still
    // exist.
    Unregister();
}

// Crosspoints have two ends, so DrawScreen shows two names with "To:" between them. The codes here
// must match the cases in CreateAssignments that link a second name, or that name would stay empty
// or not be shown.
bool cFrontPanelLevelSoftControl::IsCrosspoint() const
{
    switch (mCode) {
    case cSoftControlSetting::IP_XPOINT_UP:
    case cSoftControlSetting::IP_XPOINT_DOWN:
    case cSoftControlSetting::IP_XPOINT_LEVEL:
    case cSoftControlSetting::ZONE_XPOINT_UP:
    case cSoftControlSetting::ZONE_XPOINT_DOWN:
    case cSoftControlSetting::ZONE_XPOINT_LEVEL: return true;
    default: return false;
    }
}

// Chooses by function code which names, colours and meters feed this control. a is the first index
// (input, zone, group or room) and b the second, used by crosspoints alone. The level itself is
// not linked here.
void cFrontPanelLevelSoftControl::CreateAssignments(UBYTE a, UBYTE b, const cMixerConfigurationBase& configuration)
{
    // Names and colours are linked with sync on, and the meters with it off.
    auto link = [this](const char* object, int parameter, UWORD own, bool sync) {
        QueueSoftControlLink(object, UWORD(parameter), mName, own, sync, false);
    };
    switch (mCode) {
    case cSoftControlSetting::IP_LEVEL_UP:
    case cSoftControlSetting::IP_LEVEL_DOWN:
    case cSoftControlSetting::IP_LEVEL:
        link(kFPInputNames, nNameColourParameters::Name(a), kFirstName, true);
        link(kFPInputNames, nNameColourParameters::InputColour(a), kFirstColour, true);
        link(kFPMeteringRepeater, cMeteringRepeaterBase::M_INPUT_POST_FADER + a, kLeftMeter, false);
        // Pairs are numbered by channel / 2: for a = 4 pair 2 is asked about, and the right meter
        // reads channel 5. A mono channel gets no right link, so its right meter is not drawn.
        if (configuration.IsInputStereoPair(a / 2))
            link(kFPMeteringRepeater, cMeteringRepeaterBase::M_INPUT_POST_FADER + a + 1, kRightMeter, false);
        break;
    case cSoftControlSetting::ZONE_LEVEL_UP:
    case cSoftControlSetting::ZONE_LEVEL_DOWN:
    case cSoftControlSetting::ZONE_LEVEL:
        link(kFPZoneNames, nNameColourParameters::Name(a), kFirstName, true);
        link(kFPZoneNames, nNameColourParameters::ZoneColour(a), kFirstColour, true);
        link(kFPMeteringRepeater, cMeteringRepeaterBase::M_MIX_POST_LIMITER + a, kLeftMeter, false);
        if (configuration.IsZoneStereoPair(a / 2))
            link(kFPMeteringRepeater, cMeteringRepeaterBase::M_MIX_POST_LIMITER + a + 1, kRightMeter, false);
        break;
    // Groups have a name and a colour but no meter link, so only the level bar appears beside the
    // text.
    case cSoftControlSetting::CONTROL_GROUP_LEVEL_UP:
    case cSoftControlSetting::CONTROL_GROUP_LEVEL_DOWN:
    case cSoftControlSetting::CONTROL_GROUP_LEVEL:
        link(kFPGroupNames, nNameColourParameters::Name(a), kFirstName, true);
        link(kFPGroupNames, nNameColourParameters::GroupColour(a), kFirstColour, true);
        break;
    case cSoftControlSetting::IP_XPOINT_UP:
    case cSoftControlSetting::IP_XPOINT_DOWN:
    case cSoftControlSetting::IP_XPOINT_LEVEL:
        link(kFPInputNames, nNameColourParameters::Name(a), kFirstName, true);
        link(kFPInputNames, nNameColourParameters::InputColour(a), kFirstColour, true);
        link(kFPZoneNames, nNameColourParameters::Name(b), kSecondName, true);
        link(kFPZoneNames, nNameColourParameters::ZoneColour(b), kSecondColour, true);
        break;
    case cSoftControlSetting::ZONE_XPOINT_UP:
    case cSoftControlSetting::ZONE_XPOINT_DOWN:
    case cSoftControlSetting::ZONE_XPOINT_LEVEL:
        link(kFPZoneNames, nNameColourParameters::Name(a), kFirstName, true);
        link(kFPZoneNames, nNameColourParameters::ZoneColour(a), kFirstColour, true);
        link(kFPZoneNames, nNameColourParameters::Name(b), kSecondName, true);
        link(kFPZoneNames, nNameColourParameters::ZoneColour(b), kSecondColour, true);
        break;
    case cSoftControlSetting::ROOM_LEVEL_UP:
    case cSoftControlSetting::ROOM_LEVEL_DOWN:
    case cSoftControlSetting::ROOM_LEVEL:
        link(kRoomCombiner, cRC::kZoneName + a, kFirstName, true);
        link(kRoomCombiner, cRC::kZoneColour + a, kFirstColour, true);
        // Rooms link both meters without asking the configuration about a stereo pair.
        link(kRoomCombiner, cRC::kMeter + a, kLeftMeter, false);
        link(kRoomCombiner, cRC::kRightMeter + a, kRightMeter, false);
        break;
    default: DEBUG_ERR_TRACE("Unknown mLevelFunctionType = %d", int(mCode)); break;
    }
}

// Names and colours fall through to a full redraw, while meter readings return early after
// painting their own strip, since redrawing the whole screen for each reading would also wipe the
// other meter. Methods not listed go to the base class.
void cFrontPanelLevelSoftControl::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case kFirstName: CopyPanelName(mFirstName, message); break;
    case kSecondName: CopyPanelName(mSecondName, message); break;
    case kFirstColour:
    case kSecondColour:
        // An empty message has no colour byte to read, so the old colour stays.
        if (message.GetLength() < 1)
            return;
        (message.GetMethod() == kFirstColour ? mFirstColour : mSecondColour) = message.GetDataBufferUBYTE(0);
        break;
    case kLeftMeter:
    case kRightMeter:
        // Readings are drawn straight away and not stored; without the screen they are dropped,
        // and the next one after the screen returns fills the meter.
        if (mHasScreen && mPanel && message.GetLength() >= 2)
            nFrontPanelBars::DrawMeter(*mPanel, message.GetMethod() == kRightMeter,
                                       nFrontPanelBars::MeterPixels(message.GetDataBufferSWORD(0)));
        return;
    default: cLevelSoftControl::EntrypointMessage(message); return;
    }
    if (mHasScreen)
        DrawScreen();
}

// Draws at once when the screen is given, from names and colours that messages kept up to date
// while it was away.
bool cFrontPanelLevelSoftControl::ScreenControl(bool take)
{
    mHasScreen = take;
    if (take)
        DrawScreen();
    return take;
}

void cFrontPanelLevelSoftControl::DrawLevel()
{
    if (mHasScreen && mPanel)
        nFrontPanelBars::DrawLevelBar(*mPanel, nFrontPanelBars::LevelPixels(mLevel));
}

void cFrontPanelLevelSoftControl::DrawScreen()
{
    if (!mPanel)
        return;
    cScreenDrawing& drawing = cScreenDrawing::Get();
    cScreenImage image;
    // Two nested frames with a pen of 4: the inner one starts at 4, 4 so that it lies inside the
    // outer one. No link of a control that is not a crosspoint sets the second colour, which then
    // keeps its initial value.
    drawing.DrawRect(image, kPanelScreen, cFrontPanel::GetColourFromCode(mFirstColour), 4);
    drawing.DrawRect(image, QRect(4, 4, 152, 120), cFrontPanel::GetColourFromCode(mSecondColour), 4);
    const cScreenDrawing::sFont font = PanelFont(20, false, cScreenDrawing::ALIGN_CENTRE);
    if (IsCrosspoint()) {
        // The texts are centred in the left 100 columns and so stay clear of the level bar, which
        // starts at column 132.
        drawing.DrawText(image, QRect(0, 20, 100, 50), PanelText(mFirstName.data()), font, kPanelWhite);
        drawing.DrawText(image, QRect(0, 60, 100, 50), PanelText(mSecondName.data()), font, kPanelWhite);
        drawing.DrawText(image, QRect(0, 40, 100, 50), QStringLiteral("To:"),
                         PanelFont(10, false, cScreenDrawing::ALIGN_CENTRE), kPanelWhite);
    } else {
        drawing.DrawText(image, QRect(0, 40, 100, 50), PanelText(mFirstName.data()), font, kPanelWhite);
    }
    mPanel->UpdateScreen(image, kPanelScreen);
    // Must follow the full update, which has just covered the bar's strip.
    DrawLevel();
}

// ---- Source selection ----

cFrontPanelSourceSelectSoftControl::cFrontPanelSourceSelectSoftControl(const char* name, bool actingState,
                                                                       cSoftControlSetting::eSoftControlFunction code,
                                                                       UBYTE zoneOrRoom, UWORD lowerLimit,
                                                                       UWORD upperLimit, bool offBelowLimit,
                                                                       cFrontPanel* panel, bool stereoZone)
    : cSoftSwitchControl(name, kNumberOfParameters, actingState, true)
    , mCode(code)
    , mIndex(zoneOrRoom)
    , mPanel(panel)
    , mLowerLimit(lowerLimit)
    , mUpperLimit(upperLimit)
    , mOffBelowLimit(offBelowLimit)
{
    // Ticks only while ramping.
    SetTicksOnRequest();
    CreateAssignments(stereoZone);
}

cFrontPanelSourceSelectSoftControl::~cFrontPanelSourceSelectSoftControl()
{
    Unregister();
}

// Links only the source count, the meters and the level. The names and colours wait for the count,
// because their number depends on it; LinkSourceSelectorSourceNamesAndColours queues them when it
// arrives.
void cFrontPanelSourceSelectSoftControl::CreateAssignments(bool stereoZone)
{
    if (IsRoom()) {
        QueueSoftControlLink(kRoomCombiner, UWORD(cRC::kSourceCount + mIndex), mName, kCount, true, false);
        QueueSoftControlLink(kRoomCombiner, UWORD(cRC::kMeter + mIndex), mName, kLeftMeter, false, false);
        QueueSoftControlLink(kRoomCombiner, UWORD(cRC::kRightMeter + mIndex), mName, kRightMeter, false, false);
        // The last argument is true for exactly those links whose own method this control also
        // sends on, here kLevel through StepLevel and later kCurrent through the select key.
        QueueSoftControlLink(kRoomCombiner, UWORD(cRC::kRoomGain + mIndex), mName, kLevel, true, true);
        return;
    }
    char selector[48];
    // Selectors are numbered from 1 in their names and zones from 0 here, so mIndex 0 addresses
    // selector 1.
    std::snprintf(selector, sizeof selector, kFPSelectorFormat, mIndex + 1);
    QueueSoftControlLink(selector, cSSC::kNumberOfSources, mName, kCount, true, false);
    const UWORD meter = UWORD(cMeteringRepeaterBase::M_MIX_POST_LIMITER + mIndex);
    QueueSoftControlLink(kFPMeteringRepeater, meter, mName, kLeftMeter, false, false);
    if (stereoZone)
        QueueSoftControlLink(kFPMeteringRepeater, UWORD(meter + 1), mName, kRightMeter, false, false);
    QueueSoftControlLink(kMixer, UWORD(cMixer::kOutputGain + mIndex), mName, kLevel, true, true);
}

// Called for each count message, with mCount already limited to kMaxSources, so the own method
// numbers stay within the name and colour ranges. With a count of zero the loop queues nothing,
// but the current source and the zone's name and colour are still linked.
void cFrontPanelSourceSelectSoftControl::LinkSourceSelectorSourceNamesAndColours()
{
    char selector[48];
    std::snprintf(selector, sizeof selector, kFPSelectorFormat, mIndex + 1);
    for (int i = 0; i < mCount; ++i) {
        if (IsRoom()) {
            // The room combiner keeps the sources of all rooms in one run, kSources to a room, so
            // room 2's first source is at 2 * kSources. A selector holds just its own and is
            // indexed by i alone.
            const int source = cRC::kSources * mIndex + i;
            QueueSoftControlLink(kRoomCombiner, UWORD(cRC::kSourceName + source), mName, UWORD(kFirstSourceName + i),
                                 true, false);
            QueueSoftControlLink(kRoomCombiner, UWORD(cRC::kSourceColour + source), mName,
                                 UWORD(kFirstSourceColour + i), true, false);
        } else {
            QueueSoftControlLink(selector, UWORD(cSSC::kName + i), mName, UWORD(kFirstSourceName + i), true, false);
            QueueSoftControlLink(selector, UWORD(cSSC::kColour + i), mName, UWORD(kFirstSourceColour + i), true, false);
        }
    }
    if (IsRoom()) {
        QueueSoftControlLink(kRoomCombiner, UWORD(cRC::kRoomSource + mIndex), mName, kCurrent, true, true);
        QueueSoftControlLink(kRoomCombiner, UWORD(cRC::kZoneName + mIndex), mName, kZoneName, true, false);
        QueueSoftControlLink(kRoomCombiner, UWORD(cRC::kZoneColour + mIndex), mName, kZoneColour, true, false);
    } else {
        QueueSoftControlLink(selector, cSSC::kCurrentSource, mName, kCurrent, true, true);
        QueueSoftControlLink(kFPZoneNames, nNameColourParameters::Name(mIndex), mName, kZoneName, true, false);
        QueueSoftControlLink(kFPZoneNames, nNameColourParameters::ZoneColour(mIndex), mName, kZoneColour, true, false);
    }
}

// Sorts methods by range: each source has its own name and colour method, and the distance from
// the first one is the index into mNames or mColours. Messages too short for their value are
// ignored and leave the state unchanged.
void cFrontPanelSourceSelectSoftControl::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    const bool hasByte = message.GetLength() >= 1;
    if (method == kCount) {
        if (!hasByte)
            return;
        int count = message.GetDataBufferUBYTE(0);
        if (count > kMaxSources) {
            // Only 20 names and colours are kept: links and indexes past them would address
            // other parameters of the selector and past the control's own names.
            DEBUG_ERR_TRACE("%s: %d sources, only %d are shown", mName, count, kMaxSources);
            count = kMaxSources;
        }
        mCount = UBYTE(count);
        LinkSourceSelectorSourceNamesAndColours();
    } else if (method == kCurrent) {
        if (!hasByte)
            return;
        const UBYTE current = message.GetDataBufferUBYTE(0);
        // The limit is the size of the arrays and not mCount, so a current source is accepted even
        // before the count is known, and mCurrent stays a valid index.
        if (current >= kMaxSources) {
            DEBUG_ERR_TRACE("%s: no source %d", mName, int(current));
            return;
        }
        // The highlight follows too, so a change made elsewhere also moves the highlight of a
        // selection in progress.
        mCurrent = mHighlighted = current;
        Show();
    } else if (method >= kFirstSourceName && method < kFirstSourceName + kMaxSources) {
        CopyPanelName(mNames[size_t(method - kFirstSourceName)], message);
        Show();
    } else if (method >= kFirstSourceColour && method < kFirstSourceColour + kMaxSources) {
        if (!hasByte)
            return;
        mColours[size_t(method - kFirstSourceColour)] = message.GetDataBufferUBYTE(0);
        Show();
    } else if (method == kLeftMeter || method == kRightMeter) {
        // The meters are left out during a selection because the list of names runs across their
        // columns.
        if (mHasScreen && !mSelecting && mPanel && message.GetLength() >= 2)
            nFrontPanelBars::DrawMeter(*mPanel, method == kRightMeter,
                                       nFrontPanelBars::MeterPixels(message.GetDataBufferSWORD(0)));
    } else if (method == kLevel) {
        if (message.GetLength() < 2)
            return;
        mLevel = message.GetDataBufferUWORD(0);
        DrawLevelBar();
    } else if (method == kZoneName) {
        CopyPanelName(mZoneName, message);
        Show();
    } else if (method == kZoneColour) {
        if (!hasByte)
            return;
        mZoneColour = message.GetDataBufferUBYTE(0);
        Show();
    } else {
        cSoftSwitchControl::EntrypointMessage(message);
    }
}

// Only records the state. Drawing starts with the next key press or message that redraws, so the
// screen must be given before the press that is to show something.
bool cFrontPanelSourceSelectSoftControl::ScreenControl(bool take)
{
    mHasScreen = take;
    return take;
}

void cFrontPanelSourceSelectSoftControl::SwitchStateChanged(bool state)
{
    if (!state)
        return;
    // The key's press ends a selection without choosing.
    mSelecting = false;
    // Drops a highlight that was moved but not confirmed: with source 2 current and 5 highlighted,
    // both are 2 again and nothing is sent.
    mHighlighted = mCurrent;
    if (mHasScreen)
        DrawSelectedScreen(mCurrent);
}

// The key has two uses. Outside a selection it raises the level, one kKeyStep at the press and
// kRampStep on each tick until release; during a selection it moves the highlight towards the
// first source.
void cFrontPanelSourceSelectSoftControl::UpSwitchStateChanged(bool state)
{
    // Release ends the ramp in either mode, so a selection opened while the key is held does not
    // leave the level running.
    if (!state) {
        mRamping = false;
        return;
    }
    if (!mSelecting) {
        mRampUp = true;
        mRamping = true;
        RequestOwnTick();
        // Stepping at the press itself lets a short tap take effect even if it ends before a tick.
        StepLevel(kKeyStep);
        return;
    }
    if (mHighlighted > 0) {
        --mHighlighted;
        Show();
    }
}

void cFrontPanelSourceSelectSoftControl::DownSwitchStateChanged(bool state)
{
    if (!state) {
        mRamping = false;
        return;
    }
    if (!mSelecting) {
        mRampUp = false;
        mRamping = true;
        RequestOwnTick();
        StepLevel(kKeyStep);
        return;
    }
    // Compared as int so that a count of zero gives -1 and the highlight does not move. With three
    // sources it stops at index 2.
    if (int(mHighlighted) < int(mCount) - 1) {
        ++mHighlighted;
        Show();
    }
}

// The first press opens the list and the second confirms it. Only confirming sends the source;
// mCurrent is set here too, so the screen does not wait for the linked parameter to report back.
// Returns true for a release and false for a press.
bool cFrontPanelSourceSelectSoftControl::SelSwitchStateChanged(bool state)
{
    if (!state)
        return true;
    if (!mSelecting) {
        mSelecting = true;
    } else {
        mSelecting = false;
        mCurrent = mHighlighted;
        SendSwitchValue(mCurrent, kCurrent);
    }
    Show();
    return false;
}

void cFrontPanelSourceSelectSoftControl::ActionTick()
{
    if (!mRamping)
        return;
    StepLevel(kRampStep);
    // A request is good for a single tick, so it is renewed for as long as the key is held. When
    // the release clears mRamping, the early return above lets the ticking end.
    RequestOwnTick();
}

// Moves the level one step in the direction of mRampUp within the limits, with 0 standing for off.
// The new level is stored, sent and drawn, except when going up from the upper limit or down from
// 0, where nothing happens.
void cFrontPanelSourceSelectSoftControl::StepLevel(SWORD step)
{
    // At full width, so that no step wraps around the level word.
    const int current = mLevel;
    int next = current;
    if (mRampUp) {
        if (current == mUpperLimit)
            return;
        // From off the level goes straight to the lower limit, skipping the range between.
        // Otherwise the step is cut at the upper limit: with a limit of 32768, 32700 + 100 becomes
        // 32768.
        next = current == 0 ? mLowerLimit : std::min(current + step, int(mUpperLimit));
    } else {
        if (current == 0)
            return;
        next = current - step;
        // With a lower limit of 1000 and a step of 300, 1200 would go to 900, which becomes 0 if
        // mOffBelowLimit is set and 1000 if not. A result below zero is caught here as well,
        // before the conversion to UWORD.
        if (next < mLowerLimit)
            next = mOffBelowLimit ? 0 : mLowerLimit;
    }
    mLevel = UWORD(next);
    SendSwitchWord(mLevel, kLevel);
    DrawLevelBar();
}

void cFrontPanelSourceSelectSoftControl::DrawLevelBar()
{
    if (mHasScreen && mPanel)
        nFrontPanelBars::DrawLevelBar(*mPanel, nFrontPanelBars::LevelPixels(mLevel));
}

// Picks the screen from the state. Leaving a selection makes mHighlighted and mCurrent equal,
// whether it was confirmed or dropped, so the highlight can stand for the current source outside
// one.
void cFrontPanelSourceSelectSoftControl::Show()
{
    if (!mHasScreen)
        return;
    if (!mSelecting)
        DrawSelectedScreen(mHighlighted);
    else if (mCount > 0)
        DrawSelectingScreen(mHighlighted);
    else
        DrawNoSourcesScreen();
}

void cFrontPanelSourceSelectSoftControl::DrawSelectedScreen(int source)
{
    // The source indexes mNames and mColours below, so one past the arrays draws nothing.
    if (!mPanel || source >= kMaxSources)
        return;
    cScreenDrawing& drawing = cScreenDrawing::Get();
    cScreenImage image;
    drawing.DrawRect(image, kPanelScreen, cFrontPanel::GetColourFromCode(mZoneColour), 4);
    drawing.DrawText(image, QRect(4, 60, 152, 25), PanelText(mZoneName.data()),
                     PanelFont(20, true, cScreenDrawing::ALIGN_LEFT_TOP), kPanelWhite);
    const cScreenDrawing::sFont font = PanelFont(15, false, cScreenDrawing::ALIGN_LEFT_TOP);
    drawing.DrawText(image, QRect(8, 20, 152, 25), QStringLiteral("Source:"), font, kPanelWhite);
    drawing.DrawText(image, QRect(8, 40, 152, 25), PanelText(mNames[size_t(source)].data()), font, kPanelWhite);
    // Frames the two source lines (rows 20 and 40) in the source's own colour, inside the screen's
    // frame in the zone's colour.
    drawing.DrawRect(image, QRect(4, 18, 100, 40), cFrontPanel::GetColourFromCode(mColours[size_t(source)]), 2);
    mPanel->UpdateScreen(image, kPanelScreen);
    DrawLevelBar();
}

// Shows three lines of the list: the highlighted source large in the middle, its neighbours
// smaller above and below. The frame takes the highlighted source's colour and so changes as the
// list moves.
void cFrontPanelSourceSelectSoftControl::DrawSelectingScreen(int source)
{
    if (!mPanel || source >= kMaxSources)
        return;
    cScreenDrawing& drawing = cScreenDrawing::Get();
    cScreenImage image;
    drawing.DrawRect(image, kPanelScreen, cFrontPanel::GetColourFromCode(mColours[size_t(source)]), 4);
    drawing.DrawText(image, QRect(0, 4, 160, 15), QStringLiteral("Source Sel"),
                     PanelFont(15, false, cScreenDrawing::ALIGN_CENTRE), kPanelWhite);
    const cScreenDrawing::sFont font = PanelFont(15, false, cScreenDrawing::ALIGN_LEFT_TOP);
    if (source > 0)
        drawing.DrawText(image, QRect(4, 33, 160, 18), PanelText(mNames[size_t(source - 1)].data()), font, kPanelWhite);
    // Checked against mCount because names past it may be left from an earlier, larger count. It
    // also keeps the index within mNames, as mCount is at most kMaxSources.
    if (source + 1 < mCount)
        drawing.DrawText(image, QRect(4, 90, 160, 18), PanelText(mNames[size_t(source + 1)].data()), font, kPanelWhite);
    drawing.DrawText(image, QRect(4, 60, 152, 25), PanelText(mNames[size_t(source)].data()),
                     PanelFont(20, true, cScreenDrawing::ALIGN_LEFT_TOP), kPanelWhite);
    mPanel->UpdateScreen(image, kPanelScreen);
}

void cFrontPanelSourceSelectSoftControl::DrawNoSourcesScreen()
{
    if (!mPanel)
        return;
    cScreenImage image;
    cScreenDrawing::Get().DrawText(image, QRect(0, 40, 160, 15), QStringLiteral("No Sources"),
                                   PanelFont(15, false, cScreenDrawing::ALIGN_CENTRE), kPanelWhite);
    mPanel->UpdateScreen(image, kPanelScreen);
}

// ---- Preset selection ----

cFrontPanelSceneSelectSwitch::cFrontPanelSceneSelectSwitch(const char* name, bool actingState, UWORD first, UWORD last,
                                                           cFrontPanel* panel, cMainframeSceneHeaderGetter* headers)
    : cSoftSwitchControl(name, 1, actingState, false)
    , mFirst(first)
    , mLast(last)
    , mPanel(panel)
    , mHeaders(headers)
    , mCurrent(first)
    , mHighlighted(first)
{
    // The preset is both received and sent on this link, hence the last argument. Until the first
    // message arrives, mFirst counts as the current preset.
    QueueSoftControlLink(kSceneManager, kSceneRecall, mName, kPreset, true, true);
}

cFrontPanelSceneSelectSwitch::~cFrontPanelSceneSelectSwitch()
{
    Unregister();
}

void cFrontPanelSceneSelectSwitch::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() != kPreset) {
        cSoftSwitchControl::EntrypointMessage(message);
        return;
    }
    if (message.GetLength() < 2)
        return;
    const UWORD scene = message.GetDataBufferUWORD(0);
    // Recalls outside this control's range are ignored, so the screen keeps showing the last
    // preset that lay within it.
    if (scene < mFirst || scene > mLast)
        return;
    // Only mCurrent changes: a selection in progress keeps its highlight, unlike in the source
    // control.
    mCurrent = scene;
    DisplaySceneSelection();
}

bool cFrontPanelSceneSelectSwitch::ScreenControl(bool take)
{
    mHasScreen = take;
    return take;
}

// Here the key's press opens a selection at the current preset, where in the source control it
// ends one. Pressed during a selection, it puts the highlight back to the current preset.
void cFrontPanelSceneSelectSwitch::SwitchStateChanged(bool state)
{
    if (!state)
        return;
    mSelecting = true;
    mHighlighted = mCurrent;
    DisplaySceneSelection();
}

void cFrontPanelSceneSelectSwitch::UpSwitchStateChanged(bool state)
{
    // Outside a selection the up and down keys do nothing, as there is no level to ramp. The
    // highlight stops at mFirst and mLast and does not wrap.
    if (state && mSelecting && mHighlighted > mFirst) {
        --mHighlighted;
        DisplaySceneSelection();
    }
}

void cFrontPanelSceneSelectSwitch::DownSwitchStateChanged(bool state)
{
    if (state && mSelecting && mHighlighted < mLast) {
        ++mHighlighted;
        DisplaySceneSelection();
    }
}

bool cFrontPanelSceneSelectSwitch::SelSwitchStateChanged(bool state)
{
    if (!state)
        return true;
    if (mSelecting) {
        // Confirming sends the highlighted preset to the scene manager and takes it as current at
        // once, without waiting for the recall to be reported back.
        mSelecting = false;
        SendSwitchWord(mHighlighted, kPreset);
        mCurrent = mHighlighted;
    } else {
        mSelecting = true;
    }
    DisplaySceneSelection();
    return false;
}

// Names are not kept here but looked up at each drawing, so a redraw is enough to bring in a new
// header. Scenes outside the range cannot be on the screen and are skipped.
void cFrontPanelSceneSelectSwitch::NewSceneHeader(UWORD scene)
{
    if (mHasScreen && scene >= mFirst && scene <= mLast)
        DisplaySceneSelection();
}

// Takes an int so that a neighbour past either end, -1 or 65536, is refused instead of wrapping
// round to another scene. Without a getter or a header the name is empty, and that line of the
// list stays blank.
QString cFrontPanelSceneSelectSwitch::SceneName(int scene) const
{
    const cSceneHeader* header =
        mHeaders && scene >= 0 && scene <= 0xFFFF ? mHeaders->GetSceneHeader(UWORD(scene)) : nullptr;
    return header ? QString::fromUtf8(header->mName.c_str()) : QString();
}

// Uses the same three-line layout as the source list during a selection and the current preset's
// name alone otherwise. At either end of the range the missing neighbour's line is left out.
void cFrontPanelSceneSelectSwitch::DisplaySceneSelection()
{
    if (!mHasScreen || !mPanel)
        return;
    cScreenDrawing& drawing = cScreenDrawing::Get();
    cScreenImage image;
    const cScreenDrawing::sFont bold = PanelFont(20, true, cScreenDrawing::ALIGN_LEFT_TOP);
    if (mSelecting) {
        drawing.DrawText(image, QRect(0, 4, 160, 15), QStringLiteral("Preset Sel"),
                         PanelFont(15, false, cScreenDrawing::ALIGN_CENTRE), kPanelWhite);
        const cScreenDrawing::sFont font = PanelFont(15, false, cScreenDrawing::ALIGN_LEFT_TOP);
        if (mHighlighted > mFirst)
            drawing.DrawText(image, QRect(4, 33, 160, 18), SceneName(mHighlighted - 1), font, kPanelWhite);
        if (mHighlighted < mLast)
            drawing.DrawText(image, QRect(4, 90, 160, 18), SceneName(mHighlighted + 1), font, kPanelWhite);
        drawing.DrawText(image, QRect(4, 60, 152, 25), SceneName(mHighlighted), bold, kPanelWhite);
    } else {
        drawing.DrawText(image, QRect(4, 60, 152, 25), SceneName(mCurrent), bold, kPanelWhite);
    }
    mPanel->UpdateScreen(image, kPanelScreen);
}
