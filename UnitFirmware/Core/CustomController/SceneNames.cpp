/*
 * Answers subscriptions to scene names and keeps the subscribers current. A new subscription
 * reaches UpdateNewObject, which looks the name up the first time, caches it and replies with it.
 * A change notice arrives over the link that ConnectToSceneManager queues; EntrypointMessage hands
 * it to SceneHeaderChanged, which reads the name again and passes it on only if it differs. Both
 * paths share mCache, whose entries are added by the first subscription to a scene and never
 * removed.
 */
#include "UnitFirmware/Core/CustomController/SceneNames.h"

#include "UnitFirmware/Core/Scenes/UnitSceneManager.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include <algorithm>
#include <cstring>

namespace CustomController {

// 501 parameters: 4096 for the notice and 4097 to 4596 for the names.
cSceneNames::cSceneNames(cUnitSceneManager* sceneManager)
    : cNetObject(kName, kNumberOfScenes + 1, false, false)
    , mSceneManager(sceneManager)
{
}

cSceneNames::~cSceneNames()
{
    Unregister();
}

void cSceneNames::ConnectToSceneManager()
{
    if (!gSystemBuilder)
        return;
    sParameterLinkingCommand command;
    command.SourceParam = 4100;
    command.DestParam = M_SCENE_HEADER_CHANGED;
    command.SetSourcePath(cUnitSceneManager::kName);
    command.SetDestinationPath(kName);
    gSystemBuilder->AddLinkCommandToList(command, false);
}

void cSceneNames::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() == M_SCENE_HEADER_CHANGED) {
        SceneHeaderChanged(message);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

std::string cSceneNames::FetchName(int scene) const
{
    return mSceneManager ? mSceneManager->GetSceneName(UWORD(scene)) : std::string();
}

void cSceneNames::SceneHeaderChanged(const cVNNetMessage& message)
{
    // The payload is exactly one UWORD, the scene number; other lengths are ignored.
    if (message.GetLength() != 2)
        return;
    const int scene = message.GetDataBufferUWORD(0);
    // A scene without an entry needs no work here: its first subscription fetches the name as it
    // is then.
    const auto cached = mCache.find(scene);
    if (cached == mCache.end())
        return;
    std::string name = FetchName(scene);
    if (name == cached->second)
        return;
    cached->second = name;
    // Name and NUL; a name too long for a message is cut rather than sent past the buffer.
    const size_t length = std::min<size_t>(name.size(), 0xFFFE);
    std::string payload(name, 0, length);
    payload.push_back('\0');
    // At most 0xFFFE bytes of name plus the NUL give 0xFFFF, the largest length a UWORD holds.
    InformOtherObjects(UWORD(M_FIRST_NAME + scene), reinterpret_cast<const UBYTE*>(payload.data()),
                       UWORD(payload.size()));
}

void cSceneNames::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetMethod(destinationMethod);
    if (sourceMethod < M_FIRST_NAME || sourceMethod > M_LAST_NAME) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    // Parameter 4099 gives scene 4099 - 4097 = 2.
    const int scene = sourceMethod - M_FIRST_NAME;
    auto cached = mCache.find(scene);
    if (cached == mCache.end())
        cached = mCache.emplace(scene, FetchName(scene)).first;
    const std::string& name = cached->second;
    const UWORD length = UWORD(std::min<size_t>(name.size(), 0xFFFE) + 1);
    mReplyMessage.SetLength(length);
    std::memcpy(mReplyMessage.GetDataBuffer(), name.data(), length - 1);
    mReplyMessage.GetDataBuffer()[length - 1] = 0;
    SyscallSendMessage(mReplyMessage);
}

} // namespace CustomController
