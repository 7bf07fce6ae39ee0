// The runner of the markup's tests (Qt Quick Test), offscreen with the software renderer. Each
// test file's cases fail on any warning (see UiTestCase.qml).
#include <QtQuickTest/quicktest.h>

#include "ui/qt/quick_access_window.h"
#include "ui/quick/quick_test_setup.h"

int main(int argc, char** argv) {
  zavo::ui::select_ui_backend();
  zavo::ui::test::QuickTestSetup setup;
  return quick_test_main_with_setup(argc, argv, "ui", nullptr, &setup);
}
