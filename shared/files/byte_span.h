// A stretch of bytes that something else owns: an input's bytes, a header's first bytes, a
// sampling's 8-bit samples. Passed by value; it keeps nothing alive itself.
#pragma once

#include <cstddef>
#include <cstdint>

// `length` bytes at `data`, kept alive by their owner for as long as the span is used.
struct ByteSpan {
  const uint8_t* data = nullptr;
  size_t length = 0;
};
