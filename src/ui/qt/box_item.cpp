/*
 * Runs layout passes that gather constraints from the child items, hand them to the solver and
 * write the resulting geometry back to the children. Changed settings, attached values, implicit
 * sizes and the box's own size all lead to requestLayout(), which only schedules a polish, so
 * several changes before a frame share one pass. Nested boxes work in both directions: a parent's
 * pass sets the size of an inner box, and the inner box's pass publishes its constraints and emits
 * infoChanged, which makes the parent ask for another pass.
 */
#include "ui/qt/box_item.h"

#include <algorithm>
#include <vector>

namespace zavo::ui {

namespace {

// Recognised by class name because Qt keeps the loader's C++ type out of its public headers;
// loaded_item() reads the item through the property system for the same reason.
bool is_loader(const QQuickItem* item) {
  return item->inherits("QQuickLoader");
}

QQuickItem* loaded_item(const QQuickItem* loader) {
  return qobject_cast<QQuickItem*>(loader->property("item").value<QObject*>());
}

// The false argument keeps Qt from creating the attached object, so a child without BoxCell values
// gives null, which callers treat as present and filling.
BoxCellAttached* attached_to(QQuickItem* item) {
  return qobject_cast<BoxCellAttached*>(qmlAttachedPropertiesObject<BoxCell>(item, false));
}

bool is_cell(QQuickItem* child) {
  if (child->inherits("QQuickRepeater")) return false;
  // content_of() dereferences the loaded item, so a loader must be turned away here while it is
  // empty.
  if (is_loader(child) && loaded_item(child) == nullptr) return false;
  const BoxCellAttached* cell = attached_to(child);
  return cell == nullptr || cell->present();
}

// What a child's content says along one axis: a box its own constraints, a text its natural
// length with a share of the room, any other item its implicit size.
Constraints content_of(QQuickItem* child, Qt::Orientation axis) {
  QQuickItem* measured = child;
  if (is_loader(child)) measured = loaded_item(child);
  // These are the results of the inner box's last pass; if a later pass changes them, its
  // infoChanged brings this box back.
  if (const auto* box = qobject_cast<const BoxItem*>(measured)) return box->info(axis);
  // The size is read from the child even when it is a loader; the loaded item only decides what
  // kind of content it is.
  const qreal natural = axis == Qt::Horizontal ? child->implicitWidth() : child->implicitHeight();
  if (measured->inherits("QQuickText")) return text_constraints(static_cast<float>(natural));
  Constraints c;
  c.preferred = static_cast<float>(natural);
  return c;
}

}  // namespace

// ---- Attached values ----

BoxCellAttached::BoxCellAttached(QObject* attachee) : QObject(attachee) {}

// An unset slot never equals a value, so set_min(0) on an unset minimum is stored and announced
// although min() already returned 0.
void BoxCellAttached::set(std::optional<qreal>& slot, qreal value) {
  if (slot == value) return;
  slot = value;
  notify();
}

void BoxCellAttached::reset(std::optional<qreal>& slot) {
  if (!slot) return;
  slot.reset();
  notify();
}

void BoxCellAttached::set_present(bool value) {
  if (present_ == value) return;
  present_ = value;
  notify();
}

void BoxCellAttached::set_fill(bool value) {
  if (fill_ == value) return;
  fill_ = value;
  notify();
}

// The QObject parent is the item the values are attached to. Only a box that is that item's direct
// visual parent is asked for a layout.
void BoxCellAttached::notify() {
  emit changed();
  if (auto* item = qobject_cast<QQuickItem*>(parent())) {
    if (auto* box = qobject_cast<BoxItem*>(item->parentItem())) box->requestLayout();
  }
}

// Replaces value by value, so whatever is unset keeps the content's figure; the percentage limits
// always come from the content.
Constraints BoxCellAttached::over(Constraints content) const {
  if (min_) content.min = static_cast<float>(*min_);
  if (max_) content.max = static_cast<float>(*max_);
  if (pref_) content.preferred = static_cast<float>(*pref_);
  if (stretch_) content.stretch = static_cast<float>(*stretch_);
  return content;
}

BoxCellAttached* BoxCell::qmlAttachedProperties(QObject* object) {
  return new BoxCellAttached(object);
}

// ---- The box ----

// The markup's names are the solver's, in the same order.
static_assert(static_cast<int>(ui::Alignment::SpaceEvenly) == BoxItem::SpaceEvenly);
static_assert(static_cast<int>(ui::Alignment::Stretch) == BoxItem::Stretch);

BoxItem::BoxItem(QQuickItem* parent) : QQuickItem(parent) {}

void BoxItem::changed_setting() {
  emit settingsChanged();
  requestLayout();
}

// Setting the current value again returns early, without a signal or a layout.
#define ZAVO_BOX_SETTER(name, member)      \
  void BoxItem::name(decltype(member) v) { \
    if (member == v) return;               \
    member = v;                            \
    changed_setting();                     \
  }
ZAVO_BOX_SETTER(set_orientation, orientation_)
ZAVO_BOX_SETTER(set_spacing, spacing_)
ZAVO_BOX_SETTER(set_padding, padding_)
ZAVO_BOX_SETTER(set_alignment, alignment_)
#undef ZAVO_BOX_SETTER

#define ZAVO_BOX_PADDING(side)                  \
  void BoxItem::set_##side##_padding(qreal v) { \
    if (side##_padding_ == v) return;           \
    side##_padding_ = v;                        \
    changed_setting();                          \
  }                                             \
  void BoxItem::reset_##side##_padding() {      \
    if (!side##_padding_) return;               \
    side##_padding_.reset();                    \
    changed_setting();                          \
  }
ZAVO_BOX_PADDING(left)
ZAVO_BOX_PADDING(right)
ZAVO_BOX_PADDING(top)
ZAVO_BOX_PADDING(bottom)
#undef ZAVO_BOX_PADDING

QList<qreal> BoxItem::list_of(const Constraints& c) {
  return {c.max, c.max_percent, c.min, c.min_percent, c.preferred, c.stretch};
}

void BoxItem::requestLayout() {
  polish();
}

// A polish that was already scheduled stays scheduled, so a second pass may follow before the
// frame.
void BoxItem::forceLayout() {
  layout();
}

void BoxItem::componentComplete() {
  QQuickItem::componentComplete();
  requestLayout();
}

void BoxItem::itemChange(ItemChange change, const ItemChangeData& data) {
  QQuickItem::itemChange(change, data);
  if (change == ItemChildAddedChange) {
    watch(data.item);
    requestLayout();
  } else if (change == ItemChildRemovedChange) {
    // Cuts every connection watch() made from this child, so it no longer drives this box and can
    // be added again later without doubled connections.
    disconnect(data.item, nullptr, this, nullptr);
    requestLayout();
  }
}

void BoxItem::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) {
  QQuickItem::geometryChange(new_geometry, old_geometry);
  // A move alone changes nothing for the children, whose positions are relative to the box.
  if (new_geometry.size() != old_geometry.size()) requestLayout();
}

void BoxItem::updatePolish() {
  layout();
}

void BoxItem::watch(QQuickItem* child) {
  connect(child, &QQuickItem::implicitWidthChanged, this, &BoxItem::requestLayout);
  connect(child, &QQuickItem::implicitHeightChanged, this, &BoxItem::requestLayout);
  // A box's minimum or stretch can change while its preferred size stays the same. The implicit
  // size signals would miss that, so infoChanged is needed too.
  if (auto* box = qobject_cast<BoxItem*>(child)) {
    connect(box, &BoxItem::infoChanged, this, &BoxItem::requestLayout);
  }
  if (is_loader(child)) {
    // The loaded item comes and goes; a loaded box's constraints change with its content.
    connect(child, SIGNAL(itemChanged()), this, SLOT(requestLayout()));
    connect(child, SIGNAL(itemChanged()), this, SLOT(watch_loaded()));
  }
}

// Works only as a slot: sender() is null when the function is called directly, and nothing is
// connected then.
void BoxItem::watch_loaded() {
  auto* loader = qobject_cast<QQuickItem*>(sender());
  if (loader == nullptr) return;
  if (auto* box = qobject_cast<BoxItem*>(loaded_item(loader))) {
    // If the loader announces the same box twice, the second connection is refused and one change
    // still makes one request.
    connect(box, &BoxItem::infoChanged, this, &BoxItem::requestLayout, Qt::UniqueConnection);
  }
}

void BoxItem::layout() {
  // Writing geometry below can run handlers that call forceLayout(); the guard stops such a call
  // from starting a second pass on half-written results.
  if (laying_out_) return;
  laying_out_ = true;
  const bool horizontal = orientation_ == Qt::Horizontal;
  const Qt::Orientation cross_axis = horizontal ? Qt::Vertical : Qt::Horizontal;
  Box box;
  box.spacing = static_cast<float>(spacing_);
  box.padding_start = static_cast<float>(horizontal ? left_padding() : top_padding());
  box.padding_end = static_cast<float>(horizontal ? right_padding() : bottom_padding());
  box.cross_padding_start = static_cast<float>(horizontal ? top_padding() : left_padding());
  box.cross_padding_end = static_cast<float>(horizontal ? bottom_padding() : right_padding());
  // A plain cast, so both enums must list their values in the same order.
  box.alignment = static_cast<ui::Alignment>(alignment_);

  std::vector<QQuickItem*> members;
  std::vector<Constraints> along;
  std::vector<Constraints> across;
  for (QQuickItem* child : childItems()) {
    if (!is_cell(child)) continue;
    const BoxCellAttached* cell = attached_to(child);
    Constraints main = content_of(child, orientation_);
    if (cell != nullptr) main = cell->over(main);
    Constraints cross = content_of(child, cross_axis);
    // A child that does not fill keeps its current cross size, so that size, not its implicit one,
    // counts towards the box's own cross constraints.
    if (cell != nullptr && !cell->fill()) {
      const auto own = static_cast<float>(horizontal ? child->height() : child->width());
      cross = exactly(own, cross);
      cross.preferred = own;
    }
    // The three vectors grow together, so one index names the same child in each of them and in
    // the solution.
    members.push_back(child);
    along.push_back(main);
    across.push_back(cross);
  }

  const Constraints main_info = main_axis_constraints(box, along);
  const Constraints cross_info = cross_axis_constraints(box, across);
  const std::vector<Cell> solution =
      solve(box, along, static_cast<float>(horizontal ? width() : height()));

  const qreal cross_start = box.cross_padding_start;
  // Padding can exceed the box: a height of 10 with 8 on both sides gives -6, which is raised to
  // 0.
  const qreal cross_size = std::max<qreal>(
      0, (horizontal ? height() : width()) - box.cross_padding_start - box.cross_padding_end);
  QList<qreal> cells;
  for (std::size_t i = 0; i < members.size(); ++i) {
    QQuickItem* child = members[i];
    const BoxCellAttached* cell = attached_to(child);
    const bool fill = cell == nullptr || cell->fill();
    const qreal position = solution[i].position;
    const qreal size = solution[i].size;
    if (horizontal) {
      child->setX(position);
      child->setWidth(size);
      child->setY(cross_start);
      if (fill) child->setHeight(cross_size);
    } else {
      child->setY(position);
      child->setHeight(size);
      child->setX(cross_start);
      if (fill) child->setWidth(cross_size);
    }
    cells << position << size;
  }

  const Constraints& new_width = horizontal ? main_info : cross_info;
  const Constraints& new_height = horizontal ? cross_info : main_info;
  // Both comparisons must come before the members are overwritten, since they decide which signals
  // go out.
  const bool moved = cells != cells_;
  const bool info_changed = !(new_width == width_info_) || !(new_height == height_info_);
  cells_ = cells;
  width_info_ = new_width;
  height_info_ = new_height;
  // Without an explicit width or height this resizes the box itself; geometryChange then schedules
  // another pass rather than running one here.
  setImplicitSize(width_info_.preferred, height_info_.preferred);
  // The guard is lifted and the results are stored before the signals go out, so a handler sees
  // the new values and may call forceLayout().
  laying_out_ = false;
  if (info_changed) emit infoChanged();
  if (moved) emit solved();
}

}  // namespace zavo::ui
