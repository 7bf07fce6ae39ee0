/*
 * Keeps one `Theme` per engine in a dynamic property, so C++ and the QML singleton share it.
 * `set_source` subscribes to a source, and `refresh` copies its state and signals only a
 * difference.
 */
#include "ui/qt/theme.h"

#include <QQmlEngine>

namespace zavo::ui {

namespace {
constexpr const char* k_engine_property = "zavo_theme";
}

Theme& Theme::of(QQmlEngine& engine) {
  if (auto* existing = engine.property(k_engine_property).value<Theme*>()) return *existing;
  auto* theme = new Theme(&engine);
  // Leaves deletion to the parent engine, not to script garbage collection.
  QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
  engine.setProperty(k_engine_property, QVariant::fromValue(theme));
  return *theme;
}

Theme* Theme::create(QQmlEngine* engine, QJSEngine*) {
  return &of(*engine);
}

void Theme::set_source(ThemeSource* source) {
  // Unhooks the old source first, since its callback captured this theme.
  if (source_) source_->on_change(nullptr);
  source_ = source;
  if (source_) source_->on_change([this] { refresh(); });
  refresh();
}

void Theme::refresh() {
  const ThemeState next = source_ ? source_->current() : ThemeState{};
  if (next == state_) return;
  state_ = next;
  emit changed();
}

QColor Theme::accent() const {
  if (!state_.accent) return {};
  return QColor(state_.accent->red, state_.accent->green, state_.accent->blue);
}

}  // namespace zavo::ui
