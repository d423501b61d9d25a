#pragma once

#include "UnitFirmware/Core/Hardware/FPGAMonitorProc.h"
#include "VNNet/Core/VNTypes.h"

/// The program-wide constants and lookups of the unit's audio code. The constant data below is
/// in place before any code runs; what must be computed is built by Build(), once, when the
/// program starts and before any unit object exists. All read-only afterwards: any thread, no lock.
namespace nAudioStartUpConstants {

/// Read by the expander-link device manager when it decides whether to set up its USB message.
constexpr int kExpanderLinkUSBMessageThreshold = 256;

/// One mic-pre gain step: the preamp's setting word and the gain correction that goes with it.
struct sMicPreLookupEntry
{
    UWORD mSetting;
    SWORD mCorrection; // 1/256 dB
};

/// Entries for whole-dB gains 0 to 60.
constexpr int kMicPreLookupEntries = 61;
/// The expander preamps of device types 4, 5, 6 and 12.
extern const sMicPreLookupEntry kMicPreLookupTableA[kMicPreLookupEntries];
/// Device type 3, and types 0 to 2, 7 to 9 and 11 unless the card in the slot is of type 7; the
/// expander-port and option-card drivers also read the correction of entry 0 when built.
extern const sMicPreLookupEntry kMicPreLookupTableB[kMicPreLookupEntries];

/// Written to the monitor processor's constant 5 (address 0xE005).
constexpr ULONG kMonitorProcessorConstant5 = cFPGAMonitorProc::kConstant5;

/// Builds the computed entries in their start-up order; idempotent, any thread. Runs by itself
/// when the program starts; calling it again from the start-up sequence costs nothing.
void Build();

} // namespace nAudioStartUpConstants
