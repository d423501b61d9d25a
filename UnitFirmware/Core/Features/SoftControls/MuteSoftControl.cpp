#include "UnitFirmware/Core/Features/SoftControls/MuteSoftControl.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftControlLink.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/StringCopy.h"

using namespace nSoftControlTargets;

namespace {

} // namespace

bool MuteSoftControlTarget(cSoftControlSetting::eSoftControlFunction code, UBYTE channel, UBYTE secondChannel,
                           const char*& object, UWORD& parameter)
{
    switch (code) {
    case cSoftControlSetting::IP_MUTE:
        object = kMixer;
        parameter = UWORD(0x7080 + channel);
        return true;
    case cSoftControlSetting::ZONE_MUTE:
        object = kMixer;
        parameter = UWORD(0x71C0 + channel);
        return true;
    case cSoftControlSetting::CONTROL_GROUP_MUTE:
        object = kMixer;
        parameter = UWORD(0x72C0 + channel);
        return true;
    case cSoftControlSetting::IP_XPOINT_MUTE:
        object = kMixer;
        parameter = UWORD(0x4000 + 64 * channel + secondChannel);
        return true;
    case cSoftControlSetting::ZONE_XPOINT_MUTE:
        object = kMixMixer;
        parameter = UWORD(0x4000 + 64 * channel + secondChannel);
        return true;
    default: return false;
    }
}

// ---- Mute ----

cMuteSoftControl::cMuteSoftControl(const char* name, bool actingState, cSoftControlSetting::eSoftControlFunction code,
                                   cSoftControlSetting::eMuteType type, UBYTE channel, UBYTE secondChannel)
    : cSoftSwitchControl(name, 1, actingState, false)
    , mType(type)
{
    CreateAssignments(false, code, channel, secondChannel);
}

cMuteSoftControl::~cMuteSoftControl()
{
    Unregister();
}

void cMuteSoftControl::CreateAssignments(UBYTE remove, cSoftControlSetting::eSoftControlFunction code, UBYTE channel,
                                         UBYTE secondChannel)
{
    const char* object = nullptr;
    UWORD parameter = 0;
    if (!MuteSoftControlTarget(code, channel, secondChannel, object, parameter)) {
        DEBUG_ERR_TRACE("Unknown MuteFunctionType = %d", int(code));
        return;
    }
    QueueSoftControlLink(object, parameter, mName, M_OUTPUT, true, true, remove != 0);
}

void cMuteSoftControl::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() == M_OUTPUT) {
        if (message.GetLength() >= 1)
            mMuted = UBYTEToBool(message.GetDataBufferUBYTE(0));
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cMuteSoftControl::SwitchStateChanged(bool state)
{
    if (state != mActingState)
        return;
    switch (mType) {
    case cSoftControlSetting::MUTE_TOGGLE: mMuted = !mMuted; break;
    case cSoftControlSetting::MUTE_SET_ON: mMuted = true; break;
    default: mMuted = false; break;
    }
    SendSwitchValue(BoolToUBYTE(mMuted));
}

cMuteSoftLED::cMuteSoftLED(const char* name, const char* ledObjectName, UWORD ledParameter, eRGBLEDColours notMuted,
                           eRGBLEDColours muted, cSoftControlSetting::eSoftControlFunction code, UBYTE channel,
                           UBYTE secondChannel)
    : cSoftLEDControl(name, 2, false, ledObjectName, ledParameter)
    , mNotMutedColour(notMuted)
    , mMutedColour(muted)
    , mColour(notMuted)
{
    CreateAssignments(false, code, channel, secondChannel);
}

cMuteSoftLED::~cMuteSoftLED()
{
    Unregister();
}

void cMuteSoftLED::CreateAssignments(UBYTE remove, cSoftControlSetting::eSoftControlFunction code, UBYTE channel,
                                     UBYTE secondChannel)
{
    const char* object = nullptr;
    UWORD parameter = 0;
    if (!MuteSoftControlTarget(code, channel, secondChannel, object, parameter))
        return;
    const bool crosspoint =
        code == cSoftControlSetting::IP_XPOINT_MUTE || code == cSoftControlSetting::ZONE_XPOINT_MUTE;
    QueueSoftControlLink(object, parameter, mName, M_INPUT, true, crosspoint, remove != 0);
}

void cMuteSoftLED::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() == M_INPUT) {
        if (message.GetLength() < 1)
            return;
        mColour = UBYTEToBool(message.GetDataBufferUBYTE(0)) ? mMutedColour : mNotMutedColour;
        SendColour(mColour);
        return;
    }
    cSoftLEDControl::EntrypointMessage(message);
}

// ---- Layer ----

cLayerSoftControl::cLayerSoftControl(const char* name, bool actingState, const char* layerTargetName, UBYTE layer)
    : cSoftSwitchControl(name, 1, actingState, false)
    , mLayer(layer)
{
    VNStrlcpy(mLayerTargetName, layerTargetName ? layerTargetName : "", sizeof mLayerTargetName);
    CreateAssignments(false);
}

cLayerSoftControl::~cLayerSoftControl()
{
    Unregister();
}

void cLayerSoftControl::CreateAssignments(UBYTE remove)
{
    QueueSoftControlLink(mName, M_OUTPUT, mLayerTargetName, M_LAYER, false, false, remove != 0);
}

void cLayerSoftControl::SwitchStateChanged(bool state)
{
    if (state == mActingState)
        SendSwitchValue(mLayer);
}

cLayerSoftLED::cLayerSoftLED(const char* name, const char* ledObjectName, UWORD ledParameter,
                             const char* layerSourceName, UBYTE layer)
    : cSoftLEDControl(name, 2, false, ledObjectName, ledParameter)
    , mLayer(layer)
{
    CreateAssignments(false, layerSourceName);
}

cLayerSoftLED::~cLayerSoftLED()
{
    Unregister();
}

void cLayerSoftLED::CreateAssignments(UBYTE remove, const char* layerSourceName)
{
    QueueSoftControlLink(layerSourceName, cLayerSoftControl::M_LAYER, mName, M_INPUT, true, false, remove != 0);
}

void cLayerSoftLED::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() == M_INPUT) {
        if (message.GetLength() < 1)
            return;
        mColour = message.GetDataBufferUBYTE(0) == mLayer ? RGB_LED_RED_GREEN_BLUE : RGB_LED_OFF;
        SendColour(mColour);
        return;
    }
    cSoftLEDControl::EntrypointMessage(message);
}

// ---- Scene recall ----

cSceneRecallSoftControl::cSceneRecallSoftControl(const char* name, bool actingState, UWORD scene)
    : cSoftSwitchControl(name, 1, actingState, false)
    , mScene(scene)
{
    QueueSoftControlLink(mName, M_OUTPUT, kSceneManager, kSceneRecall, false, false);
}

cSceneRecallSoftControl::~cSceneRecallSoftControl()
{
    Unregister();
}

void cSceneRecallSoftControl::SwitchStateChanged(bool state)
{
    if (state == mActingState)
        SendSwitchWord(mScene);
}

cSceneSoftLED::cSceneSoftLED(const char* name, const char* ledObjectName, UWORD ledParameter, UWORD scene,
                             eRGBLEDColours other, eRGBLEDColours current)
    : cSoftLEDControl(name, 2, false, ledObjectName, ledParameter)
    , mScene(scene)
    , mOtherColour(other)
    , mCurrentColour(current)
    , mColour(other)
{
    CreateAssignments();
}

cSceneSoftLED::~cSceneSoftLED()
{
    Unregister();
}

void cSceneSoftLED::CreateAssignments()
{
    QueueSoftControlLink(kSceneManager, kSceneRecall, mName, M_INPUT, true, false);
}

void cSceneSoftLED::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() == M_INPUT) {
        if (message.GetLength() < 2)
            return;
        mColour = message.GetDataBufferUWORD(0) == mScene ? mCurrentColour : mOtherColour;
        SendColour(mColour);
        return;
    }
    cSoftLEDControl::EntrypointMessage(message);
}
