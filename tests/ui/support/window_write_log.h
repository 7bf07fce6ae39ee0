#pragma once
// A quick-access window for shell tests: the real model, with every write recorded in order as
// "name = value" (a row write as "display_rows[n] = {...}"). Callbacks are raised through the
// model's own invokers, as the window would.
#include <string>
#include <vector>

#include "base/text.h"
#include "ui/model/quick_access_window_model.h"

namespace zavo::ui::test {

class WindowWriteLog final : public WindowObserver {
 public:
  explicit WindowWriteLog(QuickAccessWindowModel& model) : model_(model) {
    model_.add_observer(this);
  }
  ~WindowWriteLog() override { model_.remove_observer(this); }

  const std::vector<std::string>& writes() const { return writes_; }
  void clear() { writes_.clear(); }

  void property_changed(WindowProperty property) override {
    writes_.push_back(std::string(QuickAccessWindowModel::info(property).name) + " = " +
                      model_.value_text(property));
  }
  void display_row_changed(std::size_t row) override {
    writes_.push_back("display_rows[" + to_decimal(row) +
                      "] = " + display_row_text(model_.display_rows()[row]));
  }

 private:
  QuickAccessWindowModel& model_;
  std::vector<std::string> writes_;
};

}  // namespace zavo::ui::test
