/*
 * Mirrors one signal generator at a time through a single hub and a single meter. The constructor
 * aims both at the first generator, and setIndex moves both to another, so the driver pointers
 * handed to QML stay the same while their target changes. Hub creation and meter links happen
 * under the poll lock, whereas retargeting and indexChanged run outside it.
 */
#include "SystemManager/Processing/Dynamics/SignalGeneratorBackend.h"

#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotMeterDriver.h"
#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Core/ProcessingBackend.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"

#include <cstdio>

cSignalGeneratorBackend::cSignalGeneratorBackend(cConnectedUnit& unit)
    : cQObjectCppOwned(nullptr)
    , cHubBackend(this)
    , mUnit(unit)
{
    const std::string path = mUnit.ConnectedUnitPath(GeneratorName(0).c_str());
    cPollLockGuard lock;
    mHub = MakeHub("SM SigGen Hub", path.c_str(), kNumberOfParameters, false, false);
    mSignalType = mHub->UBYTEDriverForParam(kSignalTypeMethod);
    mMute = mHub->BoolDriverForParam(kMuteMethod, false);
    // The range is 45923 raw steps over just under ten octaves, about 4608 an octave; 4608 / 64
    // gives the 72 steps.
    mFrequency = mHub->CCDriverForParam(kFrequencyMethod, 10699, 56622, false, false); // 20 Hz to 20 kHz
    mFrequency->SetFormat(cVNCCFormat::Shared(cVNCCFormat::FREQ_HZ, cVNCCFormat::NO_DECIMAL_PLACES));
    // A 72nd of an octave a step.
    mFrequency->SetStep(kFrequencyStep);
    // The range is 23040 raw steps for 90 dB, so 256 a dB, with 0 dB at 0x8000.
    mGain = mHub->GainDriverForParam(kGainMethod, 0x3800, 0x9200, false); // -72 dB to +18 dB
    mMeter = new cQtSignalSlotMeterDriver("SM SigGen Meter", cProcessingBackend::kMeterBottom48dB, 0,
                                          cProcessingBackend::kMeterInstantAttack, cProcessingBackend::kMeterDecayStep,
                                          false, cQtSignalSlotMeterDriver::eNoBallistics, this);
    // Linked only while an item shows the meter.
    mMeter->LinkWhileShown(cProcessingBackend::kMeterRepeaterName, kFirstMeter);
}

std::string cSignalGeneratorBackend::GeneratorName(int index)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "Signal Generator %02d", index + 1);
    return buffer;
}

void cSignalGeneratorBackend::setIndex(int index)
{
    if (index == mIndex)
        return;
    if (index < 0 || index >= kGenerators) {
        DEBUG_ERR_TRACE("Signal generator %d refused: the unit has generators 0 to %d", index, kGenerators - 1);
        return;
    }
    // Once the networked objects are released nothing may be linked again; the index stays and no
    // signal is sent.
    if (NetObjectsReleased())
        return;
    const std::string path = mUnit.ConnectedUnitPath(GeneratorName(index).c_str());
    // Outside the lock: the drivers announce that they wait for the new generator's answer.
    RetargetHub(mHub, path.c_str());
    {
        // The index changes before the link because the meter number is built from it: index 7
        // gives 5448 + 7 = 5455.
        cPollLockGuard lock;
        mIndex = index;
        // The old generator's link, if made, goes first.
        mMeter->LinkWhileShown(cProcessingBackend::kMeterRepeaterName, UWORD(kFirstMeter + mIndex));
    }
    // Sent after the guard's scope has ended, so receivers do not run under this lock.
    emit indexChanged();
}

void cSignalGeneratorBackend::ReleaseBeforeHubs()
{
    mMeter->DestroyDriver();
}
