// The slow-input search's families as it prints them: a reader pastes the
// printed line into --measure or --write, so the line must give back the
// same family, and that family the same text.
#include "slow_family.h"

#include <gtest/gtest.h>

#include <string>

using namespace kelvogen::slowsearch;

namespace {

using R = Segment::Repeat;

// Every kind of repeat, and the bytes the line escapes.
TEST(SlowFamily, ItsLineGivesItBack) {
  const Family families[] = {
      {{"/*y#*/", R::kDown}, {"/* a/*y#*/", R::kUp}, {" end */", R::kOnce}},
      {{"/", R::kMore, 40}, {"t#*/\n", R::kUp}},
      {{"a\"b\\\"]", R::kUp}, {"", R::kOnce}, {"[up \"x\"]", R::kMore, 0}},
  };
  for (const Family& family : families) {
    const std::string line = Describe(family);
    SCOPED_TRACE(line);
    const std::optional<Family> back = ParseFamily(line);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(Describe(*back), line);
    EXPECT_EQ(Generate(*back, 3), Generate(family, 3));
  }
}

TEST(SlowFamily, ItsTextRepeatsEachSegmentByTheCounter) {
  const Family family = {
      {"<#>", R::kUp}, {"d#", R::kDown}, {"m", R::kMore, 2}, {"#!", R::kOnce}};
  EXPECT_EQ(Generate(family, 2),
            "<00000001><00000002>d00000002d00000001mmmm00000000!");
  // 20 bytes a step and 11 that do not repeat: 991 bytes at 49.
  EXPECT_EQ(CounterFor(family, 1000), 49u);
  EXPECT_EQ(Generate(family, 49).size(), 991u);
  EXPECT_EQ(CounterFor({{"a{b:c}", R::kOnce}}, 1000), 0u);
}

TEST(SlowFamily, WhatIsNotALineIsRefused) {
  for (const char* text : {"", " ", "up \"a\"", "[up \"a\"", "[up \"a]",
                           "[up a]", "[sideways \"a\"]", "[more \"a\"]",
                           "[more+ \"a\"]", "[up \"a\"] x", "[up \"a\\\"]"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseFamily(text).has_value());
  }
}

}  // namespace
