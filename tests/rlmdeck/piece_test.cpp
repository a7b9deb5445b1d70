/*
 * Compares the number fields that Piece builds with what snprintf prints for the same value and
 * width. Small lambdas make a new Piece for each field, so no text carries over between checks.
 * Dense ranges come first, then the limits of the integer types.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "rlmdeck/deck.h"
#include "rlmdeck/report.h"

namespace rlmdeck {
namespace {

std::string Printf(const char* fmt, auto... args) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

// The report's fields are built without printf; they must give exactly printf's characters.
TEST(Piece, FieldsPrintAsPrintfDoes) {
  Deck d;
  auto dec = [&](int64_t v, int width) { return std::string(Piece(d).Dec(v, width).text()); };
  auto hex = [&](uint64_t v, int width) { return std::string(Piece(d).Hex(v, width).text()); };
  auto seconds = [&](int64_t ms) { return std::string(Piece(d).Seconds(ms).text()); };
  // Every pause a 16-bit field can hold, and its negatives, in seconds.
  for (int64_t ms = -70000; ms <= 70000; ++ms)
    ASSERT_EQ(seconds(ms), Printf("%2.3f", static_cast<double>(ms) / 1000.0)) << ms;
  // Steps of 997 lead from -200000 to -600, then steps of 1 to 1100, then 997 again.
  for (int64_t v = -200000; v <= 20000000; v += v > -1100 && v < 1100 ? 1 : 997) {
    for (int width : {0, 3, 5, 6}) {
      ASSERT_EQ(dec(v, width), Printf("%*lld", width, static_cast<long long>(v)));
      if (v >= 0) {
        ASSERT_EQ(hex(static_cast<uint64_t>(v), width),
                  Printf("%*llX", width, static_cast<unsigned long long>(v)));
      }
    }
  }
  for (int64_t v : {INT64_MIN, INT64_MIN + 1, int64_t{INT32_MIN}, int64_t{INT32_MAX}, INT64_MAX}) {
    EXPECT_EQ(dec(v, 5), Printf("%5lld", static_cast<long long>(v)));
    // A double holds these values exactly, which is not so for every 64-bit one.
    if (v >= INT32_MIN && v <= INT32_MAX) {
      EXPECT_EQ(seconds(v), Printf("%2.3f", static_cast<double>(v) / 1000.0));
    }
  }
  // The width is a minimum: all 16 digits appear.
  EXPECT_EQ(hex(UINT64_MAX, 5), "FFFFFFFFFFFFFFFF");
  for (unsigned v : {0u, 9u, 10u, 0x5Au, 0xFFu, 0x100u, 0xABCDu})
    EXPECT_EQ(std::string(Piece(d).Hex2(v).text()), Printf("%02X", v));
}

}  // namespace
}  // namespace rlmdeck
