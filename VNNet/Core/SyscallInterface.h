#pragma once

#include "VNNet/Core/SyscallPollLock.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNTypes.h"

#include <string>

class cConnectionTableInterface;
class cVNNetMessage;

// The free functions through which the rest of the system creates, reaches and locks the
// networked-object framework. The send functions themselves are in SyscallSend.h.

/// The program's system builder; set before the Syscall and tick threads start, cleared after.
extern cSystemBuilder* gSystemBuilder;

/// Makes the connection table on first use. The transport layer installs it; until then the
/// framework runs without connections.
using tConnectionTableFactory = cConnectionTableInterface* (*)();
void SetConnectionTableFactory(tConnectionTableFactory factory);

/// Creates the registry router and, when asked, the system builder ("VNNet System Builder", cache
/// 200, the given behaviour, no delegate). Returns the connection table: the factory's, else the
/// installed one, else null. A second call reports and creates nothing.
cConnectionTableInterface* InitialiseSyscall(
    cConnectionTerminatedBehaviourDelegate::eConnectionTerminatedBehaviour behaviour, bool createSystemBuilder);
/// The connection table, made by the factory on first use when one is set.
cConnectionTableInterface* NetworkInitialise();
/// Installs a builder; one already installed stays, with a report.
void SetSystemBuilder(cSystemBuilder* builder);
/// Deletes the builder, then the router. Every other networked object must be gone and the
/// Syscall and tick threads stopped.
void UninitialiseSyscall();

/// Whether the tick thread may post ticks. Any thread.
bool SyscallGetStartTicks();
void SyscallSetStartTicks(bool start);

/// Has the connection holding the message's id send it as a datagram; dropped when there is none.
void SendNetworkDatagramMessage(const cVNNetMessage& message);
/// Messages waiting in the registry queue. Read without any lock, so it never waits for a
/// delivery or a poster; a count taken while others post or dispatch is at once out of date.
ULONG SyscallGetNumberOfMessagesInBuffer();
// SyscallMessagesPollLock, SyscallMessagesPollUnLock and SyscallMessagesPollLockHeldByThisThread
// are declared in SyscallPollLock.h.
/// Until the messages queued so far, and what their deliveries queue in turn, are delivered
/// (cRegistryRouter::WaitUntilQueueDelivered). Never with the poll lock held.
bool SyscallWaitUntilQueueDelivered(int timeoutMs);
/// Host name of the connection holding connectionId; empty when there is none.
std::string NetworkGetHostNameFromConnId(UWORD connectionId);
