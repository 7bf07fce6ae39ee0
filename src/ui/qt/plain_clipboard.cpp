/*
 * Replaces the system clipboard's content with plain text, and does nothing when Qt offers no
 * clipboard.
 */
#include "ui/qt/plain_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace zavo::ui {

void PlainClipboard::set_text(const QString& text) const {
  if (QClipboard* clipboard = QGuiApplication::clipboard())
    clipboard->setText(text, QClipboard::Clipboard);
}

}  // namespace zavo::ui
