#pragma once

// Shared by the playback tests: a temporary audio folder and store, message helpers, and a
// manager whose playing operations are recorded.

#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Features/Playback/PlaybackManager.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/FrameworkSupport.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace playbacktest {

using tBytes = std::vector<UBYTE>;

inline QByteArray Pattern(int size, int seed = 3)
{
    QByteArray bytes(size, Qt::Uninitialized);
    unsigned value = unsigned(seed);
    for (int i = 0; i < size; ++i) {
        value = value * 1103515245u + 12345u;
        bytes[i] = char(value >> 16);
    }
    return bytes;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

/// Sends method with payload from (connection 0, source) to the object and delivers the queue.
inline void Send(UWORD destination, UWORD method, const tBytes& payload, UWORD source)
{
    cVNNetMessage message;
    message.SetConnectionId(0);
    message.SetDestination(destination);
    message.SetSource(source);
    message.SetMethod(method);
    if (!payload.empty())
        message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
    SyscallSendMessage(message);
    vntest::cFrameworkScope::PollAll();
}

inline tBytes Word(UWORD value)
{
    return {UBYTE(value >> 8), UBYTE(value)};
}

/// A track list payload read back: (number, UTF-8 name) in order; false when malformed.
inline bool ParseTrackList(const tBytes& payload, std::vector<std::pair<int, std::string>>* tracks)
{
    tracks->clear();
    if (payload.size() < 2)
        return false;
    const size_t count = size_t(payload[0] << 8 | payload[1]);
    size_t at = 2;
    for (size_t i = 0; i < count; ++i) {
        if (at + 2 > payload.size())
            return false;
        const int number = payload[at] << 8 | payload[at + 1];
        at += 2;
        size_t end = at;
        while (end < payload.size() && payload[end] != 0)
            ++end;
        if (end == payload.size())
            return false;
        tracks->emplace_back(number, std::string(payload.begin() + long(at), payload.begin() + long(end)));
        at = end + 1;
    }
    return at == payload.size();
}

/// A playback manager whose playing operations are recorded rather than carried out.
class cRecordingPlaybackManager : public cPlaybackManager
{
public:
    cRecordingPlaybackManager(cNonVolatileStorageManager& storage, bool oldCodesAreStereo, const QString& folder)
        : cPlaybackManager(storage, oldCodesAreStereo, folder)
    {
        // No players to watch, as on the 64-channel unit: the tick runs only for an upload.
        TickOnlyForUploads();
    }
    ~cRecordingPlaybackManager() override { Unregister(); }

    void StartPlaying(cPlayback::eChannel channel, UWORD track) override { mStarts.emplace_back(channel, track); }
    void StopAllSlots() override { ++mStops; }
    void RequestChangePlaybackState(UBYTE slot, cPlayback::ePlaybackState state) override
    {
        mRequests.emplace_back(slot, state);
    }
    void SetSplitMonoConfiguration() override { ++mSplitMonoConfigurations; }

    std::vector<std::pair<cPlayback::eChannel, UWORD>> mStarts;
    std::vector<std::pair<UBYTE, cPlayback::ePlaybackState>> mRequests;
    int mStops = 0;
    int mSplitMonoConfigurations = 0;
};

/// A temporary folder holding the audio folder "AudioFiles" and the non-volatile store file.
struct sPlaybackFolders
{
    QTemporaryDir root;
    QString audio = root.path() + "/AudioFiles";
    QString storePath = root.path() + "/nvram.bin";

    std::unique_ptr<cNonVolatileStorageManager> MakeStore(bool zero = false) const
    {
        return std::make_unique<cNonVolatileStorageManager>(storePath, 4096, zero, false);
    }
};

} // namespace playbacktest
