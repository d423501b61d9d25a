/*
 * Sends a scene as a fixed run of messages and rebuilds one from replies in the same order:
 * header, filter block, data length, data chunks. The upload runs in one call and opens with a
 * start message that carries the scene number. The download is a state machine: each reply goes to
 * SceneGotInfo, which returns true once the last data byte is in. After a failure, replies are
 * ignored until NewScene is called.
 */
#include "Common/Scenes/SceneUploaderDownloader.h"

#include "Common/Scenes/Scene.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

cSceneUploaderDownloader::cSceneUploaderDownloader(cUnitScene& scene)
    : mScene(scene)
{
}

cSceneUploaderDownloader::~cSceneUploaderDownloader() = default;

bool cSceneUploaderDownloader::SendScene(UWORD connection, UWORD handle, UWORD sceneNumber, UWORD source)
{
    // 0xFFFF names no connection and no object: a lookup that failed leaves it.
    if (connection == 0xFFFF || handle == 0xFFFF)
        return false;
    cVNNetMessage message;
    message.SetConnectionId(connection);
    message.SetDestination(handle);
    message.SetSource(source);
    message.SetMethod(CMD_SCENE_UPLOAD_START);
    message.AppendDataBufferUWORD(sceneNumber);
    SyscallSendMessage(message);

    // The method and the addressing above are set once and serve all the messages that follow,
    // whose kind shows only in their order.
    message.SetMethod(CMD_SCENE_UPLOAD);
    mScene.mHeader.CreateVNNetMessage(message);
    SyscallSendMessage(message);

    message.SetLength(cUnitSceneSafesOrRecallFilter::GetMessageLength());
    int position = 0;
    mScene.mSafesOrRecallFilter.AddSceneSafesOrRecallFilterToVNNetMessage(message, position);
    SyscallSendMessage(message);

    mScene.mData.CreateLengthVNNetMessage(message);
    SyscallSendMessage(message);
    unsigned int at = 0;
    // CreateVNNetMessage advances the position, which ends the loop. Empty data sends no chunk
    // after its length message.
    while (at < mScene.mData.GetLength()) {
        mScene.mData.CreateVNNetMessage(message, at);
        SyscallSendMessage(message);
    }
    return true;
}

void cSceneUploaderDownloader::NewScene()
{
    // A finished download leaves the step at 3 or more, so without this reset the next scene's
    // header would be taken as a data chunk.
    mStep = 0;
    mPosition = 0;
    mFailed = false;
}

bool cSceneUploaderDownloader::SceneGotInfo(cVNNetMessage& reply)
{
    if (mFailed)
        return false;
    switch (mStep) {
    case 0: ExtractSceneHeader(reply); return false;
    case 1: ExtractSceneFilters(reply); return false;
    case 2: return ExtractSceneDataLength(reply);
    // Covers step 3 and above, since each chunk adds one.
    default: return ExtractSceneData(reply);
    }
}

void cSceneUploaderDownloader::Fail(const char* why)
{
    DEBUG_ERR_TRACE("Scene download abandoned at step %d: %s", int(mStep), why);
    // No half-received data stays behind for an owner that would store or send it.
    mScene.mData.Reset();
    // Only the data is dropped; a header or filter block already received stays in the scene.
    mFailed = true;
    mStep = 0;
    mPosition = 0;
}

void cSceneUploaderDownloader::ExtractSceneHeader(cVNNetMessage& reply)
{
    if (!mScene.mHeader.UnpackVNNetMessage(reply)) {
        Fail("a short header");
        return;
    }
    mPosition = 0;
    mStep = 1;
}

void cSceneUploaderDownloader::ExtractSceneFilters(cVNNetMessage& reply)
{
    int position = 0;
    if (!mScene.mSafesOrRecallFilter.GetSceneSafesOrRecallFilterFromVNNetMessage(reply, position)) {
        Fail("a short recall-filter block");
        return;
    }
    mStep = 2;
}

bool cSceneUploaderDownloader::ExtractSceneDataLength(cVNNetMessage& reply)
{
    if (!mScene.mData.UnpackLengthVNNetMessage(reply)) {
        Fail("a bad data length");
        return false;
    }
    mPosition = 0;
    mStep = 3;
    // No chunk follows empty data, so the download is complete here.
    return mScene.mData.GetLength() == 0;
}

bool cSceneUploaderDownloader::ExtractSceneData(cVNNetMessage& reply)
{
    unsigned int position = mPosition;
    if (!mScene.mData.UnpackVNNetMessage(reply, position)) {
        Fail("a chunk past the data length");
        return false;
    }
    mPosition = position;
    // Empty chunks must not wrap the step round to the header.
    if (mStep < 0xFF)
        ++mStep;
    // With 80,000 bytes in chunks of 35,000 the position goes to 35,000, 70,000 and 80,000, and
    // the third reply returns true.
    return mPosition == mScene.mData.GetLength();
}
