#pragma once

#include <QtCore/QString>

#include <functional>

class QObject;
class cConnectedUnit;
class cGridSelectionBackend;
class cGridSelectionBackendItem;

/// The one builder of the channel pages that selection popups show (inputs or zones): 8 columns of
/// 100 × 30 items, one per channel in order, with the channel's numbered name and its colour as
/// border; the right half of a stereo pair is an invisible, unselectable item that keeps the
/// numbering, or, where both halves are offered, shown as the pair's name with " Right" (and the
/// left half with " Left"). The caller makes each item (its parameters, selection, highlight).
/// GUI thread.
namespace nChannelGridPage {

enum eChannels
{
    kInputs,
    kZones,
};

struct sOptions
{
    QString mTitle;
    bool mIncludeRightHalves = false;
    bool mBorderColours = true;
    bool mElideLabels = true;
};

/// Makes the item of channel (a child of page); placeholder: the hidden right half of a pair.
using tMakeItem = std::function<cGridSelectionBackendItem*(cGridSelectionBackend* page, const QString& text,
                                                           int channel, bool placeholder)>;

constexpr int kColumns = 8;
constexpr int kItemWidth = 100;
constexpr int kItemHeight = 30;
constexpr int kMinimumPixelSize = 10;

/// The page, a Qt child of parent (which may be null).
cGridSelectionBackend* Build(QObject* parent, const cConnectedUnit& unit, eChannels channels, const sOptions& options,
                             const tMakeItem& make);

} // namespace nChannelGridPage
