/*
 * Checks the box solver, which turns a box (spacing, padding, alignment), a list of cell
 * constraints and a length into a position and size for each cell. The BoxLayoutView tests rebuild
 * rows and columns of the main view with their real measures, often solving an outer row first and
 * passing one cell's size to an inner one. The BoxLayoutSolve tests take the rules one at a time:
 * overflow, limits, percentages, alignment and how the constraints of cells combine into those of
 * their box. Expected values are worked out by hand from the lengths in each test.
 */
#include "ui/logic/box_layout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace zavo::ui {

// GoogleTest finds this through argument-dependent lookup, so it has to stand in the namespace of
// Cell and not in the unnamed one below.
void PrintTo(const Cell& cell, std::ostream* out) {
  *out << "(" << cell.position << ", " << cell.size << ")";
}

namespace {

using ::testing::ElementsAre;
using ::testing::FloatNear;

Box row(float spacing, Alignment alignment = Alignment::Stretch) {
  Box box;
  box.spacing = spacing;
  box.alignment = alignment;
  return box;
}

// Takes the box by value, so the caller's box is unchanged and calls can be nested around row().
Box padded(Box box, float start, float end) {
  box.padding_start = start;
  box.padding_end = end;
  return box;
}

// The vector parameter lets the tests write their cells as a braced list.
std::vector<Cell> solved(const Box& box, const std::vector<Constraints>& cells, float size) {
  return solve(box, cells, size);
}

// For positions that come from divisions such as thirds, where exact float equality would fail.
MATCHER_P2(CellNear, position, size, "") {
  return std::abs(arg.position - position) < 0.01f && std::abs(arg.size - size) < 0.01f;
}

// The main view's layouts in its 384 × 544 size, texts measured as the widths given.

TEST(BoxLayoutView, HeaderRowGivesTheTitleBlockWhatTheMeterLeaves) {
  const Constraints title =
      cross_axis_constraints(Box{}, std::vector{text_constraints(54), text_constraints(91)});
  // 352 less 8 of spacing and the 76 of the meter leaves 268; the meter starts at 268 + 8 = 276.
  const auto cells = solved(row(8), {with_stretch(title, 1), exactly(76)}, 352);
  EXPECT_THAT(cells, ElementsAre(Cell{0, 268}, Cell{276, 76}));
}

TEST(BoxLayoutView, StatusLinesTakeTheWidthTheOtherCellsLeave) {
  const Constraints lines =
      cross_axis_constraints(Box{}, std::vector{text_constraints(60), text_constraints(180)});
  const Box card = padded(row(12), 16, 16);
  const Constraints dot = exactly(12, with_stretch({}, 1));
  // 352 less 32 of padding, 12 of spacing and the dot's 12 leaves 296. The third cell below costs
  // its 132 and one more spacing: 296 - 132 - 12 = 152.
  EXPECT_FLOAT_EQ(solved(card, {dot, with_stretch(lines, 1)}, 352)[1].size, 296);
  // The LAN line of a mirror group beside them.
  EXPECT_FLOAT_EQ(solved(card, {dot, with_stretch(lines, 1), exactly(132)}, 352)[1].size, 152);
}

TEST(BoxLayoutView, StatusLinesAreCentredInTheCardWithoutRounding) {
  // The cells and their spacing take 14 + 3 + 16 = 33 of the 48, so 7.5 stays free on each side. A
  // solver that rounded to whole pixels would fail here.
  const auto cells =
      solved(row(3, Alignment::Center), {text_constraints(14), text_constraints(16)}, 80 - 32);
  EXPECT_THAT(cells, ElementsAre(Cell{7.5f, 14}, Cell{24.5f, 16}));
}

TEST(BoxLayoutView, SavePillSharesItsRoomAmongTheFreeCells) {
  const float text_width = 40;
  const Constraints free = with_stretch({}, 1);
  // Three free cells surround two exact ones of 36 and 36.5. The exact ones carry a stretch factor
  // as well, yet must not grow.
  const std::vector<Constraints> content = {free, exactly(36, free), free,
                                            exactly(text_width - 3.5f, free), free};
  // The outer with_stretch replaces the factor summed from the content by 1. The minimum is 36 +
  // 36.5 = 72.5, and the free cells leave the maximum unbounded.
  const Constraints pill = with_stretch(main_axis_constraints(Box{}, content), 1);
  EXPECT_FLOAT_EQ(pill.min, 72.5f);
  EXPECT_EQ(pill.max, k_unbounded);
  EXPECT_FLOAT_EQ(pill.stretch, 1);

  const auto footer = solved(row(8), {pill, exactly(200)}, 352);
  EXPECT_THAT(footer, ElementsAre(Cell{0, 144}, Cell{152, 200}));

  // The second pass solves the content in the 144 that the footer gave the pill: 352 - 8 - 200.
  // The three free cells share what the exact ones leave.
  const auto cells = solved(Box{}, content, footer[0].size);
  const float gap = (144 - 36 - 36.5f) / 3;  // 23.8333…
  EXPECT_THAT(cells, ElementsAre(CellNear(0, gap), CellNear(gap, 36), CellNear(gap + 36, gap),
                                 CellNear(2 * gap + 36, 36.5f), CellNear(2 * gap + 72.5f, gap)));
  EXPECT_NEAR(cells[3].position, 83.67, 0.01);
}

TEST(BoxLayoutView, SharedReferenceCaptionMakesRoomForItsCard) {
  const Constraints caption = text_constraints(97);
  const Constraints card = exactly(24, with_stretch({}, 1));
  for (bool card_shown : {false, true}) {
    std::vector<Constraints> inner = {caption};
    if (card_shown) inner.push_back(card);
    const Constraints reference = main_axis_constraints(Box{}, inner);
    // The reference gets 352 - 2 × 8 - 144 - 48 = 144 whether the card is shown or not, so its
    // neighbours stay where they are. Only the caption inside gives way, from 144 to 120.
    const auto line = solved(
        row(8), {reference, exactly(144, text_constraints(40)), exactly(48, with_stretch({}, 1))},
        352);
    EXPECT_THAT(line, ElementsAre(Cell{0, 144}, Cell{152, 144}, Cell{304, 48}));
    const auto cells = solved(Box{}, inner, line[0].size);
    if (card_shown) {
      EXPECT_THAT(cells, ElementsAre(Cell{0, 120}, Cell{120, 24}));
    } else {
      EXPECT_THAT(cells, ElementsAre(Cell{0, 144}));
    }
  }
}

TEST(BoxLayoutView, TilesStartAtTheLeftAndTheAddButtonKeepsItsPlace) {
  const Constraints tile = exactly(96, with_stretch({}, 1));
  // An empty constraint with a stretch factor does not depend on the tiles, so the strip gets 352
  // - 8 - 40 = 304 with three tiles and with none.
  const Constraints strip_cell = with_stretch({}, 1);  // the tile viewport stretches
  for (int tiles : {3, 0}) {
    const std::vector<Constraints> strip(static_cast<std::size_t>(tiles), tile);
    const auto group_row = solved(row(8), {strip_cell, exactly(40)}, 352);
    EXPECT_THAT(group_row, ElementsAre(Cell{0, 304}, Cell{312, 40})) << tiles << " tiles";
    const auto placed = solved(row(4), strip, group_row[0].size);
    if (tiles == 3) {
      // Three tiles and two spacings take 296 of the 304. The tiles have a stretch factor but are
      // held at 96, so the last 8 stay empty on the right.
      EXPECT_THAT(placed, ElementsAre(Cell{0, 96}, Cell{100, 96}, Cell{200, 96}));
    } else {
      EXPECT_TRUE(placed.empty());
    }
  }
}

TEST(BoxLayoutView, TileStripConstraintsCountTheTiles) {
  const Constraints tile = exactly(96, with_stretch({}, 1));
  // 3 × 96 + 2 × 4 = 296, and the stretch factors add up to 3.
  const Constraints three = main_axis_constraints(row(4), std::vector(3, tile));
  EXPECT_EQ(three.min, 296);
  EXPECT_EQ(three.preferred, 296);
  EXPECT_EQ(three.max, 296);
  EXPECT_EQ(three.stretch, 3);
  // Without cells there is no spacing to count, so the lengths are 0 and not -4.
  const Constraints none = main_axis_constraints(row(4), std::vector<Constraints>{});
  EXPECT_EQ(none, (Constraints{0, 100, 0, 0, 0, 0}));
}

TEST(BoxLayoutView, MainColumnKeepsEveryFixedRowAndRunsPastTheBottom) {
  // The fixed rows and spacings need 548 or 564 of the 544: the filler is 0 and the last
  // button ends inside the bottom padding, or 4 below the window.
  for (auto [card, start] : {std::pair{64.0f, 484.0f}, std::pair{80.0f, 500.0f}}) {
    // The last button starts at 16 of padding + 396 for the rows above it + 9 × 8 of spacing = 484
    // with the 64 card. The filler at index 7 shrinks to nothing but still has a spacing on both
    // sides.
    const std::vector<Constraints> rows = {
        exactly(40), exactly(48), exactly(card),       exactly(20), exactly(48),
        exactly(72), exactly(56), with_stretch({}, 1), exactly(48), exactly(48)};
    const auto cells = solved(padded(row(8), 16, 16), rows, 544);
    EXPECT_EQ(cells[7].size, 0);
    EXPECT_EQ(cells[9], (Cell{start, 48})) << "card " << card;
  }
}

TEST(BoxLayoutView, ProfilesPanelColumnKeepsEveryCellExact) {
  const Constraints fixed48 = exactly(48, with_stretch({}, 1));
  const std::vector<Constraints> cells = {fixed48, fixed48, exactly(1, with_stretch({}, 1)),
                                          fixed48, fixed48, exactly(48)};
  // The cells add up to 5 × 48 + 1 = 241, which with 8 of padding is exactly the 249 given, so
  // nothing has to grow or shrink.
  const auto placed = solved(padded(row(0), 4, 4), cells, 1 * 48 + 201);
  EXPECT_THAT(placed, ElementsAre(Cell{4, 48}, Cell{52, 48}, Cell{100, 1}, Cell{101, 48},
                                  Cell{149, 48}, Cell{197, 48}));
}

TEST(BoxLayoutView, CentredSwitchKeepsItsWidthAndShrinksWhenTooWide) {
  const Box switch_row = padded(row(0, Alignment::Center), 12, 12);
  Constraints control;
  control.preferred = 150;
  control.min = 60;
  // The padding leaves 216; the slack of 216 - 150 = 66 is halved, and 12 + 33 = 45.
  EXPECT_THAT(solved(switch_row, {control}, 240), ElementsAre(Cell{45, 150}));
  control.preferred = 300;  // no stretch factor, and still it shrinks into the 216
  EXPECT_THAT(solved(switch_row, {control}, 240), ElementsAre(Cell{12, 216}));
  control.preferred = 150;
  // Two preferred widths of 150 exceed the 216, so both shrink alike to 108, still above their
  // minimum of 60.
  EXPECT_THAT(solved(switch_row, {control, control}, 240),
              ElementsAre(Cell{12, 108}, Cell{120, 108}));
}

// The solver's own rules.

TEST(BoxLayoutSolve, MinimumsThatDoNotFitOverflowInOrder) {
  Constraints wide;
  wide.min = 50;
  wide.preferred = 80;
  wide.stretch = 1;
  // The padding leaves 80, less than the three minimums with their spacing, 160. The cells stop at
  // their minimum and keep their order and spacing, so the last one ends at 170, outside the box
  // of 100.
  const auto cells = solved(padded(row(5), 10, 10), {wide, wide, wide}, 100);
  EXPECT_THAT(cells, ElementsAre(Cell{10, 50}, Cell{65, 50}, Cell{120, 50}));
  // A box smaller than its padding gives no negative size either.
  for (const Cell& cell : solved(padded(row(5), 10, 10), {Constraints{}, Constraints{}}, 4)) {
    // The room here is 4 - 20 of padding, less the spacing, and so below zero.
    EXPECT_GE(cell.size, 0);
  }
}

TEST(BoxLayoutSolve, CellsThatReachTheirMaximumLeaveTheRestToTheOthers) {
  // By its factor alone this cell would take 60 of the 100. Held at 10, it leaves 90, which the
  // two others share equally.
  Constraints capped = with_stretch({}, 3);
  capped.max = 10;
  const Constraints open = with_stretch({}, 1);
  EXPECT_THAT(solved(row(0), {capped, open, open}, 100),
              ElementsAre(Cell{0, 10}, Cell{10, 45}, Cell{55, 45}));
  // Shrinking takes from the stretching cells first, then from the others.
  Constraints rigid;
  rigid.preferred = 60;
  Constraints soft = with_stretch(rigid, 1);
  soft.min = 50;
  // The two want 120, which is 20 too much. The stretching cell gives 10 and stands at its minimum
  // of 50; the other gives the remaining 10.
  EXPECT_THAT(solved(row(0), {rigid, soft}, 100), ElementsAre(Cell{0, 50}, Cell{50, 50}));
  // Now 40 too much: the stretching cell can still give only 10, so the other drops by 30.
  EXPECT_THAT(solved(row(0), {rigid, soft}, 80), ElementsAre(Cell{0, 30}, Cell{30, 50}));
}

TEST(BoxLayoutSolve, PercentagesAreOfTheRoomLeftForTheCells) {
  // The limit beats the stretch factor: the cell stops at 25 % of 200 = 50. The other is raised to
  // 50 % = 100, and the last 50 stay unused because it has no factor to grow by.
  Constraints quarter = with_stretch({}, 1);
  quarter.max_percent = 25;
  Constraints at_least_half;
  at_least_half.min_percent = 50;
  // 210 less 10 of spacing leaves 200 for the cells.
  EXPECT_THAT(solved(row(10), {quarter, at_least_half}, 210),
              ElementsAre(Cell{0, 50}, Cell{60, 100}));
}

TEST(BoxLayoutSolve, AlignmentPlacesPreferredSizesThatFit) {
  Constraints twenty;
  twenty.preferred = 20;
  const std::vector<Constraints> pair = {twenty, twenty};
  struct Case {
    Alignment alignment;
    float first;
    float second;
  };
  // The cells and their spacing take 50, so 50 is left to place. SpaceAround gives each cell 25,
  // half on either side: 12.5, then 12.5 + 20 + 10 + 25 = 67.5. SpaceEvenly makes three equal
  // parts of 16.67.
  for (const Case& c : {Case{Alignment::Start, 0, 30}, Case{Alignment::End, 50, 80},
                        Case{Alignment::Center, 25, 55}, Case{Alignment::SpaceBetween, 0, 80},
                        Case{Alignment::SpaceAround, 12.5f, 67.5f},
                        Case{Alignment::SpaceEvenly, 16.6667f, 63.3333f}}) {
    const auto cells = solved(row(10, c.alignment), pair, 100);
    EXPECT_THAT(cells, ElementsAre(CellNear(c.first, 20), CellNear(c.second, 20)))
        << static_cast<int>(c.alignment);
  }
  // Stretch alignment without a stretch factor leaves the slack after the last cell.
  EXPECT_THAT(solved(row(10), pair, 100), ElementsAre(Cell{0, 20}, Cell{30, 20}));
}

TEST(BoxLayoutSolve, BoxConstraintsCombineTheCells) {
  Constraints a;
  a.min = 10;
  a.preferred = 5;  // counts as its minimum
  a.max = 40;
  a.stretch = 1;
  Constraints b;
  b.min = 20;
  b.preferred = 30;
  b.stretch = 2;
  const Box box = padded(row(4), 3, 5);
  const Constraints along = main_axis_constraints(box, std::vector{a, b});
  // The fields are maximum, its percentage, minimum, its percentage, preferred size and stretch.
  // Minimum 10 + 20 + 4 + 8 = 42; preferred 10 + 30 + 4 + 8 = 52, with 10 for the first cell. One
  // unbounded cell makes the sum unbounded.
  EXPECT_EQ(along, (Constraints{k_unbounded, 100, 42, 0, 52, 3}));
  // Even a single cell limited to 40 leaves the box unbounded here, since a centred box can take
  // extra room around its cells.
  EXPECT_EQ(main_axis_constraints(row(4, Alignment::Center), std::vector{a}).max, k_unbounded);

  Box cross;
  cross.cross_padding_start = 1;
  cross.cross_padding_end = 1;
  // Across the axis the cells lie in the same room, so the tightest limits count instead of sums:
  // maximum 40, minimum 20, preferred 30, the smaller stretch 1. The cross padding then adds 2 to
  // each length.
  EXPECT_EQ(cross_axis_constraints(cross, std::vector{a, b}), (Constraints{42, 100, 22, 0, 32, 1}));
  // No cell: nothing limits it, and its stretch is unbounded.
  EXPECT_EQ(cross_axis_constraints(Box{}, std::vector<Constraints>{}),
            (Constraints{k_unbounded, 100, 0, 0, 0, k_unbounded}));
  // A layout without cells along its axis is its padding.
  EXPECT_EQ(main_axis_constraints(box, std::vector<Constraints>{}),
            (Constraints{8, 100, 8, 0, 8, 0}));
}

}  // namespace
}  // namespace zavo::ui
