#pragma once

namespace vntest {

/// Moves this test program, before its main, into namespaces of its own (an unprivileged user
/// namespace with its own network, holding only its loopback, brought up; its own System V IPC
/// and mounts): the unit's fixed ports and the offline units' locks are then this program's
/// alone, whatever runs beside it on the machine (the program itself running an offline unit),
/// and the programs it starts share them with it. It starts the program again under `unshare`
/// with the same arguments, in the same process. Where the system refuses such namespaces the
/// program goes on where it is, saying so. True when inside.
///
/// Linked in through the object library vn_private_network, whose initialiser calls it.
bool EnterPrivateNetwork();

} // namespace vntest
