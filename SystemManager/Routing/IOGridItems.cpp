/*
 * Holds what the grid's row headers, column headers and cells show, and tells bound views when to
 * read it again. A header gets its text and colour once, at construction, and later learns through
 * SetAudioSource or SetPatchInfo what it stands for. Its availability is not stored: available()
 * asks the unit on each read, and the presence signals of the unit's channel status only prompt
 * that read. A cell knows nothing of the headers; its caller turns it on or off and gives it a row
 * and column.
 */
#include "SystemManager/Routing/IOGridItems.h"

#include "QtGUIComponents/Common/ThemeColours.h"
#include "SystemManager/Core/ChannelStatus.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/ParamHubDrivers.h"

cIOGridAxisItemBackend::cIOGridAxisItemBackend(QObject* parent, cConnectedUnit* unit, int index, const QString& label,
                                               const QString& name, bool hasColour, const QColor& colour)
    : cQObjectCppOwned(parent)
    , mUnit(unit)
    , mIndex(index)
    , mHasColour(hasColour)
    , mColour(hasColour ? colour : QColor())
    , mLabel(label.isEmpty() ? QString::number(index + 1) : label)
    , mName(name)
{
    // Without a unit or a status there is nothing to follow, and the header is complete as it
    // stands.
    cChannelStatus* status = unit ? unit->ChannelStatus() : nullptr;
    if (!status)
        return;
    // Each header follows the kind of presence it shows.
    connect(status, &cChannelStatus::audioSourcePresencesChanged, this, [this] {
        if (!mAudioSource.IsNoSource())
            emit availableChanged();
    });
    // A source outranks a patch destination here just as in available(), so a header holding both
    // does not react to output presence.
    connect(status, &cChannelStatus::outputChannelPresencesChanged, this, [this] {
        if (mAudioSource.IsNoSource() && mPatchType != kNoPatchType)
            emit availableChanged();
    });
}

cIOGridAxisItemBackend::~cIOGridAxisItemBackend() = default;

bool cIOGridAxisItemBackend::available() const
{
    // The source is tested first: a header given both a source and a destination is judged by its
    // source alone.
    if (!mAudioSource.IsNoSource())
        return mUnit == nullptr || mUnit->AudioSourcePresent(mAudioSource);
    if (mPatchType == kNoPatchType)
        return true;
    return mUnit == nullptr || mUnit->OutputChannelPresent(mPatchType, mPatchChannel);
}

void cIOGridAxisItemBackend::SetAudioSource(const sAudioSource& source)
{
    // No comparison with the old value, so setting the same source again still makes the views
    // read again.
    mAudioSource = source;
    emit audioConfigChanged();
    emit availableChanged();
}

void cIOGridAxisItemBackend::SetPatchInfo(int patchType, int patchChannel)
{
    mPatchType = patchType;
    mPatchChannel = patchChannel;
    emit audioConfigChanged();
    emit availableChanged();
}

cIOGridLeftAxisItemBackend::cIOGridLeftAxisItemBackend(QObject* parent, cConnectedUnit* unit, int index,
                                                       const QString& label, const QString& name, bool hasColour,
                                                       const QColor& colour, const QString& extraText)
    : cIOGridAxisItemBackend(parent, unit, index, label, name, hasColour, colour)
    , mExtraText(extraText)
{
}

cIOGridLeftAxisItemBackend::~cIOGridLeftAxisItemBackend() = default;

cIOGridTopAxisItemBackend::~cIOGridTopAxisItemBackend() = default;

QColor cIOGridCellBackend::ActiveColour()
{
    return cThemeColours::IOCellActiveColour();
}

QColor cIOGridCellBackend::InactiveColour()
{
    return cThemeColours::IOCellInactiveColour();
}

cIOGridCellBackend::cIOGridCellBackend(QObject* parent, cParamHubBoolDriver* muteSwitchDriver,
                                       cParamHubCCDriver* faderDriver)
    : cQObjectCppOwned(parent)
    , mColour(InactiveColour())
    , mTextColour(ActiveColour())
    , mMuteSwitchDriver(muteSwitchDriver)
    , mFaderDriver(faderDriver)
{
}

cIOGridCellBackend::~cIOGridCellBackend() = default;

void cIOGridCellBackend::Activate()
{
    // The guard keeps a repeated call from emitting signals for a cell that is already on.
    if (mActive)
        return;
    mActive = true;
    mColour = ActiveColour();
    mTextColour = InactiveColour();
    emit activeChanged();
    emit colourChanged();
    emit textColourChanged();
}

void cIOGridCellBackend::Deactivate()
{
    // Clearing mActive is enough for a later Activate to pass its guard and set both colours
    // afresh.
    mActive = false;
    mDisplayed = false;
    emit activeChanged();
    emit displayedChanged();
}

void cIOGridCellBackend::SetValue(bool on, int row, int column)
{
    if (on != mActive) {
        mActive = on;
        mColour = on ? ActiveColour() : InactiveColour();
        mTextColour = on ? InactiveColour() : ActiveColour();
        emit activeChanged();
        emit colourChanged();
        emit textColourChanged();
    }
    // Runs for a cell that was already on too, so SetValue(true, 7, 2) moves an active cell from
    // row 3 to row 7 without touching its colours.
    if (on) {
        mDisplayed = true;
        mRow = row;
        mColumn = column;
        emit rowChanged();
        emit columnChanged();
    } else {
        // The row and column keep their last values while the cell is off.
        mActive = false;
        mDisplayed = false;
        emit activeChanged();
    }
    emit displayedChanged();
}

void cIOGridCellBackend::SetPosition(int row, int column)
{
    if (row != mRow) {
        mRow = row;
        emit rowChanged();
    }
    if (column != mColumn) {
        mColumn = column;
        emit columnChanged();
    }
}

void cIOGridCellBackend::SetDisplayed(bool displayed)
{
    if (displayed == mDisplayed)
        return;
    mDisplayed = displayed;
    emit displayedChanged();
}

bool cIOGridCellBackend::SetText(const QString& text)
{
    if (text == mText)
        return false;
    mText = text;
    emit textChanged();
    return true;
}
