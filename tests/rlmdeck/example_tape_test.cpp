// The bundled example tape is exactly what the image builder makes, and rlmdeck reads it whole.
#include "support/example_tape.h"

#include <gtest/gtest.h>

#include "deck_run.h"
#include "support/run_program.h"

TEST(ExampleTape, BundledFileIsTheBuildersImage) {
  ASSERT_TRUE(FileExists(ExampleTapePath()))
      << "make it with: build/bin/rlmdeck_tests --gtest_also_run_disabled_tests "
         "--gtest_filter=ExampleTape.DISABLED_Write";
  EXPECT_EQ(ReadFileBytes(ExampleTapePath()), ExampleTape());
}

TEST(ExampleTape, ListsWithoutWarnings) {
  auto run = rlmdeck_test::RunDeck(ExampleTape(), {"/one"});
  EXPECT_EQ(run.output.find("-- Warning"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("-- Error"), std::string::npos) << run.output;
  EXPECT_EQ(run.deck.numblocks, 15);
}

// Writes the bundled copy (run on purpose only, see above).
TEST(ExampleTape, DISABLED_Write) { WriteFileBytes(ExampleTapePath(), ExampleTape()); }
