#pragma once
// `BoxItem`: the window's row and column positioner. It reads each child's constraints (the
// attached `BoxCell` values, else the child's implicit size), solves the box with the Qt-free
// solver and sets the children's geometry. Qt's own layouts do not serve: before 6.5 they have
// no stretch factors or percentages, they drop invisible items, and they share room by preferred
// size, so several of the window's rows would come out different.
//
// Along the box's axis a child gets its cell's position and size. Across it the child fills the
// box less padding, or keeps its own size at the start when `BoxCell.fill` is false.
//
// A child is a cell unless `BoxCell.present` is false; a `Loader` is a cell while it holds an
// item, and a `Repeater` is never one (its instances are). A child that is not visible keeps its
// cell.
#include <QtQml/qqml.h>
#include <QList>
#include <QObject>
#include <QQuickItem>
#include <optional>

#include "ui/logic/box_layout.h"

namespace zavo::ui {

// The values a child sets as `BoxCell.min`, `BoxCell.max`, … Each applies along the axis of the
// box the child sits in; an unset one comes from the child's content.
class BoxCellAttached : public QObject {
  Q_OBJECT
  Q_PROPERTY(qreal min READ min WRITE set_min RESET reset_min NOTIFY changed)
  Q_PROPERTY(qreal max READ max WRITE set_max RESET reset_max NOTIFY changed)
  Q_PROPERTY(qreal pref READ pref WRITE set_pref RESET reset_pref NOTIFY changed)
  Q_PROPERTY(qreal stretch READ stretch WRITE set_stretch RESET reset_stretch NOTIFY changed)
  Q_PROPERTY(bool present READ present WRITE set_present NOTIFY changed)
  Q_PROPERTY(bool fill READ fill WRITE set_fill NOTIFY changed)
  QML_ANONYMOUS

 public:
  explicit BoxCellAttached(QObject* attachee);

  qreal min() const { return min_.value_or(0); }
  qreal max() const { return max_.value_or(k_unbounded); }
  qreal pref() const { return pref_.value_or(0); }
  qreal stretch() const { return stretch_.value_or(0); }
  bool present() const { return present_; }
  bool fill() const { return fill_; }

  void set_min(qreal value) { set(min_, value); }
  void set_max(qreal value) { set(max_, value); }
  void set_pref(qreal value) { set(pref_, value); }
  void set_stretch(qreal value) { set(stretch_, value); }
  void set_present(bool value);
  void set_fill(bool value);
  void reset_min() { reset(min_); }
  void reset_max() { reset(max_); }
  void reset_pref() { reset(pref_); }
  void reset_stretch() { reset(stretch_); }

  // The child's constraints along one axis with these values laid over `content`.
  Constraints over(Constraints content) const;

 signals:
  void changed();

 private:
  void set(std::optional<qreal>& slot, qreal value);
  void reset(std::optional<qreal>& slot);
  void notify();

  std::optional<qreal> min_;
  std::optional<qreal> max_;
  std::optional<qreal> pref_;
  std::optional<qreal> stretch_;
  bool present_ = true;
  bool fill_ = true;
};

// Only the carrier of the attached `BoxCell` values; never created.
class BoxCell : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(BoxCell)
  QML_UNCREATABLE("BoxCell only carries attached values")
  QML_ATTACHED(BoxCellAttached)

 public:
  static BoxCellAttached* qmlAttachedProperties(QObject* object);
};

class BoxItem : public QQuickItem {
  Q_OBJECT
  Q_PROPERTY(
      Qt::Orientation orientation READ orientation WRITE set_orientation NOTIFY settingsChanged)
  Q_PROPERTY(qreal spacing READ spacing WRITE set_spacing NOTIFY settingsChanged)
  Q_PROPERTY(qreal padding READ padding WRITE set_padding NOTIFY settingsChanged)
  Q_PROPERTY(qreal leftPadding READ left_padding WRITE set_left_padding RESET reset_left_padding
                 NOTIFY settingsChanged)
  Q_PROPERTY(qreal rightPadding READ right_padding WRITE set_right_padding RESET reset_right_padding
                 NOTIFY settingsChanged)
  Q_PROPERTY(qreal topPadding READ top_padding WRITE set_top_padding RESET reset_top_padding NOTIFY
                 settingsChanged)
  Q_PROPERTY(qreal bottomPadding READ bottom_padding WRITE set_bottom_padding RESET
                 reset_bottom_padding NOTIFY settingsChanged)
  Q_PROPERTY(Alignment alignment READ alignment WRITE set_alignment NOTIFY settingsChanged)
  // Position and size of each cell along the axis, in child order: p0, s0, p1, s1, …
  Q_PROPERTY(QList<qreal> cells READ cells NOTIFY solved)
  // The box's own constraints per axis: max, max percent, min, min percent, preferred, stretch.
  Q_PROPERTY(QList<qreal> widthInfo READ width_info NOTIFY infoChanged)
  Q_PROPERTY(QList<qreal> heightInfo READ height_info NOTIFY infoChanged)
  QML_NAMED_ELEMENT(BoxItem)

 public:
  enum Alignment { Start, End, Center, Stretch, SpaceBetween, SpaceAround, SpaceEvenly };
  Q_ENUM(Alignment)

  explicit BoxItem(QQuickItem* parent = nullptr);

  Qt::Orientation orientation() const { return orientation_; }
  qreal spacing() const { return spacing_; }
  qreal padding() const { return padding_; }
  qreal left_padding() const { return left_padding_.value_or(padding_); }
  qreal right_padding() const { return right_padding_.value_or(padding_); }
  qreal top_padding() const { return top_padding_.value_or(padding_); }
  qreal bottom_padding() const { return bottom_padding_.value_or(padding_); }
  Alignment alignment() const { return alignment_; }
  QList<qreal> cells() const { return cells_; }
  QList<qreal> width_info() const { return list_of(width_info_); }
  QList<qreal> height_info() const { return list_of(height_info_); }

  void set_orientation(Qt::Orientation value);
  void set_spacing(qreal value);
  void set_padding(qreal value);
  void set_left_padding(qreal value);
  void set_right_padding(qreal value);
  void set_top_padding(qreal value);
  void set_bottom_padding(qreal value);
  void reset_left_padding();
  void reset_right_padding();
  void reset_top_padding();
  void reset_bottom_padding();
  void set_alignment(Alignment value);

  // Constraints along an axis, as a parent box sees this box.
  const Constraints& info(Qt::Orientation axis) const {
    return axis == Qt::Horizontal ? width_info_ : height_info_;
  }

  // Lays the children out now instead of before the next frame.
  Q_INVOKABLE void forceLayout();

 public slots:
  // Asks for a layout before the next frame.
  void requestLayout();

 signals:
  void settingsChanged();
  // The cells moved.
  void solved();
  // The box's own constraints changed: a parent box lays itself out again.
  void infoChanged();

 private slots:
  void watch_loaded();

 protected:
  void componentComplete() override;
  void itemChange(ItemChange change, const ItemChangeData& data) override;
  void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;
  void updatePolish() override;

 private:
  static QList<qreal> list_of(const Constraints& c);
  void changed_setting();
  void watch(QQuickItem* child);
  void layout();

  Qt::Orientation orientation_ = Qt::Horizontal;
  qreal spacing_ = 0;
  qreal padding_ = 0;
  std::optional<qreal> left_padding_;
  std::optional<qreal> right_padding_;
  std::optional<qreal> top_padding_;
  std::optional<qreal> bottom_padding_;
  Alignment alignment_ = Stretch;
  QList<qreal> cells_;
  Constraints width_info_;
  Constraints height_info_;
  bool laying_out_ = false;
};

}  // namespace zavo::ui
