/*
 * Saves and loads a scene as a version byte followed by header, recall filters and data, so
 * reading has to take the blocks in the order they were written. cScene drives that sequence, and
 * cUnitScene supplies the filter block in the middle. Rescan derives six header flags from the
 * filters and the data records, so the header matches them only if it runs after they change.
 */
#include "Common/Scenes/Scene.h"

#include "Common/Scenes/SceneStreamIO.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QIODevice>

#include <cstring>

cScene::~cScene() = default;

void cScene::Reset()
{
    mHeader.Reset();
    mData.Reset();
}

// The base class has no filter block: nothing to write or read, which is not a device failure.
bool cScene::StoreRecallFilters(QIODevice&) const
{
    DEBUG_ERR_TRACE("Base class should never be called");
    return true;
}

bool cScene::RestoreRecallFilters(QIODevice&)
{
    DEBUG_ERR_TRACE("Base class should never be called");
    return true;
}

bool cScene::WriteStream(QIODevice& device) const
{
    const char version = char(kStreamVersion);
    const bool written = device.write(&version, 1) == 1;
    const bool header = mHeader.WriteStream(device);
    const bool filters = StoreRecallFilters(device);
    const bool data = mData.WriteStream(device);
    // The results are combined only here, so every block is attempted even after a failure, and
    // false can leave a partial stream on the device.
    return written && header && filters && data;
}

bool cScene::ReadStream(QIODevice& device)
{
    const UBYTE version = nSceneStream::ReadByte(device);
    // Checked before any block is read, so a mismatch leaves the scene's contents as they were.
    if (version != kStreamVersion) {
        DEBUG_ERR_TRACE("Invalid Scene Version: %d", version);
        return false;
    }
    // A block that fails does not stop the next one: each reader consumed what it read.
    const bool header = mHeader.ReadStream(device);
    const bool filters = RestoreRecallFilters(device);
    const bool data = mData.ReadStream(device);
    return header && filters && data;
}

void cUnitScene::Reset()
{
    cScene::Reset();
    mSafesOrRecallFilter.Reset();
}

bool cUnitScene::StoreRecallFilters(QIODevice& device) const
{
    return mSafesOrRecallFilter.WriteStream(device);
}

bool cUnitScene::RestoreRecallFilters(QIODevice& device)
{
    return mSafesOrRecallFilter.ReadStream(device);
}

bool cUnitScene::Rescan(const cMixerConfigurationBase& configuration)
{
    bool embedded = false;
    bool playback = false;
    bool external = false;
    // One walk finds all four objects; it stops, reported, at a damaged record.
    mData.WalkRecords([&](const sSceneRecord& record) {
        // Each flag is sticky: once a name has matched, later records cannot clear it.
        embedded = embedded || std::strcmp(record.name, kEmbeddedSceneRecallObjectName) == 0;
        playback = playback || std::strcmp(record.name, kPlaybackManagerObjectName) == 0;
        external = external || std::strcmp(record.name, kSceneCustomMIDIObjectName) == 0 ||
                   std::strcmp(record.name, kCustomIPSendObjectName) == 0;
        return true;
    });

    bool changed = false;
    // Compares before assigning, and changed never goes back to false, so one differing flag of
    // the six is enough to return true.
    auto set = [&changed](bool& flag, bool value) {
        changed = changed || flag != value;
        flag = value;
    };
    set(mHeader.mAnyFiltersSet, mSafesOrRecallFilter.AreAnyFiltersSet(configuration));
    set(mHeader.mAllFiltersSet, mSafesOrRecallFilter.AreAllFiltersSet(configuration));
    set(mHeader.mHasEmbeddedRecall, embedded);
    set(mHeader.mHasData, mData.GetLength() != 0);
    set(mHeader.mHasTrackPlayback, playback);
    set(mHeader.mHasExternalControl, external);
    return changed;
}

QIODevice& operator<<(QIODevice& device, const cScene& scene)
{
    scene.WriteStream(device);
    return device;
}

QIODevice& operator>>(QIODevice& device, cScene& scene)
{
    // The result is dropped here; a caller that needs to know of a failure calls ReadStream
    // itself.
    scene.ReadStream(device);
    return device;
}
