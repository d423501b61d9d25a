/*
 * Turns the numeric type and index of a source or patch destination into the text shown for it.
 * Indices count from 0 and labels from 1. Zone labels also ask the caller's zoneOutputs for the
 * names of the outputs, and fall back to plain numbers when it lists none; types without a label
 * of their own get a generic text.
 */
#include "SystemManager/Core/SourceLabels.h"

#include "Common/ChannelMapper/AudioSource.h"
#include "Common/ChannelMapper/ChannelMapperDiscovery.h"

namespace nSourceLabels {

QString LabelForAudioSource(ULONG sourceType, UWORD sourceNumber, const tZoneOutputs& zoneOutputs)
{
    const int number = int(sourceNumber) + 1;
    switch (sourceType) {
    case AUDIO_SOURCE_ZONE_OUTPUT: {
        // Here the whole source number is the zone, and the first entry of its outputs names it.
        const int zone = sourceNumber;
        const QStringList outputs = zoneOutputs(zone);
        if (!outputs.isEmpty())
            return QStringLiteral("Zone %1, %2").arg(zone + 1).arg(outputs.first());
        return QStringLiteral("Zone %1").arg(zone + 1);
    }
    case AUDIO_SOURCE_ZONE_XOVER_OUTPUT: {
        // The number packs the zone in the high byte and the crossover way in the low byte: 0x0201
        // is zone 2, way 1, shown as "Zone 3, X2" when the zone lists no name for that way.
        const int zone = sourceNumber >> 8;
        const int output = sourceNumber & 0xFF;
        QString label = QStringLiteral("X%1").arg(output + 1);
        // Entry 0 of a zone's outputs is its full range; the crossover ways follow it.
        const QStringList outputs = zoneOutputs(zone);
        // Way 1 needs entry 2, so the list must hold at least three entries; a shorter one keeps
        // the "X" label.
        if (outputs.size() > output + 1)
            label = outputs.at(output + 1);
        return QStringLiteral("Zone %1, %2").arg(zone + 1).arg(label);
    }
    case AUDIO_SOURCE_MONITOR_OUTPUT: return QString::fromLatin1(GetMonitorOutputLabel((sourceNumber & 1) != 0));
    default: break;
    }
    // The range is checked before the cast to the enum. A type in range whose format is null falls
    // through to the generic label.
    if (sourceType <= AUDIO_SOURCE_LAST_OFFERED) {
        if (const char* format = GetAudioSourceLabelFormat(eAudioSourceType(sourceType))) {
            const QString text = QString::fromLatin1(format);
            // Some formats may carry no number; arg() without a place marker would only make Qt
            // print a warning.
            return text.contains(QLatin1String("%1")) ? text.arg(number) : text;
        }
    }
    return QStringLiteral("Source Type %1").arg(sourceType);
}

// Index 4 of an insert return A reads "I/P 5 InsA Ret".
QString LabelForPatch(int patchType, int index)
{
    const int number = index + 1;
    switch (patchType) {
    case cChannelMapperDiscovery::PATCH_TYPE_INPUT_CHANNEL: return QStringLiteral("I/P %1").arg(number);
    case cChannelMapperDiscovery::PATCH_TYPE_INSERT_RETURN_A: return QStringLiteral("I/P %1 InsA Ret").arg(number);
    case cChannelMapperDiscovery::PATCH_TYPE_INSERT_RETURN_B: return QStringLiteral("I/P %1 InsB Ret").arg(number);
    case cChannelMapperDiscovery::PATCH_TYPE_ZONE_INSERT_RETURN: return QStringLiteral("Zone %1 Ins Ret").arg(number);
    case cChannelMapperDiscovery::PATCH_TYPE_LOCAL_OUTPUT: return QStringLiteral("Local Output %1").arg(number);
    case cChannelMapperDiscovery::PATCH_TYPE_IMX6_INPUT: return QStringLiteral("iMX6 I/P %1").arg(number);
    case cChannelMapperDiscovery::PATCH_TYPE_TETHER_OUTPUT: return QStringLiteral("Tether Output %1").arg(number);
    case cChannelMapperDiscovery::PATCH_TYPE_IO_PORT_OUTPUT: return QStringLiteral("I/O Port Output %1").arg(number);
    case cChannelMapperDiscovery::PATCH_TYPE_AEC_INPUT: return QStringLiteral("AEC %1").arg(number);
    default: return QStringLiteral("Unknown Patch Type");
    }
}

} // namespace nSourceLabels
