// Whether the boards fit in the files korvel-load may open.
#include "OpenFileBudget.h"

#include <gtest/gtest.h>

namespace korvel::cli {
namespace {

// Each board adds the same amount, and that amount is at least seven. The trace adds exactly one
// file, and the third argument adds one for one: 10 instead of 3 adds 7.
TEST(OpenFileBudget, GrowsWithEveryBoardAndTheTrace) {
    const std::size_t one = openFilesNeeded(1, false, 3);
    EXPECT_GE(one, 3u + 7u) << "a board holds seven files at once";
    EXPECT_EQ(openFilesNeeded(2, false, 3) - one,
              openFilesNeeded(3, false, 3) - openFilesNeeded(2, false, 3));
    EXPECT_GE(openFilesNeeded(2, false, 3) - one, 7u);
    EXPECT_EQ(openFilesNeeded(1, true, 3), one + 1);
    EXPECT_EQ(openFilesNeeded(1, false, 10), one + 7);
}

// No shortfall when the limit equals the need, and a single file too few gives the message. The
// message uses the singular "board needs" for one board.
TEST(OpenFileBudget, RefusesInOneLineOnlyWhatDoesNotFit) {
    const std::size_t needed = openFilesNeeded(200, false, 4);
    EXPECT_EQ(openFileShortfall(200, false, 4, needed), std::nullopt);
    EXPECT_EQ(openFileShortfall(200, false, 4, needed - 1),
              "200 boards need " + std::to_string(needed) + " open files, but the limit is " +
                  std::to_string(needed - 1) + " (ulimit -Hn)");
    EXPECT_EQ(openFileShortfall(1, false, 4, 8),
              "1 board needs " + std::to_string(openFilesNeeded(1, false, 4)) +
                  " open files, but the limit is 8 (ulimit -Hn)");
}

} // namespace
} // namespace korvel::cli
