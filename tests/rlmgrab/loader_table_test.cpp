// The loader table: every loader type has one row the driver can look up, and the rows select
// loaders in the order the switches are ranked.
#include "rlmgrab/loader_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using rlmgrab::Grab;

TEST(LoaderTable, EveryTypeHasOneCompleteRow) {
  std::set<int32_t> types;
  for (int32_t i = 0; i < rlmgrab::kLoaderCount; ++i) {
    const rlmgrab::Loader& l = rlmgrab::Loaders()[i];
    SCOPED_TRACE(l.short_name);
    EXPECT_TRUE(types.insert(l.type).second) << "two rows for one type";
    EXPECT_EQ(rlmgrab::FindLoader(l.type), &l);
    EXPECT_EQ(std::strlen(l.short_name), 5u);  // the report lines' columns
    EXPECT_NE(l.decode, nullptr);
    EXPECT_NE(l.chosen, nullptr);
  }
  for (int32_t t = rlmgrab::kRom; t <= rlmgrab::kZoids; ++t) EXPECT_NE(rlmgrab::FindLoader(t), nullptr) << t;
  EXPECT_EQ(rlmgrab::FindLoader(rlmgrab::kNoLoader), nullptr);
}

TEST(LoaderTable, EachSwitchSelectsItsRowAndRomComesFirst) {
  for (int32_t i = 0; i < rlmgrab::kLoaderCount; ++i) {
    const rlmgrab::Loader& l = rlmgrab::Loaders()[i];
    Grab g;
    g.rom = 0;
    g.*l.chosen = 1;
    EXPECT_EQ(rlmgrab::SelectLoader(g), l.type) << l.short_name;
    g.rom = 2;
    EXPECT_EQ(rlmgrab::SelectLoader(g), rlmgrab::kRom) << l.short_name;
  }
  Grab none;
  none.rom = 0;
  EXPECT_EQ(rlmgrab::SelectLoader(none), rlmgrab::kNoLoader);
}
