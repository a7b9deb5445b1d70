// The names of the loaders rlmgrab decodes: one type per row of the loader table
// (loader_table.h), which also indexes each loader's switch setting in GrabSettings::chosen.
#pragma once

#include <cstdint>

namespace rlmgrab {

// Loader types (values of nextblock and previousblock). The usage text lists the loaders'
// switches in this order; a new loader takes the next number, before kLoaderTypes.
enum LoaderType : int32_t {
  kRom = 0, kStt = 1, k180 = 2, k720 = 3, kAce = 4, kErebus = 5, kPlayers = 6, kNova = 7,
  kOcean = 8, kMastertronic = 9, kKettle = 10, kRainbird = 11, kZoids = 12,
  kLoaderTypes,  // how many there are
  kNoLoader = -1,
};

}  // namespace rlmgrab
