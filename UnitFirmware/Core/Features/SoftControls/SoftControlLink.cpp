#include "UnitFirmware/Core/Features/SoftControls/SoftControlLink.h"

#include "UnitFirmware/Core/Features/SoftControls/SoftSwitchControl.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

void QueueSoftControlLink(const char* sourcePath, UWORD sourceParameter, const char* destinationPath,
                          UWORD destinationParameter, bool sync, bool bidirectional, bool remove)
{
    if (!gSystemBuilder) {
        DEBUG_ERR_TRACE("No system builder to link \"%s\" to \"%s\"", sourcePath ? sourcePath : "(null)",
                        destinationPath ? destinationPath : "(null)");
        return;
    }
    sParameterLinkingCommand command;
    command.SourceParam = sourceParameter;
    command.DestParam = destinationParameter;
    command.SetSourcePath(sourcePath ? sourcePath : "");
    command.SetDestinationPath(destinationPath ? destinationPath : "");
    command.Sync = sync ? 1 : 0;
    command.Bidirect = bidirectional ? 1 : 0;
    command.Remove = remove ? 1 : 0;
    command.mLinkFailedCallback = &cSoftSwitchControl::LinkFailedCallback;
    gSystemBuilder->AddLinkCommandToList(command, bidirectional);
}
