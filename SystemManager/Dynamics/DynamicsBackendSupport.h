#pragma once

// Steps every dynamics backend takes alike: names from formats, meters fed by the editor's
// metering repeater, the release of hubs. GUI thread.

#include "VNNet/Core/VNTypes.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <string>

class cGridSelectionTabsBackend;
class cParamHub;
class cProcessingChannelDirectory;
class cHistoryMeterDriver;
class QObject;

namespace nDynamics {

/// The editor's local metering repeater that feeds the meters.
constexpr const char* kMeterRepeaterName = "SM Meter Repeater";
/// Side-chain level meters: -48 dB to 0 dB, unsmoothed; gain reduction: -25 dB to 0 dB.
constexpr SWORD kSideChainMeterBottom = SWORD(0xD000);
constexpr SWORD kGainReductionMeterBottom = SWORD(0xE700);
constexpr SWORD kInstantAttack = 0x7FFF;
constexpr SWORD kDecayStep = SWORD(0xFD00);

std::string Format(const char* format, const char* text, int number);
std::string Format(const char* format, int number);

/// A meter owned by parent under name, off until its first value, linked from the repeater's parameter repeaterMethod.
/// Takes the poll lock.
cHistoryMeterDriver* MakeMeter(QObject* parent, const std::string& name, SWORD bottom, bool noBallistics,
                                    UWORD repeaterMethod);

/// A hub of count parameters without a target. Takes the poll lock.
cParamHub* MakeHub(const std::string& name, UWORD count, bool options);

/// The side-chain select popup of a dynamics block of kind ownKind (0 input, 1 zone) on channel
/// ownNumber: a top-level "Self Keyed" choice and the pages "Inputs" and "Zones", the current
/// source highlighted. Made without a parent: the QML engine takes it over through the popup.
cGridSelectionTabsBackend* MakeSideChainSelectGrid(QObject* resultObject, const QString& title, int ownKind,
                                                   int ownNumber, const QList<int>& source,
                                                   const cProcessingChannelDirectory& channels);

} // namespace nDynamics
