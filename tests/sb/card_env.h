// Test set-up for the card driver: where the emulated card sits (BLASTER) and where its sound
// goes (RLMAUDIO), with a fresh emulated machine for every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "shared/sb/platform.h"
#include "shared/sb/sb.h"

class CardTest : public ::testing::Test {
 protected:
  // nullptr leaves the variable unset.
  static void UseCard(const char* blaster, const char* audio = "null") {
    if (blaster)
      setenv("BLASTER", blaster, 1);
    else
      unsetenv("BLASTER");
    if (audio)
      setenv("RLMAUDIO", audio, 1);
    else
      unsetenv("RLMAUDIO");
    PowerCycle();
  }
  void TearDown() override { PowerCycle(); }

  static std::vector<PortAccess> Writes(const std::vector<PortAccess>& log) {
    std::vector<PortAccess> w;
    for (const PortAccess& a : log)
      if (a.write) w.push_back(a);
    return w;
  }
  // The bytes written to one port, in order.
  static std::vector<int> BytesTo(const std::vector<PortAccess>& log, uint16_t port) {
    std::vector<int> v;
    for (const PortAccess& a : log)
      if (a.write && a.port == port) v.push_back(a.value);
    return v;
  }
};
