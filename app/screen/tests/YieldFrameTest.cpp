// Where the Yield window's frame goes: the largest part of the screen's free area beside what must stay in reach.
#include <gtest/gtest.h>

#include "YieldWindow.h"

TEST(YieldFrameTest, TakesTheLargestBandBesideWhatStaysInReach) {
  const QRect screen(0, 0, 1920, 1080);
  struct Case {
    const char* name;
    QRect available;
    QRect keepClear;
    // The frame FrameClearOf is expected to return for this available area and keep-clear
    // rectangle.
    QRect frame;
  };
  // In the first case the buttons span y 70 to 112, so the band below (1080 − 112 = 968 high)
  // beats the 70 above it. An empty keep-clear rectangle, or one lying outside the available area,
  // leaves the whole area as the frame.
  const Case cases[] = {
      {"buttons near the top: below them", screen, QRect(1480, 70, 214, 42), QRect(0, 112, 1920, 968)},
      {"buttons near the bottom: above them", screen, QRect(1480, 1000, 214, 42), QRect(0, 0, 1920, 1000)},
      {"buttons at the left, full height: right of them", screen, QRect(0, 0, 300, 1080), QRect(300, 0, 1620, 1080)},
      {"buttons at the right, full height: left of them", screen, QRect(1700, 0, 220, 1080), QRect(0, 0, 1700, 1080)},
      {"a task bar's share left out", QRect(0, 0, 1200, 760), QRect(757, 69, 214, 42), QRect(0, 111, 1200, 649)},
      {"a screen beside the first", QRect(1920, 0, 1200, 800), QRect(2677, 69, 214, 42), QRect(1920, 111, 1200, 689)},
      {"nothing to keep clear", screen, QRect(), screen},
      {"buttons on another screen", screen, QRect(2500, 70, 214, 42), screen},
  };
  // Each case's name is printed with its failure, so a wrong band shows which layout broke.
  for (const Case& c : cases) EXPECT_EQ(YieldWindow::FrameClearOf(c.available, c.keepClear), c.frame) << c.name;
}
