#pragma once

#include "VNNet/Core/VNTypes.h"

/// The parameters of the unit's source selectors ("Source Select Controller %02d", one per
/// zone), as the selector itself, the unit's panels, room combiner and custom-controller service,
/// and the editor's selector strips address them.
namespace nSourceSelectorParameters {

constexpr const char* kNameFormat = "Source Select Controller %02d";
constexpr int kSlots = 20;
constexpr int kNameLength = 16;
constexpr UWORD kNumberOfParameters = 86;

/// Parameters marked "+ slot" take one per slot.
enum : UWORD
{
    kSources = 4096,
    kOnLevel = 4097, // + slot
    kName = 4117,    // + slot
    kColour = 4137,  // + slot
    kOnFadeTime = 4157,
    kOffFadeTime = 4158,
    kNumberOfSources = 4159,
    kCurrentSource = 4160,
    kScene = 4161,
    kLevel = 4162
};

} // namespace nSourceSelectorParameters
