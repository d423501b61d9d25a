#pragma once

#include "VNNet/Core/NetObject.h"

#include <string>

namespace CustomController {

class cConfigManager;

/// "Custom Controller User List Server": answers a runner's synchronised subscription to its one
/// parameter with the active users (name and whether each has a password), when the
/// configuration allows user lists. Made, owned and deleted by the configuration service.
/// Syscall thread.
class cUserListServer : public cNetObject
{
public:
    static constexpr const char* kName = "Custom Controller User List Server";
    static constexpr UWORD P_USER_LIST = 4096;

    cUserListServer(const std::string& name, cConfigManager* service);
    ~cUserListServer() override;

    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

private:
    cConfigManager* const mService; // not owned
};

} // namespace CustomController
