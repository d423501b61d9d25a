#pragma once

#include "VNNet/Core/VNTypes.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

/// The routing screens' labels of sources and patch destinations. Pure functions; any thread.
namespace nSourceLabels {

/// A zone's outputs as its backend lists them ("Full Range", then the crossover ways); empty
/// while the zone has no backend.
using tZoneOutputs = std::function<QStringList(int zone)>;

/// The label of a source; every type has one.
QString LabelForAudioSource(ULONG sourceType, UWORD sourceNumber, const tZoneOutputs& zoneOutputs);
/// The label of a patch destination (a cChannelMapperDiscovery::ePatchType) and its index.
QString LabelForPatch(int patchType, int index);

} // namespace nSourceLabels
