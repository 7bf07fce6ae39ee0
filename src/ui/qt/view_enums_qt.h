#pragma once
// The window's C++ enums as the markup names them: `QuickAccessPage.Rendering`,
// `ProfileAction.Rename`, `SunshineState.Started`, never the bare number. Each value is the C++
// enum's own, so a page, a dialog mode or a streaming-host state keeps the number the window's
// properties and the shell carry.
#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "ui/logic/view_rules.h"
#include "ui/model/window_interface.h"

namespace zavo::ui {

// The page `current_page` selects.
namespace quick_access_page_qt {
Q_NAMESPACE
QML_NAMED_ELEMENT(QuickAccessPage)
enum Value : int {
  MainView = static_cast<int>(QuickAccessPage::MainView),
  Displays = static_cast<int>(QuickAccessPage::Displays),
  StreamOnlyScreen = static_cast<int>(QuickAccessPage::StreamOnlyScreen),
  ManualReference = static_cast<int>(QuickAccessPage::ManualReference),
  Diagnostics = static_cast<int>(QuickAccessPage::Diagnostics),
  Rendering = static_cast<int>(QuickAccessPage::Rendering),
};
Q_ENUM_NS(Value)
}  // namespace quick_access_page_qt

// The main view's profile dialog mode; None closes the dialog.
namespace profile_action_qt {
Q_NAMESPACE
QML_NAMED_ELEMENT(ProfileAction)
enum Value : int {
  None = static_cast<int>(ProfileAction::None),
  NewProfile = static_cast<int>(ProfileAction::NewProfile),
  Rename = static_cast<int>(ProfileAction::Rename),
  Delete = static_cast<int>(ProfileAction::Delete),
  Switch = static_cast<int>(ProfileAction::Switch),
};
Q_ENUM_NS(Value)
}  // namespace profile_action_qt

// What the selected group's streaming host is doing, as `sunshine_state` carries it.
namespace sunshine_state_qt {
Q_NAMESPACE
QML_NAMED_ELEMENT(SunshineState)
enum Value : int {
  None = sunshine_state_number(SunshineState::None),
  Starting = sunshine_state_number(SunshineState::Starting),
  Started = sunshine_state_number(SunshineState::Started),
  Unavailable = sunshine_state_number(SunshineState::Unavailable),
};
Q_ENUM_NS(Value)
}  // namespace sunshine_state_qt

}  // namespace zavo::ui
