// The hardware name tables of hardware info blocks: 16 hardware types, each with up to 30 ids.
// Types and ids outside the tables get a readable "unknown" name.
#pragma once

#include <string>

namespace rlmdeck {

inline constexpr int kHardwareTypes = 16;
inline constexpr int kHardwareIds = 30;

// Name of each hardware type.
extern const char* const htype[kHardwareTypes];
// Name of id i of type t at hid[t][i]; the empty text after the last id a type uses.
extern const char* const hid[kHardwareTypes][kHardwareIds];

// Name of hardware type `t`, or "Unknown type %d" for a type outside the table.
std::string HardwareTypeName(int t);
// Name of id `i` of type `t`, or "Unknown id %d" for an id the table does not name.
std::string HardwareIdName(int t, int i);

}  // namespace rlmdeck
