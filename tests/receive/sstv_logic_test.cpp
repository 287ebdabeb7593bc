// The SSTV screens' line logic on its own: sync runs that start lines and
// pictures on the B/W screen, the gallery cells, and the colour screen's
// component starts, colour order, line store and picture-key settings.
#include <string>

#include "receive_fixture.h"

namespace receive_test {
namespace {

using namespace vorda;

class BwSstvLogic : public ReceiveTest {
 protected:
  void SetUp() override {
    ReceiveTest::SetUp();
    start_graphics();
    core.mode = 15;
    set_colour_sstv_receive();
    sstv_bw.row_limit = 150;
    sstv_bw.column_limit = core.sstv_cell_w;
    core.sstv_slot = 0;
  }
  // Feeds n samples with the sync indication as given.
  bool feed(int n, bool sync) {
    bool quiet = false;
    for (int i = 0; i < n; ++i) quiet = bw_sstv_after_sample(sync);
    return quiet;
  }
};

TEST_F(BwSstvLogic, ALineNeedsSixSyncSamplesAfterColumn80) {
  set_rx_row(5);
  set_rx_column(100);
  feed(5, true);
  feed(1, false);
  EXPECT_EQ(rx_row(), 5);  // five samples of sync are not a line
  feed(6, true);
  EXPECT_EQ(rx_row(), 6);
  EXPECT_EQ(rx_column(), 1);  // reset at the line start, then advanced
  feed(1, false);
  // Before column 80 no sync starts a line.
  set_rx_column(70);
  feed(8, true);
  EXPECT_EQ(rx_row(), 6);
  feed(20, true);  // the column passes 80 while the sync lasts
  EXPECT_EQ(rx_row(), 7);
}

TEST_F(BwSstvLogic, APictureStartNeedsALongSyncAfterTwentyLines) {
  pc::graph::put_pixel(200, 20, gray(9));  // in cell 1, cleared at the picture start
  set_rx_row(25);
  set_rx_column(120);
  // The line start at run 6 resets the column; the run must still last when
  // the column has passed 80 again.
  feed(85, true);
  feed(1, false);
  EXPECT_EQ(core.sstv_slot, 0);
  EXPECT_EQ(rx_row(), 26);
  set_rx_column(120);
  feed(90, true);
  EXPECT_EQ(core.sstv_slot, 1);
  EXPECT_EQ(rx_row(), 0);
  EXPECT_EQ(core.sstv_cell_x, 160);
  EXPECT_EQ(core.sstv_cell_y, 0);
  EXPECT_EQ(pixel(200, 20), 0);

  // Twenty lines or fewer: no picture start.
  // (the two line starts of the long sync bring row 18 to 20)
  feed(1, false);
  set_rx_row(18);
  set_rx_column(120);
  feed(90, true);
  EXPECT_EQ(core.sstv_slot, 1);
}

TEST_F(BwSstvLogic, GalleryCellsAndWrap) {
  struct Cell {
    uint8_t slot;
    uint16_t x, y;
    int x1, y1, x2, y2;
  };
  const Cell cells[] = {{0, 0, 0, 0, 0, 160, 150},         {3, 480, 0, 480, 0, 640, 150},
                        {5, 160, 149, 160, 150, 320, 300}, {8, 0, 298, 0, 300, 160, 445},
                        {11, 480, 298, 480, 300, 640, 445}};
  for (const Cell& c : cells) {
    SCOPED_TRACE(static_cast<int>(c.slot));
    uint16_t x = 0, y = 0;
    bw_sstv_cell_position(c.slot, x, y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    int x1, y1, x2, y2;
    bw_sstv_cell_rectangle(c.slot, x1, y1, x2, y2);
    EXPECT_EQ(x1, c.x1);
    EXPECT_EQ(y1, c.y1);
    EXPECT_EQ(x2, c.x2);
    EXPECT_EQ(y2, c.y2);
  }
  // After cell 11 the next picture goes to cell 0.
  core.sstv_slot = 11;
  set_rx_row(30);
  set_rx_column(120);
  feed(90, true);
  EXPECT_EQ(core.sstv_slot, 0);
  EXPECT_EQ(core.sstv_cell_y, 0);

  core.mode = 16;
  set_colour_sstv_receive();
  uint16_t x = 0, y = 0;
  bw_sstv_cell_position(1, x, y);
  EXPECT_EQ(x, 320);
  int x1, y1, x2, y2;
  bw_sstv_cell_rectangle(0, x1, y1, x2, y2);
  EXPECT_EQ(x2, 320);
  EXPECT_EQ(y2, 445);
}

TEST_F(BwSstvLogic, RowsStopAtTheLimitAndQuietTimeIsNoticed) {
  set_rx_row(149);
  for (int line = 0; line < 3; ++line) {
    set_rx_column(100);
    feed(6, true);
    feed(1, false);
  }
  EXPECT_EQ(rx_row(), 150);
  // With no lines the column stops one past its limit; ten seconds of
  // ticks later the screen is told.
  set_line_clock(0xFFFF);
  set_rx_column(0);
  EXPECT_FALSE(feed(200, false));
  EXPECT_EQ(rx_column(), core.sstv_cell_w + 1);
  pc::delay(5000);
  EXPECT_FALSE(feed(1, false));
  pc::delay(5500);
  EXPECT_TRUE(feed(1, false));
}

class ColourSstvLogic : public ReceiveTest {};

TEST_F(ColourSstvLogic, ComponentStartsFromTheMeasuredLine) {
  core.mode = 27;
  set_colour_sstv_receive();
  rx.current_byte = 0;
  measure_components(990);  // a Martin M1 line: 55 pixel steps per half period, 9 ticks
  EXPECT_EQ(rx.current_byte, 1);
  EXPECT_EQ(sstv_colour.s1, 5);
  EXPECT_EQ(sstv_colour.s2, 5 + 326);
  EXPECT_EQ(sstv_colour.s3, 5 + 652);
  EXPECT_EQ(rx_column(), 0);
  // A line cut short after a restart: the third rounds towards zero.
  measure_components(0);
  EXPECT_EQ(sstv_colour.s2, 5 + (-10) / 3);
  EXPECT_EQ(rx.current_byte, 0);

  // Scottie S1: 992 samples a line; the published 139.74 ms from one
  // component's start to the next are 323.7 of them, and the third lands on
  // 324 (323 left blue 1.4 pixels from red).
  core.mode = 28;
  set_colour_sstv_receive();
  measure_components(992);
  EXPECT_EQ(sstv_colour.s1, 16);
  EXPECT_EQ(sstv_colour.s2, 16 + 324);
  // Scottie DX: 1000 samples, 331.4 from one component to the next.
  core.mode = 30;
  set_colour_sstv_receive();
  measure_components(1000);
  EXPECT_EQ(sstv_colour.s2, 6 + 331);
}

TEST_F(ColourSstvLogic, ScottieRedIsPaintedWithItsOwnLine) {
  // A Scottie line as the clock cuts it (from one sync to the next) holds
  // the red of one picture line and the green and blue of the next: red is
  // read from the previous line, green and blue from the one before it.
  core.mode = 28;
  rx.current_byte = 0;
  for (int line = 0; line < 4; ++line) {
    measure_components(992);
    const uint8_t now = rx.current_byte;
    EXPECT_EQ(previous_line_byte(), (now + 2) % 3);
    EXPECT_EQ(second_third_byte(), (now + 1) % 3);
    EXPECT_NE(previous_line_byte(), now);
    EXPECT_NE(second_third_byte(), now);
  }
  // Stored as line k: red of picture line k, green/blue of picture line k+1.
  // While line 2 comes in, the row shows red of line 1's store and
  // green/blue of line 0's store: both picture line 1.
  rx.current_byte = 0;
  rx.line_store[0][0] = 1;  // line 0: red 1 (picture line 0)
  rx.line_store[1][0] = 11; //         green of picture line 1
  measure_components(992);  // line 1 begins
  rx.line_store[0][rx.current_byte] = 2;   // red of picture line 1
  rx.line_store[1][rx.current_byte] = 12;  // green of picture line 2
  measure_components(992);  // line 2 begins: the row of picture line 1
  EXPECT_EQ(line_store_byte(0, previous_line_byte()), 2);
  EXPECT_EQ(line_store_byte(1, second_third_byte()), 11);

  // Martin keeps its two lines.
  core.mode = 27;
  measure_components(990);
  EXPECT_LT(rx.current_byte, 2);
  EXPECT_EQ(previous_line_byte(), second_third_byte());
  EXPECT_EQ(previous_line_byte(), rx.current_byte ^ 1);
}

TEST_F(ColourSstvLogic, ColourOrderAndLineStore) {
  EXPECT_EQ(component_order(27), 1);
  for (uint8_t m : {26, 28, 29, 30}) EXPECT_EQ(component_order(m), 2);
  // Mode 27: green, blue, red.
  EXPECT_EQ(colour_of_components(1, 10, 20, 30), rgb15(30, 10, 20));
  EXPECT_EQ(colour_of_components(2, 10, 20, 30), rgb15(10, 20, 30));

  rx.line_store[5][1] = 17;
  EXPECT_EQ(line_store_byte(5, 1), 17);
  EXPECT_EQ(line_store_byte(-1, 1), 0);
  EXPECT_EQ(line_store_byte(kLineStoreEntries, 1), 0);
  set_rx_row(8);
  clear_line_store();
  EXPECT_EQ(line_store_byte(5, 1), 0);
  EXPECT_EQ(rx_row(), 0);
}

TEST_F(ColourSstvLogic, PictureKeysSettings) {
  EXPECT_TRUE(read_picture_keys().callsigns.empty());
  write_text("VORDA53.PIC", "OZ1ABC OZ9TST DL2XYZ\r\nC:\\PICS\\ONE.BMP\r\nTWO.BMP\r\n\r\nFOUR.BMP\r\n");
  const PictureKeys k = read_picture_keys();
  EXPECT_EQ(k.callsigns, "OZ1ABC OZ9TST DL2XYZ");
  ASSERT_EQ(k.pictures.size(), 5u);
  EXPECT_EQ(k.pictures[0], "C:\\PICS\\ONE.BMP");
  EXPECT_EQ(k.pictures[1], "TWO.BMP");
  EXPECT_EQ(k.pictures[2], "");
  EXPECT_EQ(k.pictures[3], "FOUR.BMP");
}

TEST_F(ColourSstvLogic, MovingThePictureDown) {
  start_graphics();
  pc::graph::put_pixel(0, 1, gray(3));
  pc::graph::put_pixel(319, 239, gray(4));
  pc::graph::put_pixel(200, 300, gray(5));  // the old lower picture is replaced
  move_picture_down();
  EXPECT_EQ(pixel(0, 241), gray(3));
  EXPECT_EQ(pixel(319, 479), gray(4));
  EXPECT_EQ(pixel(200, 300), 0);
  EXPECT_EQ(pixel(0, 1), 0);
  EXPECT_EQ(pixel(319, 239), 0);
  // The move clears its source rectangle, rows 0..240, afterwards: the row
  // that divides the two pictures stays black.
  for (int x = 0; x <= 320; x += 16) EXPECT_EQ(pixel(x, 240), 0) << x;
}

}  // namespace
}  // namespace receive_test
