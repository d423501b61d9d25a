#pragma once

namespace nProgramVersion {
/// The system's own version text: the application name, the pages and the event-log export show it.
constexpr const char* kText = "V1.41 - Rev. 78129";
} // namespace nProgramVersion
