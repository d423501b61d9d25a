#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QList>
#include <QtCore/QObject>

#include <deque>
#include <vector>

class cConnectedUnit;
class cGridSelectionTabsBackend;

/// One place a processing block lives: an input channel, a whole zone or one crossover way of a
/// zone. ways names a way's objects (the zone's number of crossover ways); -1 for an input, 0 or
/// the zone's count for a whole zone.
struct sCopyResetLocation
{
    int mInput = -1;
    int mZone = -1;
    int mWay = -1;
    int mWays = -1;

    static sCopyResetLocation Input(int input) { return {input, -1, -1, -1}; }
    static sCopyResetLocation Zone(int zone, int ways = 0) { return {-1, zone, -1, ways}; }
    static sCopyResetLocation Way(int zone, int way, int ways) { return {-1, zone, way, ways}; }
    bool IsInput() const { return mInput >= 0; }
    bool IsZone() const { return mInput < 0 && mZone >= 0 && mWay < 0; }
    bool IsWay() const { return mInput < 0 && mZone >= 0 && mWay >= 0; }
    bool operator==(const sCopyResetLocation& other) const
    {
        return mInput == other.mInput && mZone == other.mZone && mWay == other.mWay && mWays == other.mWays;
    }
};

/// Copies the settings of one processing block from one location to others, and resets a block
/// to its defaults, on the connected unit, through the unit objects' current stores: it finds the
/// objects by name, asks the source for its store and hands that to each target, or tells an
/// object to take its defaults. Actions queue and run one at a time.
/// Made and released by the object graph (under the poll lock); invokables on the GUI thread,
/// messages on the Syscall thread; the queue and its state only under the poll lock.
class cCopyResetBackend : public cQObjectCppOwned, public cNetObject
{
    Q_OBJECT

public:
    enum eChannelCopyResetMode
    {
        CHANNEL_COPY_PEQ = 0,
        CHANNEL_COPY_SELECTOR = 1,
        CHANNEL_COPY_DELAY = 2,
        CHANNEL_COPY_LIMITER = 3,
        CHANNEL_COPY_GEQ = 4,
        CHANNEL_COPY_PEQ2 = 5,
        CHANNEL_COPY_COMP = 6,
        CHANNEL_COPY_GATE = 7,
        CHANNEL_COPY_ANC = 8,
    };
    Q_ENUM(eChannelCopyResetMode)

    /// The unit object of a block at a location.
    enum eChannelCopyResetObject
    {
        OBJECT_PEQ = 0,
        OBJECT_GEQ_AS_PEQ = 1,
        OBJECT_SOURCE_SELECTOR = 2,
        OBJECT_DELAY = 3,
        OBJECT_LIMITER = 4,
        OBJECT_GEQ = 5,
        OBJECT_COMPRESSOR = 6,
        OBJECT_GATE = 7,
        OBJECT_GATE_SIDE_CHAIN_FILTER = 8,
        OBJECT_AMBIENT_NOISE_COMPENSATOR = 9,
        OBJECT_NONE = 10,
    };

    /// Where an action is.
    enum eState
    {
        STATE_IDLE = 0,
        STATE_RESET_SEEKING = 1,
        STATE_COPY_SEEKING_SOURCE = 2,
        STATE_COPY_AWAITING_STORE = 3,
        STATE_COPY_DELIVERING = 4,
    };

    static constexpr int kPathSize = 128;
    static constexpr int kLastMode = CHANNEL_COPY_ANC;

    /// name: the network object's name ("SM Copy Reset").
    cCopyResetBackend(const char* name, cConnectedUnit& unit);
    ~cCopyResetBackend() override;

    /// Leaves the registry at once (the queued actions are dropped), goes with the event loop.
    void UnregisterAndDeleteLater();

    // The copy popups of the forms: "From" picks the source, "To" the targets.
    Q_INVOKABLE cGridSelectionTabsBackend* createInputCopyFromGridSelection(int Input, int mode);
    Q_INVOKABLE cGridSelectionTabsBackend* createInputCopyToGridSelection(int Input, int mode);
    Q_INVOKABLE cGridSelectionTabsBackend* createZoneCopyFromGridSelection(int Zone, int mode);
    Q_INVOKABLE cGridSelectionTabsBackend* createZoneCopyToGridSelection(int Zone, int mode);
    Q_INVOKABLE cGridSelectionTabsBackend* createZoneWayCopyFromGridSelection(int Zone, int Way, int mode);
    Q_INVOKABLE cGridSelectionTabsBackend* createZoneWayCopyToGridSelection(int Zone, int Way, int mode);
    /// The answer of a "copy from" popup.
    Q_INVOKABLE void gridItemChosen(int gridType, int param1, int param2);
    /// The answer of a "copy to" popup: param1, param2 of each chosen item in turn.
    Q_INVOKABLE void gridItemsChosen(int gridType, QList<int> items);
    Q_INVOKABLE void resetInputElement(int WhichInput, int mode);
    Q_INVOKABLE void resetZoneElement(int WhichZone, int mode);
    Q_INVOKABLE void resetWayElement(int WhichZone, int WhichWay, int mode);

    /// The popup of a mode for a location; null, with a report, for a mode or location the unit
    /// does not have.
    cGridSelectionTabsBackend* createCopyGridSelection(int mode, bool from, int input, int zone, int way);

    // ---- The queue ----
    void ApplyCopyMode(const sCopyResetLocation& source, const std::vector<sCopyResetLocation>& targets, int mode);
    void ApplyCopyObject(const sCopyResetLocation& source, const std::vector<sCopyResetLocation>& targets,
                         eChannelCopyResetObject object);
    void ApplyResetMode(const sCopyResetLocation& location, int mode);
    void ApplyResetObject(const sCopyResetLocation& location, eChannelCopyResetObject object);
    /// Turns a location into its stereo right partner; false (location untouched) when it is not
    /// the left of a pair.
    bool GetStereoRHSLocation(sCopyResetLocation& location) const;
    /// The objects of a mode; with forReset the second object a reset leaves alone is none.
    static bool GetPrimaryAndSecondaryObjectForMode(int mode, eChannelCopyResetObject& primary,
                                                    eChannelCopyResetObject& secondary, bool forReset);
    /// The object's path on the connected unit; false (empty path) when the location has no such
    /// object.
    bool SetObjectPath(char* out, const sCopyResetLocation& location, eChannelCopyResetObject object) const;

    // ---- The popups' numbers ----
    /// 256 X + 32 (way + 1) + mode, X = (input + 1) 2M + zone + 1, M the unit's mixes.
    static int GridType(int mode, int input, int zone, int way, int mixes);
    /// False for a number no popup of this unit makes.
    static bool DecodeGridType(int gridType, int mixes, int& mode, int& input, int& zone, int& way);

    void EntrypointMessage(cVNNetMessage& message) override;
    virtual void FoundObject(UWORD connection, UWORD handle);

    /// Poll lock held (tests).
    int State() const { return mState; }
    size_t QueuedActions() const { return mActions.size(); }

private:
    struct sAction
    {
        sCopyResetLocation mSource;
        std::vector<sCopyResetLocation> mTargets;
        bool mReset = false;
        eChannelCopyResetObject mObject = OBJECT_NONE;
    };

    /// Poll lock held from here on.
    void Queue(sAction action);
    void BeginAction();
    void NextAction();
    void FindObject(const char* path);
    void SeekCurrentTargets();

    int NumberOfWays(int zone) const;
    bool IsStereoLHSInput(int input) const;
    bool IsStereoLHSZone(int zone) const;
    /// Whether the location is one the unit has (input, zone and way within its counts).
    bool IsValidLocation(const sCopyResetLocation& location) const;
    /// The location an item of a popup stands for; false when it names none.
    bool LocationOfItem(int param1, int param2, sCopyResetLocation& location) const;
    /// The popup's own location from its number; false when it names none.
    bool OwnLocation(int gridType, int& mode, sCopyResetLocation& own, bool& hasOwn) const;
    /// The GEQ form a zone or way runs (PEQ2 when its block runs as a parametric EQ).
    int ResetGEQMode(QObject* geqForm, int mode) const;

    cConnectedUnit& mUnit;
    // Under the poll lock.
    std::deque<sAction> mActions;
    eState mState = STATE_IDLE;
    int mAwaitedReplies = 0;
    cVNNetMessage mStoredMessage;
    cVNNetMessage mSendMessage;
};
