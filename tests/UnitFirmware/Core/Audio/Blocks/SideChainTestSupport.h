#pragma once

#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/support/FrameworkSupport.h"

#include <ostream>
#include <vector>

namespace vntest {

/// One subscription the system builder made: the subscriber follows parameter method of the
/// source, with or without a sync.
struct sMadeLink
{
    UWORD source;
    UWORD method;
    UWORD subscriber;
    bool sync;

    bool operator==(const sMadeLink& other) const
    {
        return source == other.source && method == other.method && subscriber == other.subscriber && sync == other.sync;
    }
};

inline void PrintTo(const sMadeLink& link, std::ostream* os)
{
    *os << link.source << "." << link.method << " -> " << link.subscriber << (link.sync ? " sync" : "");
}

/// The subscriptions among the recorded messages, in the order they were sent.
inline std::vector<sMadeLink> MadeLinks(const std::vector<sSeenMessage>& messages)
{
    std::vector<sMadeLink> links;
    for (const sSeenMessage& seen : messages) {
        if (seen.method != M_OBJECT_ADD_TO_INFORM_LIST || seen.payload.size() < cNetObject::kAddSubscriptionLength)
            continue;
        auto word = [&seen](size_t at) { return UWORD((seen.payload[at] << 8) | seen.payload[at + 1]); };
        links.push_back({seen.destination, word(6), word(2), seen.payload[9] != 0});
    }
    return links;
}

/// The links a list of link commands makes, in order: a one-way link subscribes the destination
/// to the source, a two-way one also the source to the destination.
struct sLinkCommand
{
    const cNetObject* source;
    UWORD method;
    const cNetObject* destination;
    bool sync;
    bool bidirect;
};

inline std::vector<sMadeLink> Expected(const std::vector<sLinkCommand>& commands)
{
    std::vector<sMadeLink> links;
    for (const sLinkCommand& command : commands) {
        links.push_back({command.source->GetHandle(), command.method, command.destination->GetHandle(), command.sync});
        if (command.bidirect)
            links.push_back({command.destination->GetHandle(), command.method, command.source->GetHandle(), false});
    }
    return links;
}

/// A key filter's band record as it travels: the settings, then five coefficient words (a
/// pattern here: the intermediates pass them on unread).
struct sKeyBand
{
    UWORD gain = 0x8000; // 0 dB
    UWORD frequency = 41314;
    UWORD widthIndex = 3328;
    UBYTE type = 0;
    UBYTE qType = 0;
    UBYTE bypass = 0;

    std::vector<UBYTE> Record() const
    {
        std::vector<UBYTE> bytes = {UBYTE(gain >> 8),
                                    UBYTE(gain),
                                    UBYTE(frequency >> 8),
                                    UBYTE(frequency),
                                    UBYTE(widthIndex >> 8),
                                    UBYTE(widthIndex),
                                    type,
                                    qType,
                                    bypass};
        for (UBYTE i = 0; i < 20; ++i)
            bytes.push_back(UBYTE(0x11 * (i % 5 + 1)));
        return bytes;
    }
};

/// A two-band key filter's settings record.
inline std::vector<UBYTE> KeySettingsRecord(UBYTE bypassed, UBYTE bandPass, UWORD bandPassFrequency,
                                            const sKeyBand& band0, const sKeyBand& band1)
{
    std::vector<UBYTE> bytes = {bypassed, bandPass, UBYTE(bandPassFrequency >> 8), UBYTE(bandPassFrequency)};
    for (const sKeyBand* band : {&band0, &band1}) {
        const std::vector<UBYTE> record = band->Record();
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

} // namespace vntest
