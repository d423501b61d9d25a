// The unit manager's control being configured: the setting backends of the selected key or rotary,
// loaded from the tables, and the settings they hand back, stored and sent to the unit.
#include "SystemManager/IPController/IPCContinuousControlSettingBackend.h"
#include "SystemManager/IPController/IPCSoftControlSettingBackend.h"
#include "SystemManager/IPController/IPCUnitManager.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QByteArray>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace {

namespace N = nSystemManagerControllers;

} // namespace

// Stores the edited rotary setting in the layer being configured. The backend's index is already
// the flat rotary number, because setContinuousControlBeingConfigured hands it the result of
// TrueCCIndex, so no strip and position mapping is done here as it is for keys.
void cIPCUnitManager::ApplyContinuousControlSettingBeingConfigured()
{
    // A negative index or location means no rotary is selected. Without this test the cast to
    // UWORD would turn -1 into rotary 65535.
    if (!mCCBackend || mCCBackend->ccIndex() < 0 || mCCBackend->ccLocation() < 0)
        return;
    // The layer is narrowed to 16 bits below, so it is checked first: 65536 would otherwise wrap
    // to layer 0 and overwrite that layer's setting.
    if (mLayerBeingConfigured < 0 || mLayerBeingConfigured > 0xFFFF) {
        DEBUG_ERR_TRACE("LayerIndex %d out of bounds", mLayerBeingConfigured);
        return;
    }
    SetContinuousControllerSetting(UWORD(mLayerBeingConfigured), UWORD(mCCBackend->ccIndex()), mCCBackend->Setting());
}

// Flattens a strip and a position into the key number that the setting tables and the item
// displays share. A different numbering here would make the two disagree about which key is meant.
int cIPCUnitManager::SoftControlKeyFor(int type, int strip, int position)
{
    switch (type) {
    // Positions 0 to 2 are rows of six: strip 2 at position 1 gives 2 + 6 = 8. Another position
    // gives 18, the number after the three rows, whatever the strip is.
    case N::RQ_C_TYPE: return position >= 0 && position <= 2 ? strip + 6 * position : 18;
    // The same scheme with a row step of eight: strip 3 at position 1 gives 11. Positions outside
    // 0 to 2 give the fixed key 22.
    case N::RQ_D_TYPE: return position >= 0 && position <= 2 ? strip + 8 * position : 22;
    case N::RQ_A_TYPE: return strip + position;
    default: return strip; // the GPIO models: position 0 the input, 1 the output of one number
    }
}

// Builds the stored record from the backend's editable fields. The function code decides which
// part of mData is filled and which backend fields are read; fields belonging to other functions
// are ignored.
cSoftControlSetting cIPCUnitManager::SoftControlSettingFromBackend(const cIPCSoftControlSettingBackend& b)
{
    using S = cSoftControlSetting;
    S setting;
    const int code = b.functionIndex();
    // Checked before the cast to the enum. A code outside the known range yields the default
    // setting, so storing it clears the key.
    if (code < 1 || code >= S::kNumberOfFunctions)
        return setting;
    setting.mFunction = S::eSoftControlFunction(code);
    S::sData& d = setting.mData;
    const auto in = [code](std::initializer_list<int> codes) {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    };
    // Mutes share one record with two channels. The input channel is the starting choice for the
    // first and 0 for the second, and the branches replace what differs. An input crosspoint with
    // input 4 and zone 2 stores 4 and 2, which SettingDisplayText shows as "5/3".
    if (S::IsMuteFunction(code)) {
        int first = b.inputChannel();
        int second = 0;
        if (code == S::ZONE_MUTE)
            first = b.zoneChannel();
        else if (code == S::CONTROL_GROUP_MUTE)
            first = b.groupChannel();
        else if (code == S::IP_XPOINT_MUTE)
            second = b.zoneChannel();
        else if (code == S::ZONE_XPOINT_MUTE) {
            first = b.zoneFromChannel();
            second = b.zoneToChannel();
        }
        d.mMute = {UBYTE(first), UBYTE(second), S::eMuteType(b.muteType()), b.invertMute()};
        return setting;
    }
    // Level functions pick their channels the way mutes do, but the function is matched by its
    // number. A code in none of the lists keeps the input channel and a second channel of 0.
    if (S::IsLevelFunction(code)) {
        int first = b.inputChannel();
        int second = 0;
        if (in({13, 14, 25}))
            first = b.zoneChannel();
        else if (in({15, 16, 26}))
            first = b.groupChannel();
        else if (in({17, 18, 27}))
            second = b.zoneChannel();
        else if (in({19, 20, 28})) {
            first = b.zoneFromChannel();
            second = b.zoneToChannel();
        } else if (in({33, 34, 35}))
            first = b.roomIndex();
        // The initialiser follows the record's field order, which has the top of the range before
        // the bottom. Swapping the two would compile and store a reversed range.
        d.mLevel = {UBYTE(first), UBYTE(second), UWORD(b.levelRangeMax()), UWORD(b.levelRangeMin()), b.minusInfMin()};
        return setting;
    }
    // What remains are functions with a record of their own. A code without a case keeps the
    // default data and still returns with its function set.
    switch (code) {
    case S::PRESET_RECALL: d.mSceneRecall = UWORD(b.sceneIndex()); break;
    case S::EXTERNAL_CONTROL:
        // ExtractMIDI fills the record's own buffer, and its return value is kept as the length.
        d.mMIDIString.mLength = cIPCSoftControlSettingBackend::ExtractMIDI(b.midi(), d.mMIDIString.mData);
        break;
    case S::LAYER_CHANGE: d.mLayer = UBYTE(b.layerIndex()); break;
    case S::AUDIO_PLAYBACK: d.mAudioPlayback = {UWORD(b.audioTrackIndex()), UBYTE(b.audioTrackMode())}; break;
    case S::LEVEL_SENSING: {
        // Meters up to kLastInputMeter belong to an input and later ones to a zone, so the meter
        // number decides which channel field is stored. For the thresholds, 0x9200 plus 0x6E00
        // wraps to 0, and 0x9100 becomes 0xFF00, which is -256 once signed.
        const bool zoneMeter = b.levelSensingMeter() > cIPCSoftControlSettingBackend::kLastInputMeter;
        // The record keeps the thresholds relative to +18 dB: 0x6E00 is -0x9200 in 16 bits.
        d.mLevelSensing = {UBYTE(b.levelSensingMeter()), UBYTE(zoneMeter ? b.zoneChannel() : b.inputChannel()),
                           SWORD(UWORD(b.levelSensingOn() + 0x6E00)), SWORD(UWORD(b.levelSensingOff() + 0x6E00)),
                           UWORD(b.levelSensingHold())};
        break;
    }
    case S::PAGING:
        d.mPaging.mInputChannel = UBYTE(b.inputChannel());
        b.ApplyPagingZonesToSimpleArray(d.mPaging.mZones);
        break;
    case S::STATIC_LED: d.mStaticLED = eRGBLEDColours(b.rgbColour()); break;
    case S::IP_CONTROL: {
        S::sCustomIPMessage& ip = d.mCustomIP;
        ip.mSendType = S::eSendType(b.customIPSendType());
        const QByteArray address = b.customIPAddress().toLocal8Bit();
        // The field holds 15 characters and the NUL: a longer text is cut, never written past it.
        const int length = std::min<int>(address.size(), S::kAddressSize - 1);
        if (address.size() > length)
            DEBUG_ERR_TRACE("IP address of %d characters cut to %d", int(address.size()), length);
        // The whole field is zeroed before the copy, which ends the text with a NUL even when it
        // was cut. A nine-character address in the 16-byte field leaves seven zero bytes behind
        // it.
        std::fill(ip.mAddress, ip.mAddress + S::kAddressSize, '\0');
        std::copy(address.constData(), address.constData() + length, ip.mAddress);
        ip.mPort = UWORD(b.customIPPortNumber());
        // The message body comes from the same midi() field that EXTERNAL_CONTROL uses, and goes
        // through the same conversion.
        ip.mLength = cIPCSoftControlSettingBackend::ExtractMIDI(b.midi(), ip.mData);
        break;
    }
    case S::ZONE_SOURCE_SELECTOR:
    case S::ROOM_SOURCE_SELECTOR:
        // Zone and room selectors share this record; the function code alone tells whether the
        // channel is a zone or a room. The same holds for ZONE_SOURCE and ROOM_SOURCE below.
        d.mZoneControlSource = {UBYTE(code == S::ZONE_SOURCE_SELECTOR ? b.zoneChannel() : b.roomIndex()), 0,
                                UWORD(b.levelRangeMax()), UWORD(b.levelRangeMin()), b.minusInfMin()};
        break;
    case S::PRESET_SELECT: d.mSceneSelect = {UWORD(b.sceneIndexLow()), UWORD(b.sceneIndexHigh())}; break;
    case S::ROOM_COMBINE:
        d.mRoomDivider = {UBYTE(b.roomIndexLow()),      UBYTE(b.roomIndexHigh()),      b.latching(),
                          UWORD(b.dividedSceneIndex()), UWORD(b.combinedSceneIndex()), b.invertDivider()};
        break;
    case S::ZONE_SOURCE:
    case S::ROOM_SOURCE:
        d.mZoneControlSourceSelection = {UBYTE(code == S::ZONE_SOURCE ? b.zoneChannel() : b.roomIndex()),
                                         UBYTE(b.sourceNumber())};
        break;
    default: break;
    }
    return setting;
}

// Converts the backend's fields and stores them as the key's press, release or LED setting,
// depending on the backend's kind. The key is worked out from the backend's own strip and
// position, not from mKeyBeingConfigured.
void cIPCUnitManager::ApplySoftControlSettingBeingConfigured(cIPCSoftControlSettingBackend* backend)
{
    // A negative strip or position names no key, so there is nothing to store.
    if (!backend || backend->switchIndex() < 0 || backend->switchLocation() < 0)
        return;
    const cSoftControlSetting setting = SoftControlSettingFromBackend(*backend);
    const int key = SoftControlKeyFor(mType, backend->switchIndex(), backend->switchLocation());
    const UWORD layer = UWORD(mLayerBeingConfigured);
    switch (backend->Kind()) {
    case cIPCSoftControlSettingBackend::kPress:
        SetSoftSwitchSetting(layer, UWORD(key), true, setting);
        // When the press also drives the LED, the LED setting is written along with it. A function
        // that an LED cannot show stores the default setting instead, so that the LED does not
        // keep an earlier, unrelated function.
        if (backend->pressSetsLED())
            SetSoftLEDSetting(layer, UWORD(key), setting.ValidForLED() ? setting : cSoftControlSetting());
        break;
    case cIPCSoftControlSettingBackend::kRelease: SetSoftSwitchSetting(layer, UWORD(key), false, setting); break;
    default: SetSoftLEDSetting(layer, UWORD(key), setting); break;
    }
}

// ---- The control being configured ----

cIPCContinuousControlSettingBackend* cIPCUnitManager::continuousControlSettingBeingConfigured() const
{
    // The rotary backend outlives a selection and is switched off instead of deleted, so callers
    // get null while it is inactive.
    return mCCBackend && mCCBackend->active() ? mCCBackend : nullptr;
}

void cIPCUnitManager::DeleteSoftControlBackends()
{
    // The member is cleared before the object is scheduled for deletion, so later code finds null
    // and not a dying backend. deleteLater leaves the deletion to the event loop, which lets a
    // call still running inside the backend finish first.
    for (cIPCSoftControlSettingBackend** backend : {&mPressBackend, &mReleaseBackend, &mLEDBackend}) {
        if (*backend)
            std::exchange(*backend, nullptr)->deleteLater();
    }
}

// With no valid key or layer the three arguments stay untouched. Callers therefore pass freshly
// constructed settings, which then read as Unused.
void cIPCUnitManager::CopyKeySettings(int key, cSoftControlSetting& led, cSoftControlSetting& press,
                                      cSoftControlSetting& release) const
{
    // Copied under the tables' mutex; a layer past the tables leaves them Unused.
    if (key < 0 || mLayerBeingConfigured < 0 || mLayerBeingConfigured > 0xFFFF)
        return;
    const UWORD layer = UWORD(mLayerBeingConfigured);
    CopySoftLEDSetting(layer, UWORD(key), led);
    CopySoftSwitchSetting(layer, UWORD(key), true, press);
    CopySoftSwitchSetting(layer, UWORD(key), false, release);
}

cIPCSoftControlSettingBackend* cIPCUnitManager::NewSoftControlBackend()
{
    // A Qt child: it goes with this object unless a later selection lets it go first.
    return new cIPCSoftControlSettingBackend(mUnit, *this, this);
}

// Refills the existing backends from the tables after a stored setting changed. The objects and
// their strip and position are kept, so pointers to them stay valid, unlike after
// setSoftControlBeingConfigured, which replaces them.
void cIPCUnitManager::ReloadSoftControlBackends()
{
    cSoftControlSetting led;
    cSoftControlSetting press;
    cSoftControlSetting release;
    CopyKeySettings(mKeyBeingConfigured, led, press, release);
    using B = cIPCSoftControlSettingBackend;
    if (mLEDBackend)
        mLEDBackend->setFromSoftControlSetting(mType, mLEDBackend->switchIndex(), mLEDBackend->switchLocation(),
                                               B::kLED, led, true);
    // Press and LED are compared only where an LED backend exists; a GPIO input has none and
    // passes false.
    if (mPressBackend)
        mPressBackend->setFromSoftControlSetting(mType, mPressBackend->switchIndex(), mPressBackend->switchLocation(),
                                                 B::kPress, press, mLEDBackend ? press.MatchesLED(led) : false);
    if (mReleaseBackend)
        mReleaseBackend->setFromSoftControlSetting(mType, mReleaseBackend->switchIndex(),
                                                   mReleaseBackend->switchLocation(), B::kRelease, release, true);
}

// Selects a key for editing and gives it fresh backends filled from the tables. A strip and
// position of -1 together clear the selection.
void cIPCUnitManager::setSoftControlBeingConfigured(int SwitchIndex, int Position)
{
    const bool none = SwitchIndex == -1 && Position == -1;
    // The flat number is remembered so that SwitchSettingChangedInternalSlot can tell whether a
    // change concerns the selected key.
    mKeyBeingConfigured = none ? -1 : TrueSwitchIndex(SwitchIndex, Position);
    mRotaryBeingConfigured = -1;
    if (mCCBackend)
        mCCBackend->disable();
    // Besides dropping the old selection, this nulls the three pointers. The code below relies on
    // that: a null mLEDBackend means the new key has no LED to edit.
    DeleteSoftControlBackends();
    if (none)
        return;

    cSoftControlSetting led;
    cSoftControlSetting press;
    cSoftControlSetting release;
    CopyKeySettings(mKeyBeingConfigured, led, press, release);
    using B = cIPCSoftControlSettingBackend;
    bool makePressAndRelease = true;
    if (mType == N::IP_GPIO_TYPE || mType == N::INTERNAL_GPIO_TYPE) {
        // Position 0 is the input, 1 the output of the same number. An output whose input pages
        // carries the input's Paging setting and has nothing of its own to configure.
        if (Position != 0) {
            makePressAndRelease = false;
            if (press.mFunction != cSoftControlSetting::PAGING) {
                mLEDBackend = NewSoftControlBackend();
                mLEDBackend->setFromSoftControlSetting(mType, SwitchIndex, Position, B::kLED, led, true);
            }
        }
    } else {
        // The LED backend has to be created before the press backend, whose match flag depends on
        // whether mLEDBackend is set.
        mLEDBackend = NewSoftControlBackend();
        mLEDBackend->setFromSoftControlSetting(mType, SwitchIndex, Position, B::kLED, led, true);
    }
    if (makePressAndRelease) {
        mPressBackend = NewSoftControlBackend();
        mPressBackend->setFromSoftControlSetting(mType, SwitchIndex, Position, B::kPress, press,
                                                 mLEDBackend ? press.MatchesLED(led) : false);
        mReleaseBackend = NewSoftControlBackend();
        mReleaseBackend->setFromSoftControlSetting(mType, SwitchIndex, Position, B::kRelease, release, true);
    }
    // Emitted once the whole set is in place, so a reader reacting to the first signal already
    // finds the other backends up to date.
    emit softControlSettingBeingConfiguredPressChanged();
    emit softControlSettingBeingConfiguredReleaseChanged();
    emit softControlSettingBeingConfiguredLEDChanged();
}

// Selects a rotary for editing. The single rotary backend is refilled, while the key backends are
// disabled but kept until the next key selection deletes them.
void cIPCUnitManager::setContinuousControlBeingConfigured(int StripIndex, int Position)
{
    const bool none = StripIndex == -1 && Position == -1;
    const int rotary = none ? -1 : TrueCCIndex(StripIndex, Position);
    mRotaryBeingConfigured = rotary;
    mKeyBeingConfigured = -1;
    for (cIPCSoftControlSettingBackend* backend : {mPressBackend, mReleaseBackend, mLEDBackend}) {
        if (backend)
            backend->disable();
    }
    if (none || !mCCBackend)
        return;
    // The default (function 0, range 0 to 0xFFFF) for a rotary or layer the surface lacks.
    cIPCtlrContinuousControllerSetting setting;
    if (rotary >= 0 && mLayerBeingConfigured >= 0 && mLayerBeingConfigured <= 0xFFFF)
        CopySoftContinuousControllerSetting(UWORD(mLayerBeingConfigured), UWORD(rotary), setting);
    mCCBackend->setFromContinuousControlSetting(rotary, Position, setting);
    emit continuousControlSettingBeingConfiguredChanged();
}

// Ends editing of keys and rotaries alike. Both numbers are reset before the signals go out, so
// handlers see no selection. Since -1 equals no unsigned index, later change notices cannot match
// a selected key.
void cIPCUnitManager::disableControlBeingConfigured()
{
    for (cIPCSoftControlSettingBackend* backend : {mPressBackend, mReleaseBackend, mLEDBackend}) {
        if (backend)
            backend->disable();
    }
    if (mCCBackend)
        mCCBackend->disable();
    mKeyBeingConfigured = -1;
    mRotaryBeingConfigured = -1;
    emit softControlSettingBeingConfiguredPressChanged();
    emit softControlSettingBeingConfiguredReleaseChanged();
    emit softControlSettingBeingConfiguredLEDChanged();
    emit continuousControlSettingBeingConfiguredChanged();
}
