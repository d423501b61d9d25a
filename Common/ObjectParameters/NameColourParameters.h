#pragma once

#include "VNNet/Core/VNTypes.h"

/// The parameters of the unit's three channel-names objects, as the unit's own panels, its
/// room combiner, its custom-controller service and the editor's name hubs address them: each
/// channel's name (up to 8 bytes and a zero), then each channel's colour (one byte).
namespace nNameColourParameters {

constexpr const char* kInputObject = "Input Channel Name Colour Manager";
constexpr const char* kZoneObject = "Zone Channel Name Colour Manager";
constexpr const char* kGroupObject = "Group Channel Name Colour Manager";

constexpr int kInputChannels = 64;
constexpr int kZoneChannels = 64;
constexpr int kGroupChannels = 32;

/// Channel c's name is kFirstName + c.
constexpr UWORD kFirstName = 4096;
/// Channel c's colour is FirstColour(channels) + c: the colours follow the object's names.
constexpr UWORD FirstColour(int channels)
{
    return UWORD(kFirstName + channels);
}
constexpr UWORD NumberOfParameters(int channels)
{
    return UWORD(2 * channels);
}

constexpr UWORD kFirstInputColour = FirstColour(kInputChannels);
constexpr UWORD kFirstZoneColour = FirstColour(kZoneChannels);
constexpr UWORD kFirstGroupColour = FirstColour(kGroupChannels);

constexpr UWORD Name(int channel)
{
    return UWORD(kFirstName + channel);
}
constexpr UWORD InputColour(int input)
{
    return UWORD(kFirstInputColour + input);
}
constexpr UWORD ZoneColour(int zone)
{
    return UWORD(kFirstZoneColour + zone);
}
constexpr UWORD GroupColour(int group)
{
    return UWORD(kFirstGroupColour + group);
}

} // namespace nNameColourParameters
