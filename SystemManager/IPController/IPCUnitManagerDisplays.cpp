// The unit manager's item displays: the text of every key and rotary of the surface for the layer
// being configured, kept up to date as settings change on either side.
#include "SystemManager/IPController/IPCItemDisplay.h"
#include "SystemManager/IPController/IPCUnitManager.h"

#include <algorithm>

namespace {

namespace N = nSystemManagerControllers;

} // namespace

// Uses the mapping that also addresses the stored settings, so a display and its setting carry the
// same number.
int cIPCUnitManager::TrueSwitchIndex(int strip, int position) const
{
    return SoftControlKeyFor(mType, strip, position);
}

// Flattens a rotary's strip and position. On RQ_C_TYPE position 0 comes after the other one: strip
// 2 gives 8 at position 0 and 2 elsewhere. On RQ_A_TYPE position 0 adds one, and the remaining
// types ignore the position.
int cIPCUnitManager::TrueCCIndex(int strip, int position) const
{
    switch (mType) {
    case N::RQ_C_TYPE: return position == 0 ? strip + 6 : strip;
    case N::RQ_A_TYPE: return position == 0 ? strip + 1 : strip;
    default: return strip;
    }
}

// Returns null for a number without a display, and callers have to test for it. The sign is
// checked before the cast, because -1 as size_t would be a huge index.
cIPCItemDisplay* cIPCUnitManager::SwitchDisplay(int key) const
{
    return key >= 0 && size_t(key) < mSwitchDisplays.size() ? mSwitchDisplays[size_t(key)] : nullptr;
}

cIPCItemDisplay* cIPCUnitManager::CCDisplay(int rotary) const
{
    return rotary >= 0 && size_t(rotary) < mCCDisplays.size() ? mCCDisplays[size_t(rotary)] : nullptr;
}

// Maps to the flat key number and looks it up; the result is null when this type of unit has no
// display for that place.
cIPCItemDisplay* cIPCUnitManager::getSwitchItemDisplay(int SwitchIndex, int Position) const
{
    return SwitchDisplay(TrueSwitchIndex(SwitchIndex, Position));
}

cIPCItemDisplay* cIPCUnitManager::getCCItemDisplay(int StripIndex, int Position) const
{
    return CCDisplay(TrueCCIndex(StripIndex, Position));
}

// Turns one setting into its short label. isLED leaves out the mute action, which has no meaning
// for a lamp, and showUnused chooses between "UNUSED" and an empty text for a key without a
// function.
QString cIPCUnitManager::SettingDisplayText(const cSoftControlSetting& setting, bool isLED, bool showUnused) const
{
    using S = cSoftControlSetting;
    const S::sData& d = setting.mData;
    // Channels, scenes, layers, rooms and zones count from 0 and show from 1.
    const auto one = [](int value) { return QString::number(value + 1); };
    // Crosspoints show both ends: channels 0 and 3 read "1/4".
    const auto two = [](int first, int second) { return QStringLiteral("%1/%2").arg(first + 1).arg(second + 1); };
    const bool gpio = mType == N::IP_GPIO_TYPE || mType == N::INTERNAL_GPIO_TYPE;
    switch (setting.mFunction) {
    case S::UNUSED: return showUnused ? QStringLiteral("UNUSED") : QString();
    case S::IP_MUTE:
    case S::ZONE_MUTE:
    case S::CONTROL_GROUP_MUTE:
    case S::IP_XPOINT_MUTE:
    case S::ZONE_XPOINT_MUTE: {
        const S::sMuteData& mute = d.mMute;
        const S::eSoftControlFunction code = setting.mFunction;
        const QString kind = code == S::IP_MUTE              ? QStringLiteral("Ip")
                             : code == S::ZONE_MUTE          ? QStringLiteral("Zn")
                             : code == S::CONTROL_GROUP_MUTE ? QStringLiteral("Gp")
                             : code == S::IP_XPOINT_MUTE     ? QStringLiteral("IpXP")
                                                             : QStringLiteral("ZnXP");
        const bool crosspoint = code == S::IP_XPOINT_MUTE || code == S::ZONE_XPOINT_MUTE;
        // Stays empty for an LED, so a toggle mute of input 4 reads "Ip 5 Mute Tog" for the press
        // but "Ip 5 Mute " for the LED. The two texts differ even when the settings belong
        // together, which is why GetSwitchDisplayText asks MatchesLED and does not rely on
        // comparing text.
        QString action;
        if (!isLED)
            action = mute.mMuteType == S::MUTE_TOGGLE    ? QStringLiteral("Tog")
                     : mute.mMuteType == S::MUTE_SET_ON  ? QStringLiteral("On ")
                     : mute.mMuteType == S::MUTE_SET_OFF ? QStringLiteral("Off")
                                                         : QString();
        return QStringLiteral("%1 %2 Mute %3")
            .arg(kind, crosspoint ? two(mute.mChannel, mute.mSecondChannel) : one(mute.mChannel), action);
    }
    case S::PRESET_RECALL: return QStringLiteral("Preset %1").arg(one(d.mSceneRecall));
    case S::EXTERNAL_CONTROL: return QStringLiteral("External Control");
    case S::LAYER_CHANGE: return QStringLiteral("Layer %1").arg(one(d.mLayer));
    // The track is shown as stored, without the 1 that is added to channels and scenes.
    case S::AUDIO_PLAYBACK: return QStringLiteral("Track %1").arg(d.mAudioPlayback.mTrack);
    case S::LEVEL_SENSING: return QStringLiteral("Lvl Sns");
    case S::IP_LEVEL_UP: return QStringLiteral("Ip %1 Lvl Up").arg(one(d.mLevel.mChannel));
    case S::IP_LEVEL_DOWN: return QStringLiteral("Ip %1 Lvl Dn").arg(one(d.mLevel.mChannel));
    case S::ZONE_LEVEL_UP: return QStringLiteral("Zn %1 Lvl Up").arg(one(d.mLevel.mChannel));
    case S::ZONE_LEVEL_DOWN: return QStringLiteral("Zn %1 Lvl Dn").arg(one(d.mLevel.mChannel));
    case S::CONTROL_GROUP_LEVEL_UP: return QStringLiteral("Gp %1 Lvl Up").arg(one(d.mLevel.mChannel));
    case S::CONTROL_GROUP_LEVEL_DOWN: return QStringLiteral("Gp %1 Lvl Dn").arg(one(d.mLevel.mChannel));
    case S::IP_XPOINT_UP: return QStringLiteral("IpXP %1 Lvl Up").arg(two(d.mLevel.mChannel, d.mLevel.mSecondChannel));
    case S::IP_XPOINT_DOWN:
        return QStringLiteral("IpXP %1 Lvl Dn").arg(two(d.mLevel.mChannel, d.mLevel.mSecondChannel));
    case S::ZONE_XPOINT_UP:
        return QStringLiteral("ZnXP %1 Lvl Up").arg(two(d.mLevel.mChannel, d.mLevel.mSecondChannel));
    case S::ZONE_XPOINT_DOWN:
        return QStringLiteral("ZnXP %1 Lvl Dn").arg(two(d.mLevel.mChannel, d.mLevel.mSecondChannel));
    case S::PAGING: return QStringLiteral("Paging Ip %1").arg(one(d.mPaging.mInputChannel));
    // A GPIO output has no lamp, so the same function is worded as a state there.
    case S::STATIC_LED: return gpio ? QStringLiteral("Static State") : QStringLiteral("Static LED");
    case S::IP_CONTROL: return QStringLiteral("IP Control");
    case S::IP_LEVEL: return QStringLiteral("Ip %1 Lvl").arg(one(d.mLevel.mChannel));
    case S::ZONE_LEVEL: return QStringLiteral("Zn %1 Lvl").arg(one(d.mLevel.mChannel));
    case S::CONTROL_GROUP_LEVEL: return QStringLiteral("Gp %1 Lvl").arg(one(d.mLevel.mChannel));
    case S::IP_XPOINT_LEVEL: return QStringLiteral("IpXP %1 Lvl").arg(two(d.mLevel.mChannel, d.mLevel.mSecondChannel));
    case S::ZONE_XPOINT_LEVEL:
        return QStringLiteral("ZnXP %1 Lvl").arg(two(d.mLevel.mChannel, d.mLevel.mSecondChannel));
    case S::ZONE_SOURCE_SELECTOR: return QStringLiteral("Zn %1 Src Sel").arg(one(d.mZoneControlSource.mChannel));
    case S::PRESET_SELECT:
        return QStringLiteral("Preset %1-%2").arg(one(d.mSceneSelect.mFirstScene), one(d.mSceneSelect.mLastScene));
    case S::ROOM_COMBINE:
        return QStringLiteral("Rooms %1 + %2").arg(one(d.mRoomDivider.mFirstRoom), one(d.mRoomDivider.mSecondRoom));
    case S::ROOM_SOURCE_SELECTOR: return QStringLiteral("Rm %1 Src Sel").arg(one(d.mZoneControlSource.mChannel));
    case S::ROOM_LEVEL_UP: return QStringLiteral("Rm %1 Lvl Up").arg(one(d.mLevel.mChannel));
    case S::ROOM_LEVEL_DOWN: return QStringLiteral("Rm %1 Lvl Dn").arg(one(d.mLevel.mChannel));
    case S::ROOM_LEVEL: return QStringLiteral("Rm %1 Lvl").arg(one(d.mLevel.mChannel));
    case S::ZONE_SOURCE:
        return QStringLiteral("Zn %1 Src %2")
            .arg(one(d.mZoneControlSourceSelection.mChannel), one(d.mZoneControlSourceSelection.mSourceNumber));
    case S::ROOM_SOURCE:
        return QStringLiteral("Rm %1 Src %2")
            .arg(one(d.mZoneControlSourceSelection.mChannel), one(d.mZoneControlSourceSelection.mSourceNumber));
    }
    // Reached by a function value without a case above; the key then shows no text.
    return QString();
}

// Composes a key's label from its press, release and LED settings in the layer being configured.
// text is the main label, and altText carries either a separate output label or a copy of the main
// one, depending on the unit type.
void cIPCUnitManager::GetSwitchDisplayText(int key, QString& text, QString& altText) const
{
    // The clamp keeps the cast within 16 bits. A negative layer would become 0 here, so the copies
    // below are skipped for it and layer 0's settings are not shown by mistake.
    const UWORD layer = UWORD(std::clamp(mLayerBeingConfigured, 0, 0xFFFF));
    // Copies under the mutex; a layer past the tables leaves them Unused.
    cSoftControlSetting led;
    cSoftControlSetting press;
    cSoftControlSetting release;
    if (mLayerBeingConfigured >= 0 && key >= 0) {
        CopySoftLEDSetting(layer, UWORD(key), led);
        CopySoftSwitchSetting(layer, UWORD(key), true, press);
        CopySoftSwitchSetting(layer, UWORD(key), false, release);
    }
    const bool gpio = mType == N::IP_GPIO_TYPE || mType == N::INTERNAL_GPIO_TYPE;
    // Except on GPIO, an LED that follows its press gives an empty text and adds no line. One that
    // does not follow is named even when it has no function, as "UNUSED".
    const QString ledText = gpio || !press.MatchesLED(led) ? SettingDisplayText(led, true, !gpio) : QString();
    const QString pressText = SettingDisplayText(press, false, false);
    altText.clear();
    // Paging takes over the whole label: the zones go on a second line, and release and LED are
    // left out. altText has been cleared above and is set only on GPIO, where the output carries
    // the input's paging.
    if (press.mFunction == cSoftControlSetting::PAGING) {
        text = pressText + QLatin1Char('\n') +
               cIPCSoftControlSettingBackend::PagingZonesLabel(press.mData.mPaging.mZones, nullptr);
        if (gpio)
            altText = QStringLiteral("Paging");
        return;
    }
    const QString releaseText = SettingDisplayText(release, false, false);
    text = pressText;
    // A release without a function adds no line, since its text was asked for without "UNUSED".
    if (!releaseText.isEmpty())
        text += QStringLiteral("\nRls: ") + releaseText;
    // On these types the LED setting gets a label of its own in altText and is not added to the
    // main text.
    if (gpio || mType == N::LEVEL_SENSING_TYPE) {
        altText = ledText;
        return;
    }
    // For example, a press recalling scene 2, a release recalling scene 3 and an unused LED that
    // does not match give "Preset 3", "Rls: Preset 4" and "LED: UNUSED" on three lines.
    if (!ledText.isEmpty() && ledText != pressText)
        text += QStringLiteral("\nLED: ") + ledText;
    altText = text;
}

// Labels a rotary from its setting in the layer being configured. An invalid layer or rotary
// number skips the copy, so the default setting is what gets labelled.
QString cIPCUnitManager::CCDisplayText(int rotary) const
{
    using C = cIPCtlrContinuousControllerSetting;
    C setting;
    if (mLayerBeingConfigured >= 0 && mLayerBeingConfigured <= 0xFFFF && rotary >= 0)
        CopySoftContinuousControllerSetting(UWORD(mLayerBeingConfigured), UWORD(rotary), setting);
    // The stored numbers count from 0 and are shown from 1: an input crosspoint of channels 0 and
    // 7 reads "IpXP 1/8". The source selectors use the selection index in place of the channel.
    const QString a = QString::number(setting.mChannel + 1);
    const QString b = QString::number(setting.mSecondChannel + 1);
    const QString s = QString::number(setting.mSelectionIndex + 1);
    switch (setting.mFunction) {
    case C::IP_LEVEL: return QStringLiteral("Ip %1 Level").arg(a);
    case C::ZONE_LEVEL: return QStringLiteral("Zn %1 Level").arg(a);
    case C::ZONE_SOURCE_SELECT: return QStringLiteral("Zn %1 Sel").arg(s);
    case C::PRESET_SELECT: return QStringLiteral("Preset Sel");
    case C::CONTROL_GROUP_LEVEL: return QStringLiteral("Grp %1 Level").arg(a);
    case C::IP_XPOINT_LEVEL: return QStringLiteral("IpXP %1/%2").arg(a, b);
    case C::ZONE_XPOINT_LEVEL: return QStringLiteral("ZnXP %1/%2").arg(a, b);
    case C::ROOM_SOURCE_SELECT: return QStringLiteral("Rm %1 Sel").arg(s);
    case C::ROOM_LEVEL: return QStringLiteral("Rm %1 Level").arg(a);
    default: return QString();
    }
}

// Switches the layer being edited and rebuilds the key and rotary labels for it.
void cIPCUnitManager::setLayerToConfigure(int layer)
{
    // Set before the loops, because GetSwitchDisplayText and CCDisplayText read the layer from
    // this member.
    mLayerBeingConfigured = layer;
    emit layerBeingConfiguredChanged();
    const cIPCSettingTables::sShape shape = mTables.Shape();
    // Bounded by the tables' shape and by the number of displays, whichever is smaller, so neither
    // is read past its end. Displays beyond the shape keep their old text.
    for (int key = 0; key < shape.mKeys && size_t(key) < mSwitchDisplays.size(); ++key) {
        QString text;
        QString altText;
        GetSwitchDisplayText(key, text, altText);
        mSwitchDisplays[size_t(key)]->SetTexts(text, altText);
        emit mSwitchDisplays[size_t(key)]->textChanged();
    }
    for (int rotary = 0; rotary < shape.mRotaries && size_t(rotary) < mCCDisplays.size(); ++rotary) {
        const QString text = CCDisplayText(rotary);
        mCCDisplays[size_t(rotary)]->SetTexts(text, text);
        emit mCCDisplays[size_t(rotary)]->textChanged();
    }
}

// Brings the key's label and the open editor up to date after a setting changed, then passes the
// notice on.
void cIPCUnitManager::SwitchSettingChangedInternalSlot(UBYTE LayerIndex, UWORD SwitchIndex, int ControlMode)
{
    // The layer is not compared here. The text is rebuilt from the layer being configured, so a
    // change in another layer merely sets the current label again.
    if (cIPCItemDisplay* display = SwitchDisplay(SwitchIndex)) {
        QString text;
        QString altText;
        GetSwitchDisplayText(SwitchIndex, text, altText);
        display->SetTexts(text, altText);
        emit display->textChanged();
    }
    // The panel shows what was stored, also when the unit changed what it was given.
    if ((mLEDBackend || mPressBackend) && int(LayerIndex) == mLayerBeingConfigured &&
        int(SwitchIndex) == mKeyBeingConfigured)
        ReloadSoftControlBackends();
    // Sent last, so listeners find the label and the editor already refreshed.
    emit switchSettingChanged(LayerIndex, SwitchIndex, ControlMode);
}

// The notice is forwarded first and for each layer; the early return below only spares the label
// and the editor work for layers that are not on show.
void cIPCUnitManager::CCSettingChangedInternalSlot(UBYTE LayerIndex, UWORD CCIndex)
{
    emit ccSettingChanged(LayerIndex, CCIndex);
    if (int(LayerIndex) != mLayerBeingConfigured)
        return;
    if (cIPCItemDisplay* display = CCDisplay(CCIndex)) {
        display->SetTexts(CCDisplayText(CCIndex), QString());
        emit display->textChanged();
    }
    // The editor is refilled only while it is active on this very rotary. Its location is passed
    // back unchanged, because the notice carries just the flat number.
    if (mCCBackend && mCCBackend->active() && mCCBackend->ccIndex() == int(CCIndex)) {
        // Copied under the mutex: the Syscall thread writes the same table.
        cIPCtlrContinuousControllerSetting setting;
        CopySoftContinuousControllerSetting(LayerIndex, CCIndex, setting);
        mCCBackend->setFromContinuousControlSetting(CCIndex, mCCBackend->ccLocation(), setting);
    }
}
