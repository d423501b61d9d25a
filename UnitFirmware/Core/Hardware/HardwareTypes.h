#pragma once

#include "VNNet/Core/VNTypes.h"

#include <cstdint>
#include <mutex>

/// A 64-bit word: one DSP program instruction or one 64-bit register slot.
using ULONGLONG = std::uint64_t;

/// The recursive mutex a unit root lends to the drivers that share one hardware link.
using TCriticalSection = std::recursive_mutex;
