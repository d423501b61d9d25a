#pragma once

#include "VNNet/Core/VNTypes.h"

/// Queues with the system builder a link from sourceParameter of sourcePath to the subscriber
/// destinationPath under destinationParameter, with the soft controls' empty failure callback
/// (a control whose link fails has no effect); reports and links nothing without a builder.
void QueueSoftControlLink(const char* sourcePath, UWORD sourceParameter, const char* destinationPath,
                          UWORD destinationParameter, bool sync, bool bidirectional, bool remove = false);

/// The unit objects soft controls act on, and their parameters that more than one kind uses.
namespace nSoftControlTargets {
constexpr const char* kMixer = "Mixer";
constexpr const char* kMixMixer = "Mix Mixer";
constexpr const char* kRoomCombiner = "Room Combiner";
constexpr const char* kRoomDividers = "Room Dividers";
constexpr const char* kSceneManager = "Unit Scene Manager";
constexpr const char* kPlaybackManager = "Playback Manager";
constexpr UWORD kSceneRecall = 4096;
constexpr const char* kMIDIManager = "MIDI Manager";
/// The MIDI manager's off-node MIDI input.
constexpr UWORD kMIDIInput = 4096;
} // namespace nSoftControlTargets
