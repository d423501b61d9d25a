/*
 * Connects playback requests to the engine and reports the players' states to other objects. A
 * request acts on the engine at once and asks for a tick; ActionTick then compares the engine's
 * state with mReportedState and informs the difference. The engine is held by reference and must
 * outlive this manager.
 */
#include "UnitFirmware/Core/Features/Playback/PemblePlaybackManager.h"

#include "UnitFirmware/Core/Features/Playback/AudioPlayback.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QFileInfo>

cPemblePlaybackManager::cPemblePlaybackManager(cNonVolatileStorageManager& storage, cAudioPlayback& engine,
                                               const QString& audioFolder)
    : cPlaybackManager(storage, true, audioFolder)
    , mEngine(engine)
{
    // Starting from the engine's present state keeps the first tick from reporting a change that
    // did not happen.
    for (int i = 0; i < kNumberOfPlayers; ++i)
        mPlayers[size_t(i)].mReportedState = mEngine.PlayerState(UBYTE(i));
    // The players' states change only through this manager's requests: the tick that reports a
    // change is asked for with the request.
    TickOnlyForUploads();
}

cPemblePlaybackManager::~cPemblePlaybackManager()
{
    Unregister();
}

void cPemblePlaybackManager::InformPlayer(UBYTE player, cPlayback::ePlaybackState state)
{
    const sPlayer& p = mPlayers[player];
    InformPlaybackState(player, p.mTrack, p.mChannel, state, p.mName);
}

void cPemblePlaybackManager::StartPlaying(cPlayback::eChannel channel, UWORD track)
{
    const QString path = GetFilePath(track);
    // Without a file the method ends before the engine or a player's record is touched, so the
    // current track stays as it is.
    if (path.isEmpty()) {
        DEBUG_NOTIF_TRACE("Could not find filename for track %d", track);
        return;
    }
    const QString name = TrackNameOfFileName(QFileInfo(path).fileName());
    const UBYTE player = mEngine.PlayAudioFile(path, channel);
    RequestOwnTick();
    // An index outside the players has no record to update, and using it would write past
    // mPlayers.
    if (player >= kNumberOfPlayers)
        return;
    // Player 0's earlier track has been replaced: it is shown ending first.
    if (player == 0 && mPlayers[0].mReportedState != cPlayback::Idle)
        InformPlayer(0, cPlayback::Idle);
    // The record is overwritten only after the ending was informed, because InformPlayer takes
    // track, channel and name from it. The new track is first shown with the last reported state;
    // the tick follows with the engine's state if that differs.
    sPlayer& p = mPlayers[player];
    p.mName = name;
    p.mTrack = track;
    p.mChannel = channel;
    InformPlayer(player, p.mReportedState);
}

void cPemblePlaybackManager::StopAllSlots() { }

void cPemblePlaybackManager::RequestChangePlaybackState(UBYTE slot, cPlayback::ePlaybackState state)
{
    if (slot >= kNumberOfPlayers)
        return;
    RequestOwnTick(); // the next tick reports the player's new state
    switch (state) {
    case cPlayback::Playing: mEngine.ResumePlaying(slot); break;
    case cPlayback::Paused: mEngine.PausePlaying(slot); break;
    case cPlayback::Idle: mEngine.StopPlaying(slot); break;
    }
}

// The new state is noted before it is informed, so a change is reported once. Several changes
// between two ticks give one report of the last: Playing, then Paused, is seen only as Paused.
void cPemblePlaybackManager::ActionTick()
{
    for (int i = 0; i < kNumberOfPlayers; ++i) {
        const cPlayback::ePlaybackState state = mEngine.PlayerState(UBYTE(i));
        sPlayer& p = mPlayers[size_t(i)];
        if (state != p.mReportedState) {
            p.mReportedState = state;
            InformPlayer(UBYTE(i), state);
        }
    }
    cPlaybackManager::ActionTick();
}

void cPemblePlaybackManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                             UWORD sourceMethod)
{
    if (sourceMethod != PARAM_PLAYBACK_STATE) {
        cPlaybackManager::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    for (int i = 0; i < kNumberOfPlayers; ++i) {
        const sPlayer& p = mPlayers[size_t(i)];
        // The engine's state decides whether track details are sent, so an idle player shows no
        // old track. Otherwise mReportedState is sent, the state other objects were last told, and
        // a change still waiting reaches everyone with the next tick.
        if (mEngine.PlayerState(UBYTE(i)) == cPlayback::Idle)
            SendPlaybackStateTo(connectionId, handle, destinationMethod, UBYTE(i), 0, cPlayback::MonoLeft,
                                cPlayback::Idle, QString());
        else
            SendPlaybackStateTo(connectionId, handle, destinationMethod, UBYTE(i), p.mTrack, p.mChannel,
                                p.mReportedState, p.mName);
    }
}
