#include "ui/logic/box_layout.h"

#include <algorithm>
#include <cstddef>

namespace zavo::ui {

namespace {

// Sums run in double and come back saturated, so "unbounded" plus padding stays unbounded.
float saturated(double value) {
  return static_cast<float>(std::clamp<double>(value, -k_unbounded, k_unbounded));
}

double gaps(const Box& box, std::size_t cells) {
  return cells == 0 ? 0.0 : static_cast<double>(box.spacing) * static_cast<double>(cells - 1);
}

struct Span {
  double min;
  double max;
  double size;
  double stretch;
};

// Shares `delta` (more room when positive, less when negative) among the cells by stretch
// factor, each kept within its minimum and maximum.
void share(std::vector<Span>& spans, double delta) {
  for (std::size_t round = 0; round <= spans.size() && delta != 0; ++round) {
    const bool growing = delta > 0;
    std::vector<std::size_t> movable;
    double total_stretch = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      const Span& s = spans[i];
      if (growing ? s.size < s.max : s.size > s.min) {
        movable.push_back(i);
        total_stretch += std::max(s.stretch, 0.0);
      }
    }
    if (movable.empty()) return;
    // Without a stretch factor nobody grows: the slack stays after the last cell (no layout of
    // the window relies on this). Shrinking must still happen, so it goes by equal shares.
    const bool equal_shares = total_stretch == 0;
    if (equal_shares && growing) return;
    auto weight = [&](const Span& s) {
      return equal_shares ? 1.0 / static_cast<double>(movable.size())
                          : std::max(s.stretch, 0.0) / total_stretch;
    };
    // A cell whose share would pass its bound takes the bound and leaves the share round; the
    // others are shared again with what is left. That only raises their shares, so a cell
    // bounded here would be bounded in any later round too.
    bool bounded = false;
    for (std::size_t i : movable) {
      Span& s = spans[i];
      const double target = s.size + delta * weight(s);
      const double limit = std::clamp(target, s.min, s.max);
      if (limit != target) {
        delta -= limit - s.size;
        s.size = limit;
        bounded = true;
      }
    }
    if (bounded) continue;
    for (std::size_t i : movable) spans[i].size += delta * weight(spans[i]);
    delta = 0;
  }
}

}  // namespace

Constraints exactly(float size, Constraints content) {
  content.min = size;
  content.max = size;
  return content;
}

Constraints with_stretch(Constraints constraints, float stretch) {
  constraints.stretch = stretch;
  return constraints;
}

Constraints text_constraints(float natural) {
  Constraints c;
  c.preferred = natural;
  c.stretch = 1;
  return c;
}

Constraints main_axis_constraints(const Box& box, std::span<const Constraints> cells) {
  const double extras =
      static_cast<double>(box.padding_start) + box.padding_end + gaps(box, cells.size());
  double min = extras;
  double preferred = extras;
  double max = extras;
  double stretch = 0;
  for (const Constraints& c : cells) {
    min += c.min;
    preferred += std::clamp(c.preferred, c.min, std::max(c.max, c.min));
    max += c.max;
    stretch += c.stretch;
  }
  Constraints result;
  result.min = saturated(min);
  result.preferred = saturated(preferred);
  result.max = box.alignment == Alignment::Stretch ? saturated(std::max(max, min)) : k_unbounded;
  result.stretch = saturated(stretch);
  return result;
}

Constraints cross_axis_constraints(const Box& box, std::span<const Constraints> cells) {
  double min = 0;
  double smallest_max = k_unbounded;
  double preferred = 0;
  double stretch = k_unbounded;
  for (const Constraints& c : cells) {
    min = std::max<double>(min, c.min);
    smallest_max = std::min<double>(smallest_max, c.max);
    preferred = std::max<double>(preferred, c.preferred);
    stretch = std::min<double>(stretch, c.stretch);
  }
  const double max = std::max(smallest_max, min);
  preferred = std::clamp(preferred, min, max);
  const double padding = static_cast<double>(box.cross_padding_start) + box.cross_padding_end;
  Constraints result;
  result.min = saturated(min + padding);
  result.max = max >= k_unbounded ? k_unbounded : saturated(max + padding);
  result.preferred = saturated(preferred + padding);
  result.stretch = saturated(stretch);
  return result;
}

std::vector<Cell> solve(const Box& box, std::span<const Constraints> cells, float size) {
  const std::size_t n = cells.size();
  if (n == 0) return {};
  const double available = static_cast<double>(size) - box.padding_start - box.padding_end;
  const double room = available - gaps(box, n);  // the length the cells themselves share
  const double percent = room / 100;

  std::vector<Span> spans;
  spans.reserve(n);
  double preferred_total = 0;
  for (const Constraints& c : cells) {
    Span s;
    s.min = std::max({static_cast<double>(c.min), c.min_percent * percent, 0.0});
    s.max = std::max(std::min<double>(c.max, c.max_percent * percent), s.min);
    s.size = std::clamp<double>(c.preferred, s.min, s.max);
    s.stretch = c.stretch;
    preferred_total += s.size;
    spans.push_back(s);
  }

  double offset = 0;
  double gap = box.spacing;
  if (box.alignment == Alignment::Stretch || preferred_total > room) {
    share(spans, room - preferred_total);
  } else {
    const double free = room - preferred_total;
    const double count = static_cast<double>(n);
    switch (box.alignment) {
      case Alignment::Start:
      case Alignment::Stretch:
        break;
      case Alignment::End:
        offset = free;
        break;
      case Alignment::Center:
        offset = free / 2;
        break;
      case Alignment::SpaceBetween:
        if (n > 1) gap += free / (count - 1);
        break;
      case Alignment::SpaceAround:
        offset = free / (2 * count);
        gap += free / count;
        break;
      case Alignment::SpaceEvenly:
        offset = free / (count + 1);
        gap += free / (count + 1);
        break;
    }
  }

  std::vector<Cell> result;
  result.reserve(n);
  double position = box.padding_start + offset;
  for (const Span& s : spans) {
    result.push_back({static_cast<float>(position), static_cast<float>(s.size)});
    position += s.size + gap;
  }
  return result;
}

}  // namespace zavo::ui
