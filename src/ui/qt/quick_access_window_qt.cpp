/*
 * Joins the toolkit-neutral window model to Qt's properties, signals and list model. Reads and
 * writes from the markup are converted and passed to the model, and the model's observer calls
 * come back as change signals or as a sync of the row list. DisplayRowsModel keeps its own copy of
 * the rows, so it can compare old with new and announce just the differences. Most of the code is
 * generated from field, property and callback lists, with the conversion overloads picking the
 * right type for each entry.
 */
#include "ui/qt/quick_access_window_qt.h"

#include <utility>

namespace zavo::ui {

namespace {

// The overloads cover scalars as well as lists, so the macros below can write to_qt or from_qt
// without knowing an entry's kind.
QString to_qt(const kind::Text& text) {
  return QString::fromStdString(text);
}
bool to_qt(kind::Flag value) {
  return value;
}
int to_qt(kind::Int value) {
  return value;
}
QStringList to_qt(const kind::TextList& texts) {
  QStringList out;
  out.reserve(static_cast<qsizetype>(texts.size()));
  for (const auto& text : texts) out.push_back(to_qt(text));
  return out;
}
QList<int> to_qt(const kind::IntList& values) {
  return QList<int>(values.begin(), values.end());
}

kind::Text from_qt(const QString& text) {
  return text.toStdString();
}
kind::Flag from_qt(bool value) {
  return value;
}
kind::Int from_qt(int value) {
  return value;
}
kind::TextList from_qt(const QStringList& texts) {
  kind::TextList out;
  out.reserve(static_cast<std::size_t>(texts.size()));
  for (const auto& text : texts) out.push_back(from_qt(text));
  return out;
}
kind::IntList from_qt(const QList<int>& values) {
  return kind::IntList(values.begin(), values.end());
}

// Qt::UserRole is 256, so the row fields take roles from 257 up, clear of Qt's built-in ones.
constexpr int k_first_role = Qt::UserRole + 1;

// Numbers the fields from 0 in list order; role minus k_first_role gives this number, and the
// closing entry is the field count.
enum RowField : int {
#define ZAVO_ROW_FIELD_ID(k, name) row_##name,
  ZAVO_DISPLAY_ROW_FIELDS(ZAVO_ROW_FIELD_ID)
#undef ZAVO_ROW_FIELD_ID
      row_field_count
};

}  // namespace

// --- DisplayRowsModel --------------------------------------------------------------------------

DisplayRowsModel::DisplayRowsModel(QuickAccessWindowModel& model, QObject* parent)
    : QAbstractListModel(parent), model_(model), rows_(model.display_rows()) {}

int DisplayRowsModel::rowCount(const QModelIndex& parent) const {
  // A valid parent means a row is being asked for its children, and rows of a flat list have none.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant DisplayRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows_.size())
    return {};
  const DisplayRowData& row = rows_[static_cast<std::size_t>(index.row())];
  // A built-in role such as Qt::DisplayRole (0) gives 0 - 257 = -257 here, matches no field and
  // yields an empty value.
  switch (role - k_first_role) {
#define ZAVO_ROW_FIELD_DATA(k, name) \
  case row_##name:                   \
    return QVariant::fromValue(to_qt(row.name));
    ZAVO_DISPLAY_ROW_FIELDS(ZAVO_ROW_FIELD_DATA)
#undef ZAVO_ROW_FIELD_DATA
  }
  return {};
}

// Writes one field from the markup. Text fields and aspect_index can be set; other roles, a bad
// index or a value that does not convert return false and leave the model untouched. The local
// copy is not changed here, since sync_row needs the old value to detect the change.
bool DisplayRowsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows_.size())
    return false;
  const auto row = static_cast<std::size_t>(index.row());
  // A copy of the row with the one field replaced goes to the window model, which tells us back
  // through sync_row.
  DisplayRowData copy = model_.display_rows()[row];
  switch (role - k_first_role) {
    // Handled by hand as the one writable integer: the generated case for integer fields is empty,
    // so the others fall to default.
    case row_aspect_index: {
      bool ok = false;
      const int number = value.toInt(&ok);
      if (!ok) return false;
      copy.aspect_index = number;
      break;
    }
#define ZAVO_ROW_FIELD_SET_Text(name)               \
  case row_##name:                                  \
    if (!value.canConvert<QString>()) return false; \
    copy.name = from_qt(value.toString());          \
    break;
#define ZAVO_ROW_FIELD_SET_Int(name)
#define ZAVO_ROW_FIELD_SET(k, name) ZAVO_ROW_FIELD_SET_##k(name)
      ZAVO_DISPLAY_ROW_FIELDS(ZAVO_ROW_FIELD_SET)
#undef ZAVO_ROW_FIELD_SET
#undef ZAVO_ROW_FIELD_SET_Text
#undef ZAVO_ROW_FIELD_SET_Int
    default:
      return false;
  }
  return model_.set_display_row(row, std::move(copy));
}

Qt::ItemFlags DisplayRowsModel::flags(const QModelIndex& index) const {
  return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

QHash<int, QByteArray> DisplayRowsModel::roleNames() const {
  QHash<int, QByteArray> names;
  for (int i = 0; i < row_field_count; ++i)
    names.insert(k_first_role + i, QByteArray(k_display_row_fields[i]));
  return names;
}

// Lists the roles whose fields differ, so views refresh those alone; equal rows give an empty
// list.
QList<int> DisplayRowsModel::changed_roles(const DisplayRowData& before,
                                           const DisplayRowData& after) const {
  QList<int> roles;
#define ZAVO_ROW_FIELD_COMPARE(k, name) \
  if (before.name != after.name) roles.push_back(k_first_role + row_##name);
  ZAVO_DISPLAY_ROW_FIELDS(ZAVO_ROW_FIELD_COMPARE)
#undef ZAVO_ROW_FIELD_COMPARE
  return roles;
}

void DisplayRowsModel::sync_row(std::size_t row) {
  const kind::Rows& source = model_.display_rows();
  // A row outside either list means the lengths may differ, which sync_all settles. It calls back
  // only with rows present in both, so the two do not call each other endlessly.
  if (row >= rows_.size() || row >= source.size()) return sync_all();
  const QList<int> roles = changed_roles(rows_[row], source[row]);
  if (roles.isEmpty()) return;
  // The copy is updated before the signal, because views read data() in response to it.
  rows_[row] = source[row];
  const QModelIndex at = index(static_cast<int>(row));
  emit dataChanged(at, at, roles);
}

// Brings the copy level with the model: shared rows are compared in place, then the tail is added
// or cut. An insertion in the middle therefore shows up as changed rows plus new ones at the end.
void DisplayRowsModel::sync_all() {
  const kind::Rows& source = model_.display_rows();
  const std::size_t common = std::min(rows_.size(), source.size());
  for (std::size_t row = 0; row < common; ++row) sync_row(row);
  if (source.size() > rows_.size()) {
    // Qt wants inclusive positions, announced before the data changes: going from 3 rows to 5
    // announces 3 to 4.
    beginInsertRows({}, static_cast<int>(rows_.size()), static_cast<int>(source.size()) - 1);
    rows_.insert(rows_.end(), source.begin() + static_cast<std::ptrdiff_t>(rows_.size()),
                 source.end());
    endInsertRows();
  } else if (source.size() < rows_.size()) {
    // Going from 5 rows to 3 announces the removal of 3 to 4.
    beginRemoveRows({}, static_cast<int>(source.size()), static_cast<int>(rows_.size()) - 1);
    rows_.resize(source.size());
    endRemoveRows();
  }
}

// --- QuickAccessWindowQt -----------------------------------------------------------------------

QuickAccessWindowQt::QuickAccessWindowQt(QuickAccessWindowModel& model, QObject* parent)
    : QObject(parent), model_(model), rows_model_(new DisplayRowsModel(model, this)) {
  // Registered last, when the row model that the observer calls use already exists.
  model_.add_observer(this);
}

QuickAccessWindowQt::~QuickAccessWindowQt() {
  // Ends the model's calls before this object and its child row model are destroyed.
  model_.remove_observer(this);
}

#define ZAVO_QT_DEFINE_Text(name) ZAVO_QT_DEFINE_VALUE(Text, name)
#define ZAVO_QT_DEFINE_Flag(name) ZAVO_QT_DEFINE_VALUE(Flag, name)
#define ZAVO_QT_DEFINE_Int(name) ZAVO_QT_DEFINE_VALUE(Int, name)
#define ZAVO_QT_DEFINE_TextList(name) ZAVO_QT_DEFINE_VALUE(TextList, name)
#define ZAVO_QT_DEFINE_IntList(name) ZAVO_QT_DEFINE_VALUE(IntList, name)
// The rows get no getter or setter from this list; they are served through DisplayRowsModel.
#define ZAVO_QT_DEFINE_Rows(name)
// The setter emits nothing itself: the change signal is raised in property_changed, when the model
// reports the change.
#define ZAVO_QT_DEFINE_VALUE(k, name)                                   \
  ZAVO_QT_TYPE_##k QuickAccessWindowQt::name() const {                  \
    return to_qt(model_.name());                                        \
  }                                                                     \
  void QuickAccessWindowQt::set_##name(const ZAVO_QT_TYPE_##k& value) { \
    model_.set_##name(from_qt(value));                                  \
  }
// Pastes the kind onto the macro name, so a property of a new kind needs its own ZAVO_QT_DEFINE_
// and ZAVO_QT_NOTIFY_ entries.
#define ZAVO_QT_DEFINE(k, name, def) ZAVO_QT_DEFINE_##k(name)
ZAVO_WINDOW_PROPERTIES(ZAVO_QT_DEFINE)
#undef ZAVO_QT_DEFINE

#define ZAVO_QT_FORWARD0(name)       \
  void QuickAccessWindowQt::name() { \
    model_.name();                   \
  }
#define ZAVO_QT_FORWARD1(name, a)                         \
  void QuickAccessWindowQt::name(ZAVO_QT_ARG_##a first) { \
    model_.name(from_qt(first));                          \
  }
#define ZAVO_QT_FORWARD2(name, a, b)                                              \
  void QuickAccessWindowQt::name(ZAVO_QT_ARG_##a first, ZAVO_QT_ARG_##b second) { \
    model_.name(from_qt(first), from_qt(second));                                 \
  }
#define ZAVO_QT_FORWARD3(name, a, b, c)                                         \
  void QuickAccessWindowQt::name(ZAVO_QT_ARG_##a first, ZAVO_QT_ARG_##b second, \
                                 ZAVO_QT_ARG_##c third) {                       \
    model_.name(from_qt(first), from_qt(second), from_qt(third));               \
  }
ZAVO_WINDOW_CALLBACKS(ZAVO_QT_FORWARD0, ZAVO_QT_FORWARD1, ZAVO_QT_FORWARD2, ZAVO_QT_FORWARD3)
#undef ZAVO_QT_FORWARD0
#undef ZAVO_QT_FORWARD1
#undef ZAVO_QT_FORWARD2
#undef ZAVO_QT_FORWARD3

void QuickAccessWindowQt::property_changed(WindowProperty property) {
  // Each plain property has a case that emits its own signal, while a change of the rows as a
  // whole goes to sync_all.
  switch (property) {
#define ZAVO_QT_NOTIFY_VALUE(name) \
  case WindowProperty::name:       \
    emit name##_changed();         \
    return;
#define ZAVO_QT_NOTIFY_Text(name) ZAVO_QT_NOTIFY_VALUE(name)
#define ZAVO_QT_NOTIFY_Flag(name) ZAVO_QT_NOTIFY_VALUE(name)
#define ZAVO_QT_NOTIFY_Int(name) ZAVO_QT_NOTIFY_VALUE(name)
#define ZAVO_QT_NOTIFY_TextList(name) ZAVO_QT_NOTIFY_VALUE(name)
#define ZAVO_QT_NOTIFY_IntList(name) ZAVO_QT_NOTIFY_VALUE(name)
#define ZAVO_QT_NOTIFY_Rows(name) \
  case WindowProperty::name:      \
    rows_model_->sync_all();      \
    return;
#define ZAVO_QT_NOTIFY(k, name, def) ZAVO_QT_NOTIFY_##k(name)
    ZAVO_WINDOW_PROPERTIES(ZAVO_QT_NOTIFY)
#undef ZAVO_QT_NOTIFY
  }
}

void QuickAccessWindowQt::display_row_changed(std::size_t row) {
  // Narrower than a change of the whole list: one row is compared, unless its number is out of
  // range.
  rows_model_->sync_row(row);
}

}  // namespace zavo::ui
