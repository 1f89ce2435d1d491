// A site view's overlays and its window surface, which the image library draws into from any thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <thread>

#include "BaseDraw.h"
#include "SiteOverlayLayout.h"
#include "port/ui_thread.h"
#include "qrv_test/screenshot.h"
#include "qrv_test/station_folder.h"
#include "qrv_test/test_application.h"

TEST(SiteViewTest, ResultOverlayFollowsTheResult) {
  qrv::test::TestApplication();
  CBaseDraw view(2);
  const struct {
    int code;
    const char* text;
    const char* headline;
  } cases[] = {{0, "", "PASS"}, {999, "STOP", "STOP"}, {0, "STOP", "STOP"}, {5, "Focus NG", "FAIL"}, {0, "Stop", "PASS"}};
  for (const auto& c : cases) {
    view.DrawResultText(c.code, c.text);
    EXPECT_EQ(view.ResultHeadline(), c.headline) << c.code << " " << c.text;
  }
  view.ClearResultText();
  EXPECT_EQ(view.ResultHeadline(), "");
}

TEST(SiteViewTest, SiteLabelFollowsTheSiteAndParaOptions) {
  qrv::test::TestApplication();
  const qrv::test::StationFolder station;
  const struct {
    bool siteDraw;
    bool paraDraw;
    bool ready;
    const char* label;
  } cases[] = {{true, false, true, "D"}, {true, true, true, "D - 2"}, {false, true, true, ""}, {true, false, false, ""}};
  for (const auto& c : cases) {
    CBaseDraw view(3);
    EXPECT_FALSE(view.FirstPaintDone());
    view.SetSiteLabelSwitch(c.ready);
    view.DrawSiteLabel(DrawOptions{.siteDraw = c.siteDraw, .paraDraw = c.paraDraw}, 2);
    EXPECT_EQ(view.SiteLabelText(), c.label) << c.siteDraw << c.paraDraw << c.ready;
  }
}

// Each colour field keeps its low eight bits, as every other label's does: a negative field still gives a colour.
TEST(SiteViewTest, SiteLabelColourKeepsTheLowEightBitsOfEachField) {
  qrv::test::TestApplication();
  const qrv::test::StationFolder station;
  station.Write("Ref/M/Controller.ini", "[USER_INIT]\r\nSITE_DRAW_FONT=50.0.0.0.-1.300.-256.0.0\r\n");
  CBaseDraw view(0);
  view.SetSiteLabelSwitch(true);
  view.DrawSiteLabel(DrawOptions{.siteDraw = true}, 0);
  const QColor colour = view.SiteLabelColour();
  EXPECT_TRUE(colour.isValid());
  EXPECT_EQ(colour, QColor(255, 44, 0));
}

TEST(SiteViewTest, AlignmentListEntriesGiveTheirTextDrawingFlags) {
  const struct {
    int index;
    int flags;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 4}, {7, 32}, {12, 1024}, {14, 4096}, {15, 0}, {-1, 0}};
  for (const auto& c : cases) EXPECT_EQ(CBaseDraw::ToDrawTextFlags(c.index), c.flags) << c.index;
}

TEST(SiteViewTest, SurfaceFollowsTheViewSizeAndWorkersDrawIntoIt) {
  qrv::test::TestApplication();
  auto view = std::make_unique<CBaseDraw>(0);
  view->resize(320, 240);
  view->show();
  QCoreApplication::processEvents();
  port::Surface* surface = view->Surface();
  {
    const std::lock_guard lock(surface->Mutex());
    EXPECT_EQ(surface->Width(), 320);
    EXPECT_EQ(surface->Height(), 240);
  }
  std::thread worker([surface] {
    const std::lock_guard lock(surface->Mutex());
    surface->Image().fill(Qt::green);
    surface->RequestRepaint();
  });
  worker.join();
  view.reset();  // a repaint queued for a view that is gone does nothing
  QCoreApplication::processEvents();
}

namespace {

const QColor kNoteColour(255, 228, 0);
const QColor kFailColour(255, 0, 0);

// The view's pixels of that colour, as the operator sees them, within the rectangle.
int PixelsOf(const QImage& shown, const QColor& colour, const QRect& within) {
  int count = 0;
  const QRect inside = within.intersected(shown.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      if (shown.pixelColor(x, y) == colour) ++count;
  return count;
}

}  // namespace

// "Before Image" for an item without a picture says which picture is missing: the whole name stays in the
// view, a name without spaces broken across lines where it is wider than the view, never cut at its edges.
TEST(SiteViewTest, AMissingCapturePictureNamesItWholeInANarrowView) {
  qrv::test::TestApplication();
  const qrv::test::StationFolder station;
  for (const char* name : {"Focus", "Velkara_InitMemoryItem", "A_Very_Long_Item_Name_Without_Any_Space_In_It",
                           "item with words that wrap at spaces"}) {
    CBaseDraw view(0);
    view.resize(300, 490);
    view.show();
    QCoreApplication::processEvents();
    view.DrawCaptureImage(name);
    const QImage shown = view.grab().toImage();
    EXPECT_GT(PixelsOf(shown, kNoteColour, shown.rect()), 0) << name << ": no message drawn";
    EXPECT_EQ(PixelsOf(shown, kNoteColour, QRect(0, 0, 4, shown.height())) +
                  PixelsOf(shown, kNoteColour, QRect(shown.width() - 4, 0, 4, shown.height())),
              0)
        << name << ": the message is cut at the view's sides";
    const QString note = view.OverlayLayout().note.text;
    EXPECT_TRUE(note.contains(QString(name) + ".jpg")) << note.toStdString();
    if (std::string(name) == "Velkara_InitMemoryItem") qrv::test::SaveScreenshot(view, "site_view_missing_capture_long_name");
  }
}

// A site that fails while its view says that the capture picture is missing shows both: the note, the judgement
// and its description each in a place of its own, in a tile of eight sites as in one view over the whole area,
// whichever came first.
TEST(SiteViewTest, AFailureBesideAMissingCapturePictureCoversNeitherText) {
  qrv::test::TestApplication();
  const qrv::test::StationFolder station;
  station.Write("Ref/M/Controller.ini", "[USER_INIT]\r\nRESULT_MSG_FONT=100.0.0.0.0.0.0.0.0\r\n"
                                        "RESULT_DESC_MSG_FONT=100.0.0.0.0.0.0.0.0\r\n");
  const struct {
    QSize size;
    bool judgedFirst;
  } cases[] = {{QSize(300, 490), false}, {QSize(300, 490), true}, {QSize(622, 505), false},
               {QSize(1245, 1010), true}, {QSize(160, 120), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size.width() << "x" << c.size.height()
                                      << (c.judgedFirst ? " judged first" : ""));
    CBaseDraw view(0);
    view.resize(c.size);
    view.show();
    QCoreApplication::processEvents();
    if (c.judgedFirst) view.DrawResultText(5, "Focus NG");
    view.DrawCaptureImage("Velkara_InitMemoryItem");
    if (!c.judgedFirst) view.DrawResultText(5, "Focus NG");
    QCoreApplication::processEvents();

    const SiteOverlayLayout layout = view.OverlayLayout();
    ASSERT_FALSE(layout.headline.box.isEmpty());
    ASSERT_FALSE(layout.detail.box.isEmpty());
    // As drawn: none of the note's colour where the judgement and its description are.
    const QImage shown = view.grab().toImage();
    EXPECT_EQ(PixelsOf(shown, kNoteColour, layout.headline.box.united(layout.detail.box)), 0)
        << "the note shows through the judgement";
    EXPECT_GT(PixelsOf(shown, kFailColour, layout.headline.box), 0);

    ASSERT_FALSE(layout.note.box.isEmpty()) << "the note is not drawn";
    EXPECT_FALSE(layout.note.box.intersects(layout.headline.box)) << "the judgement lies over the note";
    EXPECT_FALSE(layout.note.box.intersects(layout.detail.box)) << "the description lies over the note";
    EXPECT_FALSE(layout.headline.box.intersects(layout.detail.box));
    EXPECT_GT(PixelsOf(shown, kNoteColour, layout.note.box), 0);
    EXPECT_EQ(PixelsOf(shown, kFailColour, layout.note.box), 0);
    if (c.size == QSize(300, 490) && !c.judgedFirst)
      qrv::test::SaveScreenshot(view, "site_view_missing_capture_and_fail");
  }
}

// Once a run takes the view out of capture mode, the note goes with the next paint.
TEST(SiteViewTest, TheMissingPictureNoteEndsWithTheCaptureMode) {
  qrv::test::TestApplication();
  const qrv::test::StationFolder station;
  CBaseDraw view(1);
  view.resize(300, 240);
  view.show();
  QCoreApplication::processEvents();
  view.DrawCaptureImage("Focus");
  EXPECT_FALSE(view.OverlayLayout().note.box.isEmpty());
  view.SetCapturedImage(false);
  EXPECT_TRUE(view.OverlayLayout().note.box.isEmpty());
  const QImage shown = view.grab().toImage();
  EXPECT_EQ(PixelsOf(shown, kNoteColour, shown.rect()), 0);
}
