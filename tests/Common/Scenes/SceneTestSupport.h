#pragma once

#include "Common/Scenes/Scene.h"
#include "VNNet/Core/VNNetMessage.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <cstring>
#include <memory>
#include <string>

// Scenes for the record and stream tests: streams in memory, records appended by hand, and the
// scene the golden file "NamedScene.dat" holds.

namespace scenetest {

inline QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// A message whose payload is bytes.
inline cVNNetMessage MessageOf(const QByteArray& bytes)
{
    cVNNetMessage message(UWORD(bytes.size()));
    if (!bytes.isEmpty())
        std::memcpy(message.GetDataBuffer(), bytes.constData(), size_t(bytes.size()));
    return message;
}

/// A message's payload.
inline QByteArray Payload(const cVNNetMessage& message)
{
    return QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()), message.GetLength());
}

inline QByteArray Stream(const cScene& scene)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(scene.WriteStream(buffer));
    return bytes;
}

struct sReadResult
{
    bool ok;
    qint64 consumed;
};

/// Reads a scene stream from bytes; the reader's result and how many bytes it took.
inline sReadResult ReadStream(cScene& scene, const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    const bool ok = scene.ReadStream(buffer);
    return {ok, buffer.pos()};
}

/// Appends one record (length word, name, NUL, status) by hand, as the engine lays them out.
inline void AppendRecord(cSceneData& data, const std::string& name, const std::string& status)
{
    const unsigned int at = data.GetLength();
    const unsigned int length = unsigned(name.size() + 1 + status.size());
    UBYTE* out = data.GetBuffer() + at;
    out[0] = UBYTE(length >> 8);
    out[1] = UBYTE(length);
    std::memcpy(out + 2, name.c_str(), name.size() + 1);
    std::memcpy(out + 2 + name.size() + 1, status.data(), status.size());
    ASSERT_TRUE(data.SetLength(at + 2 + length));
}

inline std::string MixerStatus()
{
    std::string status;
    for (int i = 0; i < 300; ++i)
        status.push_back(char(i % 251));
    return status;
}

/// The scene of "NamedScene.dat": a name, a UTF-8 description, mixed flags, two clear filter
/// flags and three records, the last longer than 255 bytes.
inline std::unique_ptr<cUnitScene> NamedScene()
{
    auto scene = std::make_unique<cUnitScene>();
    cSceneHeader& header = scene->mHeader;
    header.mName = "Lobby Evening";
    header.mDescription = "Speech with background music; caf\xC3\xA9";
    header.mLocked = true;
    header.mHasData = true;
    header.mAnyFiltersSet = true;
    header.mAllFiltersSet = false;
    header.mHasEmbeddedRecall = false;
    header.mHasTrackPlayback = true;
    header.mHasExternalControl = true;
    scene->mSafesOrRecallFilter.mInputFilters[0].mXPtLevel[1] = false;  // serial position 15
    scene->mSafesOrRecallFilter.mMixFilters[0].mPriorityInputs = false; // serial position 13056
    AppendRecord(scene->mData, "Playback Manager", std::string("\1\2\3\4\5", 5));
    AppendRecord(scene->mData, "Custom IP Send", std::string("\0\xFF", 2));
    AppendRecord(scene->mData, "Mixer", MixerStatus());
    return scene;
}

// Where the blocks of the named scene's stream lie.
constexpr int kHeaderVersionAt = 1;
constexpr int kHeaderBodyAt = 2;
constexpr int kHeaderFlagsAt = kHeaderBodyAt + 320;
constexpr int kHeaderSentinelAt = kHeaderBodyAt + 327;
constexpr int kFilterVersionAt = 330;
constexpr int kDataVersionAt = kFilterVersionAt + 1 + 33158;
constexpr int kDataLengthAt = kDataVersionAt + 1;
constexpr int kDataAt = kDataLengthAt + 4;
constexpr int kNamedDataLength = 351;
constexpr int kNamedStreamLength = kDataAt + kNamedDataLength + 1;

inline bool SameScene(const cUnitScene& a, const cUnitScene& b)
{
    return a.mHeader == b.mHeader && a.mData == b.mData && a.mSafesOrRecallFilter == b.mSafesOrRecallFilter;
}

} // namespace scenetest
