/*
 * Drives an external player by writing one-character commands to its control file, while mState
 * mirrors what the player should be doing. A slot starts in Playing; Play and Pause move it
 * between Playing and Paused, and Stop asks for the end but leaves the state to Tick.
 * OpenControlFile must have succeeded first, because SendCommand drops commands while no file is
 * held.
 */
#include "UnitFirmware/Core/Features/Playback/PlaybackSlot.h"

#include "Common/Qt/ShellCommands.h"
#include "UnitFirmware/Core/Features/Playback/PlaybackManager.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

cPlaybackSlot::cPlaybackSlot(UBYTE index, UWORD track, cPlayback::eChannel channel, bool splitMono, const QString& path)
    : mIndex(index)
    , mTrack(track)
    , mChannel(channel)
    , mName(cPlaybackManager::TrackNameOfFileName(QFileInfo(path).fileName()))
{
    Q_UNUSED(splitMono); // the plug was chosen when the player started
}

cPlaybackSlot::~cPlaybackSlot() = default;

bool cPlaybackSlot::OpenControlFile(const QString& path)
{
    // The file becomes the slot's own after it has opened, so a failed attempt leaves an earlier
    // control file in use.
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        DEBUG_ERR_TRACE("Could not open player control file %s", qPrintable(path));
        return false;
    }
    mControlFile = std::move(file);
    return true;
}

void cPlaybackSlot::SendCommand(const char* command)
{
    if (!mControlFile)
        return;
    mControlFile->write(command);
    mControlFile->flush();
}

void cPlaybackSlot::Play()
{
    // Pause sends the same space, so the command is a toggle: without this test a second Play
    // would pause the player.
    if (mState != cPlayback::Paused)
        return;
    SendCommand(" ");
    mState = cPlayback::Playing;
}

void cPlaybackSlot::Pause()
{
    if (mState != cPlayback::Playing)
        return;
    SendCommand(" ");
    mState = cPlayback::Paused;
}

void cPlaybackSlot::Stop()
{
    // The state stays as it is here; Idle is set by Tick.
    if (mState != cPlayback::Idle)
        SendCommand("q");
}

void cPlaybackSlot::RequestStateChange(cPlayback::ePlaybackState state)
{
    switch (state) {
    case cPlayback::Idle: Stop(); break;
    case cPlayback::Paused: Pause(); break;
    case cPlayback::Playing: Play(); break;
    }
}

void cPlaybackSlot::Tick()
{
    // The unit here runs no player process: nothing ever reports an end.
    if (!CheckShellCommand(0, false))
        return;
    int exitCode = 0;
    QString output;
    QString error;
    GetShellCommandOutput(&exitCode, &output, &error, 0);
    mState = cPlayback::Idle;
}

QString cPlaybackSlot::AlsaPlugString(cPlayback::eChannel channel, bool splitMono)
{
    // Without split mono the channel does not matter; with it, a channel other than MonoLeft or
    // MonoRight ends in the empty string.
    if (!splitMono)
        return QStringLiteral("asrc");
    if (channel == cPlayback::MonoLeft)
        return QStringLiteral("asrc_1");
    if (channel == cPlayback::MonoRight)
        return QStringLiteral("asrc_2");
    DEBUG_ERR_TRACE("Unrecognised playback channel");
    return QString();
}
