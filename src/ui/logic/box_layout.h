#pragma once
// Box layouts of the quick-access window: rows and columns of cells with size constraints,
// combined into the constraints of the box itself and solved into positions and sizes. Qt-free,
// so every layout rule is testable without a window; the QML positioner only feeds it.
//
// Nothing is rounded: a cell may sit at 23.8333 and keep it.
#include <limits>
#include <span>
#include <vector>

namespace zavo::ui {

// "Unbounded": the largest finite 32-bit float.
inline constexpr float k_unbounded = std::numeric_limits<float>::max();

// Constraints of a cell along one axis. The percentages are of the length the box hands its
// cells (its size less padding and spacing). The defaults are a cell without any constraint.
struct Constraints {
  float max = k_unbounded;
  float max_percent = 100;
  float min = 0;
  float min_percent = 0;
  float preferred = 0;
  float stretch = 0;

  friend bool operator==(const Constraints&, const Constraints&) = default;
};

// A cell exactly `size` long; its preferred size and stretch come from `content`.
Constraints exactly(float size, Constraints content = {});
// The same constraints with another stretch factor.
Constraints with_stretch(Constraints constraints, float stretch);
// A text of the given natural length: nothing limits it but its preferred length, and texts
// take a share of the room by default.
Constraints text_constraints(float natural);

enum class Alignment { Start, End, Center, Stretch, SpaceBetween, SpaceAround, SpaceEvenly };

// One box: padding before and after its cells along the axis, and on the two sides across it.
struct Box {
  float spacing = 0;
  float padding_start = 0;
  float padding_end = 0;
  float cross_padding_start = 0;
  float cross_padding_end = 0;
  Alignment alignment = Alignment::Stretch;
};

struct Cell {
  float position = 0;
  float size = 0;

  friend bool operator==(const Cell&, const Cell&) = default;
};

// The box's own constraints along its axis (what a parent box along the same axis sees).
Constraints main_axis_constraints(const Box& box, std::span<const Constraints> cells);
// The box's own constraints across its axis, from the cells' constraints on that other axis.
Constraints cross_axis_constraints(const Box& box, std::span<const Constraints> cells);

// Places the cells along the axis in a box `size` long; positions are relative to the box's
// origin, so the first cell starts at the leading padding.
//
// Room left over, or missing, is shared by stretch factor; a cell that reaches its maximum (or,
// when shrinking, its minimum) keeps it and the rest is shared again. Room no cell can take stays
// after the last cell. When cells must shrink and none of those that still can has a stretch
// factor, they shrink by equal shares: a centred row that does not fit still shrinks. Minimums
// that do not fit are kept and the cells run past the end in order; no size is ever negative.
std::vector<Cell> solve(const Box& box, std::span<const Constraints> cells, float size);

}  // namespace zavo::ui
