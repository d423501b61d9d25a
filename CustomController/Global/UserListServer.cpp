/*
 * Replies to a subscription to the user list parameter with a single message: a count byte, then a
 * name and a password flag for each listed profile. Permission and profiles are read from the
 * service on each request, so nothing is cached here and the service must outlive this object.
 */
#include "CustomController/Global/UserListServer.h"

#include "CustomController/Global/ConfigManager.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"

namespace CustomController {

cUserListServer::cUserListServer(const std::string& name, cConfigManager* service)
    : cNetObject(name.c_str(), 1, false, false)
    , mService(service)
{
}

cUserListServer::~cUserListServer()
{
    Unregister();
}

void cUserListServer::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod != P_USER_LIST) {
        DEBUG_ERR_TRACE("No matching method at this level.");
        return;
    }
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    mReplyMessage.SetLength(0);
    // A refusal is sent as a count of zero, which reads the same as a list without active users.
    if (!mService->AllowUserLists()) {
        mReplyMessage.AppendDataBufferUBYTE(0);
        SyscallSendMessage(mReplyMessage);
        return;
    }
    // The count is one byte; a unit has at most 32 profiles, so a longer list is cut at 255.
    const UWORD users = mService->NumberOfUserProfiles();
    // The count precedes the entries, so a first pass counts and the second stops at that number.
    UBYTE count = 0;
    for (UWORD i = 0; i < users && count < 255; ++i)
        if (mService->UserIsActive(i))
            ++count;
    mReplyMessage.AppendDataBufferUBYTE(count);
    UBYTE listed = 0;
    for (UWORD i = 0; i < users && listed < count; ++i) {
        if (!mService->UserIsActive(i))
            continue;
        const std::string name = mService->UserName(i);
        mReplyMessage.AppendDataBufferString(name.c_str());
        mReplyMessage.AppendDataBufferUBYTE(mService->UserHasPassword(i) ? 1 : 0);
        ++listed;
    }
    SyscallSendMessage(mReplyMessage);
}

} // namespace CustomController
