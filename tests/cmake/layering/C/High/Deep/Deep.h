/*
 * Defines deep() inline, so several sources can include it without clashing definitions.
 */
#pragma once
inline int deep() { return 3; }
