#pragma once
// A window state as JSON: one object whose members are window properties by name, each with a
// value of its kind (a string, a boolean, an integer, an array of strings or of integers, or for
// `display_rows` an array of row objects whose members are row fields). Members left out keep
// their value. Used to put the window into a chosen state for a picture of it.
#include <string_view>

#include "json/reader.h"
#include "ui/model/quick_access_window_model.h"

namespace zavo::ui {

// Reads the whole document first: on an error nothing has been written to the model.
json::Done apply_window_state(std::string_view document, QuickAccessWindowModel& model);

}  // namespace zavo::ui
