#pragma once
// The quick-access window's model as the markup sees it: one Qt property per window property,
// under its own name and with a change signal, and one invokable per callback. Reads and writes
// go straight to the model, so a two-way field that the markup edits is at once the shell's
// value; every change of the model, whoever made it, is signalled here.
//
// Texts are QString, text models QStringList, `group_strip_indices` QList<int>, `current_page`
// an int (a value outside 0 to 5 shows no page), `display_rows` a list model of its own.
#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "ui/model/quick_access_window_model.h"

namespace zavo::ui {

// The rows of `display_rows`, one role per field under the field's name. A delegate that
// writes a role (`model.diagonal_text = text`) replaces that row of the window model with a
// copy holding the new value: only that row is reported changed, and only the roles that
// changed, so the delegates stay alive and keep the typing focus. A whole new list from the
// shell is applied the same way, row by row; only a change of length adds or removes rows.
class DisplayRowsModel final : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("display_rows belongs to the quick-access window")

 public:
  explicit DisplayRowsModel(QuickAccessWindowModel& model, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Brings the rows in line with the window model.
  void sync_all();
  void sync_row(std::size_t row);

 private:
  QList<int> changed_roles(const DisplayRowData& before, const DisplayRowData& after) const;

  QuickAccessWindowModel& model_;
  kind::Rows rows_;  // what the views were last told
};

#define ZAVO_QT_PROPERTY_Text(name) \
  Q_PROPERTY(QString name READ name WRITE set_##name NOTIFY name##_changed)
#define ZAVO_QT_PROPERTY_Flag(name) \
  Q_PROPERTY(bool name READ name WRITE set_##name NOTIFY name##_changed)
#define ZAVO_QT_PROPERTY_Int(name) \
  Q_PROPERTY(int name READ name WRITE set_##name NOTIFY name##_changed)
#define ZAVO_QT_PROPERTY_TextList(name) \
  Q_PROPERTY(QStringList name READ name WRITE set_##name NOTIFY name##_changed)
#define ZAVO_QT_PROPERTY_IntList(name) \
  Q_PROPERTY(QList<int> name READ name WRITE set_##name NOTIFY name##_changed)
#define ZAVO_QT_PROPERTY_Rows(name) Q_PROPERTY(zavo::ui::DisplayRowsModel* name READ name CONSTANT)
#define ZAVO_QT_PROPERTY(k, name, def) ZAVO_QT_PROPERTY_##k(name)

#define ZAVO_QT_TYPE_Text QString
#define ZAVO_QT_TYPE_Flag bool
#define ZAVO_QT_TYPE_Int int
#define ZAVO_QT_TYPE_TextList QStringList
#define ZAVO_QT_TYPE_IntList QList<int>

#define ZAVO_QT_ACCESSORS_Text(name) ZAVO_QT_VALUE_ACCESSORS(Text, name)
#define ZAVO_QT_ACCESSORS_Flag(name) ZAVO_QT_VALUE_ACCESSORS(Flag, name)
#define ZAVO_QT_ACCESSORS_Int(name) ZAVO_QT_VALUE_ACCESSORS(Int, name)
#define ZAVO_QT_ACCESSORS_TextList(name) ZAVO_QT_VALUE_ACCESSORS(TextList, name)
#define ZAVO_QT_ACCESSORS_IntList(name) ZAVO_QT_VALUE_ACCESSORS(IntList, name)
#define ZAVO_QT_ACCESSORS_Rows(name) \
  DisplayRowsModel* name() const {   \
    return rows_model_;              \
  }
#define ZAVO_QT_VALUE_ACCESSORS(k, name) \
  ZAVO_QT_TYPE_##k name() const;         \
  void set_##name(const ZAVO_QT_TYPE_##k& value);
#define ZAVO_QT_ACCESSORS(k, name, def) ZAVO_QT_ACCESSORS_##k(name)

#define ZAVO_QT_SIGNAL_Text(name) void name##_changed();
#define ZAVO_QT_SIGNAL_Flag(name) void name##_changed();
#define ZAVO_QT_SIGNAL_Int(name) void name##_changed();
#define ZAVO_QT_SIGNAL_TextList(name) void name##_changed();
#define ZAVO_QT_SIGNAL_IntList(name) void name##_changed();
#define ZAVO_QT_SIGNAL_Rows(name)
#define ZAVO_QT_SIGNAL(k, name, def) ZAVO_QT_SIGNAL_##k(name)

#define ZAVO_QT_ARG_Text QString
#define ZAVO_QT_ARG_Flag bool
#define ZAVO_QT_ARG_Int int
#define ZAVO_QT_INVOKABLE0(name) Q_INVOKABLE void name();
#define ZAVO_QT_INVOKABLE1(name, a) Q_INVOKABLE void name(ZAVO_QT_ARG_##a first);
#define ZAVO_QT_INVOKABLE2(name, a, b) \
  Q_INVOKABLE void name(ZAVO_QT_ARG_##a first, ZAVO_QT_ARG_##b second);
#define ZAVO_QT_INVOKABLE3(name, a, b, c) \
  Q_INVOKABLE void name(ZAVO_QT_ARG_##a first, ZAVO_QT_ARG_##b second, ZAVO_QT_ARG_##c third);

class QuickAccessWindowQt final : public QObject, private WindowObserver {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the quick-access window's model comes from the UI shell")
  ZAVO_WINDOW_PROPERTIES(ZAVO_QT_PROPERTY)

 public:
  explicit QuickAccessWindowQt(QuickAccessWindowModel& model, QObject* parent = nullptr);
  ~QuickAccessWindowQt() override;

  QuickAccessWindowModel& model() { return model_; }

  ZAVO_WINDOW_PROPERTIES(ZAVO_QT_ACCESSORS)
  ZAVO_WINDOW_CALLBACKS(ZAVO_QT_INVOKABLE0, ZAVO_QT_INVOKABLE1, ZAVO_QT_INVOKABLE2,
                        ZAVO_QT_INVOKABLE3)

 signals:
  ZAVO_WINDOW_PROPERTIES(ZAVO_QT_SIGNAL)

 private:
  void property_changed(WindowProperty property) override;
  void display_row_changed(std::size_t row) override;

  QuickAccessWindowModel& model_;
  DisplayRowsModel* rows_model_;
};

}  // namespace zavo::ui
