#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <array>
#include <vector>

class cProcessingChannelDirectory;

/// The side-chain source of a dynamics block as the unit keeps it, [channel type, channel
/// number], read as text and offered as the select popup's items; and the compressor's ratio
/// table. Pure functions; GUI thread (they read channel backends).
namespace nSideChain {

/// The channel type of a source and the kind of a dynamics block's own channel.
enum eKind
{
    eInput = 0,
    eZone = 1,
};

/// Index = the compressor's ratio parameter; the last one is shown as "Infinite".
extern const std::array<double, 41> kRatios;

/// The compressor's reading: "Self Keyed" for its own channel, else the named channel's
/// numbered name. False (and text empty) when the value names no channel of the unit: an unknown
/// type, or a number beyond its inputs or zones; the caller reports it. A list shorter than two
/// reads as empty and is no fault.
bool CompressorSourceText(const QList<int>& source, eKind ownKind, int ownNumber,
                          const cProcessingChannelDirectory& channels, QString& text);

/// The gate's reading: any type other than 0 names a zone; nothing is a fault, a number beyond
/// the channels reads as empty.
QString GateSourceText(const QList<int>& source, eKind ownKind, int ownNumber,
                       const cProcessingChannelDirectory& channels);

/// One cell of the select popup. A right-hand stereo half is an invisible empty cell that keeps
/// the grid's layout.
struct sGridItem
{
    QString text;
    bool visible = true;
    bool highlighted = false;
    int param1 = 0;
    int param2 = 0;
};

/// The cells of one page ("Inputs": kind eInput, "Zones": eZone) in channel order; highlighted
/// the one the source names.
std::vector<sGridItem> GridItems(eKind page, const QList<int>& source, const cProcessingChannelDirectory& channels);

/// The first ratio index whose slope best matches a rise of deltaY over a run of deltaX.
int ClosestRatioIndex(float deltaY, float deltaX);

} // namespace nSideChain
