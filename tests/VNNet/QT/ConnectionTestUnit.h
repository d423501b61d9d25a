#pragma once

// What the connection tests and their unit-side helper process agree on.

#include "VNNet/Core/VNNetMethods.h"
#include "VNNet/Core/VNTypes.h"

namespace nTestUnit {

/// The helper's networked object, reached as "<host>/TestUnitObject".
constexpr const char* kObjectName = "TestUnitObject";
/// Payload: one UWORD. The object answers kEchoReply with it to the sender, then changes its
/// parameter 0 (method PARAMETER_BASE) to it, informing every subscriber.
constexpr UWORD kEcho = NON_PARAMETER_BASE + 1;
constexpr UWORD kEchoReply = NON_PARAMETER_BASE + 2;

} // namespace nTestUnit
