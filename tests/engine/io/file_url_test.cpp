// file:// addresses go through the project's one percent-encoder.
#include <gtest/gtest.h>

#include "engine/core/percent_encoding.h"
#include "engine/io/paths.h"

namespace lt {
namespace {

TEST(FileUrl, EscapesEachSegmentWithTheSharedEncoder) {
  EXPECT_EQ(Paths::FileUrl("/tmp/a b/c#d%e?f"), "file:///tmp/a%20b/c%23d%25e%3Ff");
  EXPECT_EQ(Paths::FileUrl("/tmp/a b/c#d%e?f"), "file://" + PercentEncodePath("/tmp/a b/c#d%e?f"));
}

}  // namespace
}  // namespace lt
