/*
 * Checks the Qt adapter that stands between the window model and the markup, in both directions.
 * Model writes have to come out as the notify signal of that one property, and property writes and
 * method calls made through Qt's meta-object have to reach the model. The display rows go another
 * way: their property is a read-only item model, which reports edits and new lists through its own
 * row signals. Signal spies record what the adapter emits.
 */
#include "ui/qt/quick_access_window_qt.h"

#include <gtest/gtest.h>

#include <QMetaProperty>
#include <QSignalSpy>

#include <memory>
#include <vector>

#include "base/text.h"
#include "ui/support/window_defaults.h"

namespace zavo::ui {
namespace {

// Writes a Qt value in the text form of the defaults table, so that one table serves both the
// model and the adapter. A type it does not know becomes "?", which then shows up in the failed
// comparison.
std::string qt_text(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::QString:
      return debug_quoted(value.toString().toStdString());
    case QMetaType::Bool:
      return value.toBool() ? "true" : "false";
    case QMetaType::Int:
      return to_decimal(value.toInt());
    case QMetaType::QStringList: {
      std::string out = "[";
      for (const auto& text : value.toStringList())
        out += (out.size() > 1 ? ", " : "") + debug_quoted(text.toStdString());
      return out + "]";
    }
    default:
      // The id of QList<int> is assigned at run time and cannot be a case label, so the type is
      // compared here instead.
      if (value.metaType() == QMetaType::fromType<QList<int>>()) {
        std::string out = "[";
        for (int number : value.value<QList<int>>())
          out += (out.size() > 1 ? ", " : "") + to_decimal(number);
        return out + "]";
      }
      if (auto* rows = value.value<DisplayRowsModel*>())
        return rows->rowCount() == 0 ? "[]" : "rows";
      return "?";
  }
}

// The names are compared as text with what the meta-object reports, so they need its exact
// spelling, namespace included. Any kind not listed falls through to the rows' type.
const char* qt_type_of(std::string_view kind) {
  if (kind == "Text") return "QString";
  if (kind == "Flag") return "bool";
  if (kind == "Int") return "int";
  if (kind == "TextList") return "QStringList";
  if (kind == "IntList") return "QList<int>";
  return "zavo::ui::DisplayRowsModel*";
}

TEST(WindowQt, EveryPropertyHasItsNameTypeDefaultAndChangeSignal) {
  QuickAccessWindowModel model;
  QuickAccessWindowQt adapter(model);
  const QMetaObject* meta = adapter.metaObject();
  for (const auto& expected : test::k_expected_defaults) {
    const std::string name(expected.name);
    const int index = meta->indexOfProperty(name.c_str());
    ASSERT_GE(index, 0) << name;
    const QMetaProperty property = meta->property(index);
    EXPECT_STREQ(property.typeName(), qt_type_of(expected.kind)) << name;
    EXPECT_EQ(qt_text(property.read(&adapter)), expected.value) << name;
    // The rows property keeps pointing at one item model, so it has no setter and no notify
    // signal; changes are told by that item model.
    const bool rows = expected.kind == "Rows";
    EXPECT_EQ(property.hasNotifySignal(), !rows) << name;
    EXPECT_EQ(property.isWritable(), !rows) << name;
  }
  // propertyCount includes inherited properties such as objectName; taking off the offset leaves
  // the adapter's own, so one missing from the table is noticed.
  EXPECT_EQ(meta->propertyCount() - meta->propertyOffset(),
            static_cast<int>(std::size(test::k_expected_defaults)));
}

// A value unlike the default of each kind.
PropertyValue changed_value(const QuickAccessWindowModel& model, WindowProperty property) {
  PropertyValue value = model.value(property);
  std::visit(
      [](auto& held) {
        using T = std::decay_t<decltype(held)>;
        // Writing an equal value would raise no signal, so each branch has to make a real change:
        // "" becomes "x", 0 becomes 7, and a list gains one element.
        if constexpr (std::is_same_v<T, kind::Text>)
          held += "x";
        else if constexpr (std::is_same_v<T, kind::Flag>)
          held = !held;
        else if constexpr (std::is_same_v<T, kind::Int>)
          held += 7;
        else
          held.emplace_back();
      },
      value);
  return value;
}

TEST(WindowQt, AModelWriteSignalsThatPropertyOnce) {
  QuickAccessWindowModel model;
  QuickAccessWindowQt adapter(model);
  const QMetaObject* meta = adapter.metaObject();
  // Spies cannot be copied, hence the pointers. Rows gets a null entry rather than none, which
  // keeps spies[j] in step with k_window_properties[j].
  std::vector<std::unique_ptr<QSignalSpy>> spies;
  for (const auto& info : k_window_properties) {
    const QMetaProperty property = meta->property(meta->indexOfProperty(info.name));
    spies.push_back(property.hasNotifySignal()
                        ? std::make_unique<QSignalSpy>(&adapter, property.notifySignal())
                        : nullptr);
  }
  for (std::size_t i = 0; i < std::size(k_window_properties); ++i) {
    const auto& info = k_window_properties[i];
    if (info.kind == PropertyKind::Rows) continue;
    ASSERT_TRUE(model.set_value(info.id, changed_value(model, info.id)));
    for (std::size_t j = 0; j < spies.size(); ++j) {
      if (!spies[j]) continue;
      EXPECT_EQ(spies[j]->count(), i == j ? 1 : 0)
          << info.name << " told " << k_window_properties[j].name;
      // Cleared after each write, so that the counts of the next round start from zero.
      spies[j]->clear();
    }
  }
}

TEST(WindowQt, MarkupWritesAndCallsReachTheModel) {
  QuickAccessWindowModel model;
  QuickAccessWindowQt adapter(model);
  // setProperty returns true only for a declared property; for an unknown name it adds a dynamic
  // one and returns false.
  ASSERT_TRUE(adapter.setProperty("stream_width_text", QStringLiteral("2560")));
  ASSERT_TRUE(adapter.setProperty("group_strip_indices", QVariant::fromValue(QList<int>{4, 5})));
  EXPECT_EQ(model.stream_width_text(), "2560");
  EXPECT_EQ(model.group_strip_indices(), (kind::IntList{4, 5}));

  std::string got;
  model.on_set_display_row_value([&](std::int32_t row, std::string text, std::int32_t aspect) {
    got = to_decimal(row) + "|" + text + "|" + to_decimal(aspect);
  });
  // The method is looked up by name and argument types at run time, so a changed signature fails
  // here and not at compile time. The double prime checks that non-ASCII text survives the
  // conversion.
  ASSERT_TRUE(QMetaObject::invokeMethod(&adapter, "set_display_row_value", Q_ARG(int, 1),
                                        Q_ARG(QString, QStringLiteral("24 ″")), Q_ARG(int, 2)));
  EXPECT_EQ(got, "1|24 ″|2");
}

class DisplayRows : public ::testing::Test {
 protected:
  // The adapter already exists when this body runs, so the three rows reach it as an update from
  // the model. Their diagonals are "20", "21" and "22".
  DisplayRows() {
    kind::Rows rows(3);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      rows[i].display_id = "id" + to_decimal(i);
      rows[i].diagonal_text = "2" + to_decimal(i);
    }
    model.set_display_rows(rows);
  }
  // Looks the role number up by its name; a name that is not there gives 0.
  int role(const char* name) const { return rows().roleNames().key(name); }
  DisplayRowsModel& rows() const { return *adapter.display_rows(); }

  // Declared before the adapter, which is built from it and has to be destroyed first.
  QuickAccessWindowModel model;
  QuickAccessWindowQt adapter{model};
};

TEST_F(DisplayRows, ARowEditReplacesThatRowAndReportsOnlyIt) {
  QSignalSpy changed(&rows(), &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&rows(), &QAbstractItemModel::modelReset);
  const kind::Rows before = model.display_rows();
  ASSERT_TRUE(rows().setData(rows().index(2), QStringLiteral("31.5"), role("diagonal_text")));

  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 2);
  EXPECT_EQ(changed[0][1].toModelIndex().row(), 2);
  // The third argument lists the changed roles, so a view need not read the row's other fields
  // again.
  EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>{role("diagonal_text")});
  EXPECT_EQ(reset.count(), 0);
  EXPECT_EQ(model.display_rows()[2].diagonal_text, "31.5");
  EXPECT_EQ(model.display_rows()[2].display_id, "id2");
  EXPECT_EQ(model.display_rows()[0], before[0]);
  EXPECT_EQ(model.display_rows()[1], before[1]);
  EXPECT_EQ(rows().data(rows().index(2), role("diagonal_text")).toString(), "31.5");

  ASSERT_TRUE(rows().setData(rows().index(1), 4, role("aspect_index")));
  EXPECT_EQ(model.display_rows()[1].aspect_index, 4);
  // The rows run from 0 to 2, so index(3) is invalid and refused; the next line is refused because
  // "x" is no integer.
  EXPECT_FALSE(rows().setData(rows().index(3), QStringLiteral("1"), role("diagonal_text")));
  EXPECT_FALSE(rows().setData(rows().index(0), QStringLiteral("x"), role("aspect_index")));
}

TEST_F(DisplayRows, ANewListFromTheShellKeepsTheRowsItCanKeep) {
  QSignalSpy changed(&rows(), &QAbstractItemModel::dataChanged);
  QSignalSpy inserted(&rows(), &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&rows(), &QAbstractItemModel::rowsRemoved);
  QSignalSpy reset(&rows(), &QAbstractItemModel::modelReset);
  // Three rows become four: row 1 differs and is reported as changed, and the extra one is
  // inserted at position 3. Cutting the list to one row afterwards removes 1 to 3. A reset would
  // make views rebuild every row, so none may occur.
  kind::Rows next = model.display_rows();
  next[1].problem_text = "Enter a diagonal";
  next.emplace_back();
  model.set_display_rows(next);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
  ASSERT_EQ(inserted.count(), 1);
  EXPECT_EQ(inserted[0][1].toInt(), 3);
  EXPECT_EQ(rows().rowCount(), 4);

  model.set_display_rows({next[0]});
  ASSERT_EQ(removed.count(), 1);
  EXPECT_EQ(removed[0][1].toInt(), 1);
  EXPECT_EQ(removed[0][2].toInt(), 3);
  EXPECT_EQ(rows().rowCount(), 1);
  EXPECT_EQ(reset.count(), 0);
}

}  // namespace
}  // namespace zavo::ui
