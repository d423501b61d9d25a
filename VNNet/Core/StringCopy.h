#pragma once

#include <cstddef>

// Bounded string copies for paths and names. Named for this project so that they never collide
// with the C library's strlcpy/strlcat, which newer C libraries declare and older ones lack.

/// Copies at most size - 1 characters and terminates when size is not 0; returns the source's
/// length, so a result not below size means the copy was cut.
size_t VNStrlcpy(char* destination, const char* source, size_t size);
/// Appends to the text in destination (its length counted up to size) what still fits with the
/// terminator; returns the length it tried to make.
size_t VNStrlcat(char* destination, const char* source, size_t size);
