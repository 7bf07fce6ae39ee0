#pragma once
// `Clipboard`, the markup's way onto the system clipboard: plain text only. A text view's own
// copy also offers the selection as rich text, which a rich editor would paste with the view's
// fonts and colours.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace zavo::ui {

class PlainClipboard final : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Clipboard)
  QML_SINGLETON

 public:
  explicit PlainClipboard(QObject* parent = nullptr) : QObject(parent) {}

  // Replaces the clipboard's content with `text` as plain text.
  Q_INVOKABLE void set_text(const QString& text) const;
};

}  // namespace zavo::ui
