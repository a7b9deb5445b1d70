// The loader table: every loader type has one complete row the driver can look up, the rows
// select loaders in the order the switches are ranked, and each row's switch word reaches it.
#include "rlmgrab/loader_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

using rlmgrab::Grab;
using rlmgrab::Loader;

TEST(LoaderTable, EveryTypeHasOneCompleteRow) {
  std::set<int32_t> types;
  for (int32_t i = 0; i < rlmgrab::kLoaderCount; ++i) {
    const Loader& l = rlmgrab::Loaders()[i];
    SCOPED_TRACE(l.short_name);
    EXPECT_TRUE(types.insert(l.type).second) << "two rows for one type";
    EXPECT_EQ(rlmgrab::FindLoader(l.type), &l);
    EXPECT_EQ(std::strlen(l.short_name), 5u);  // the report lines' columns
    EXPECT_NE(l.decode, nullptr);
    ASSERT_NE(l.option.word, nullptr);
    EXPECT_GE(static_cast<int32_t>(std::strlen(l.option.word)), l.option.key);
    // The steps that go in pairs.
    EXPECT_EQ(l.group != nullptr, l.group_line != nullptr);
    EXPECT_TRUE(!l.chain_over || l.chain_end);
  }
  for (int32_t t = 0; t < rlmgrab::kLoaderTypes; ++t)
    EXPECT_NE(rlmgrab::FindLoader(t), nullptr) << t;
  EXPECT_EQ(rlmgrab::FindLoader(rlmgrab::kNoLoader), nullptr);
}

TEST(LoaderTable, EachSwitchSelectsItsRowAndRomComesFirst) {
  for (int32_t i = 0; i < rlmgrab::kLoaderCount; ++i) {
    const Loader& l = rlmgrab::Loaders()[i];
    Grab g;
    g.chosen[rlmgrab::kRom] = 0;
    g.chosen[l.type] = 1;
    EXPECT_EQ(rlmgrab::SelectLoader(g), l.type) << l.short_name;
    g.chosen[rlmgrab::kRom] = 2;
    EXPECT_EQ(rlmgrab::SelectLoader(g), rlmgrab::kRom) << l.short_name;
  }
  Grab none;
  none.chosen[rlmgrab::kRom] = 0;
  EXPECT_EQ(rlmgrab::SelectLoader(none), rlmgrab::kNoLoader);
}

TEST(LoaderTable, EveryRowsWordAndItsKeyAloneSelectItsLoader) {
  // The whole word and its shortest form: "/" and the key's characters.
  for (int32_t i = 0; i < rlmgrab::kLoaderCount; ++i) {
    const Loader& l = rlmgrab::Loaders()[i];
    const std::string word = l.option.word;
    for (const std::string& form : {"/" + word, "/" + word.substr(0, l.option.key)}) {
      SCOPED_TRACE(form);
      std::vector<std::string> args{form};
      if (l.option.value) args.push_back(std::to_string(l.option.value->most));
      args.push_back("a.tap");
      Grab g;
      g.chosen[rlmgrab::kRom] = 0;
      ASSERT_TRUE(rlmgrab::ParseCommandLine(g, args));
      EXPECT_NE(g.chosen[l.type], 0);
      EXPECT_EQ(rlmgrab::SwitchTakesValue(form), l.option.value != nullptr);
      // The usage text lists the switch as its row says.
      const std::string usage = rlmgrab::UsageText();
      EXPECT_TRUE(!l.option.usage || usage.find(l.option.usage) != std::string::npos);
    }
  }
}
