/*
 * Supplies the shell with a Qt event loop, the flyout window and an SVG rasterizer. The
 * constructor brings up the renderer choice, the application object, the engine, the colour source
 * and the loop in that order, and the destructor takes them down again. make_window builds the
 * markup's window in the shared engine, applies the shell's attributes and returns it behind the
 * shell's window interface. Work handed to the loop reaches the UI thread through a context
 * object.
 */
#include "ui/qt/qt_ui_toolkit.h"

#include <QGuiApplication>
#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSvgRenderer>
#include <QTimer>

#include <cmath>
#include <utility>

#include "base/text.h"
#include "ui/qt/quick_access_window.h"
#include "ui/qt/theme.h"

namespace zavo::ui {
namespace {

class QtUiLoop final : public shell::UiRunLoop {
 public:
  // The context belongs to the thread that constructs it, so the loop has to be made on the UI
  // thread.
  QtUiLoop() : context_(std::make_unique<QObject>()) {}

  bool is_set_up() override { return QCoreApplication::instance() != nullptr; }
  void quit() override {
    // Queued rather than called directly: tasks posted earlier run first, and a quit asked for
    // before run() waits until the loop starts.
    QMetaObject::invokeMethod(
        context_.get(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  }
  void post(std::function<void()> task) override {
    QMetaObject::invokeMethod(context_.get(), std::move(task), Qt::QueuedConnection);
  }
  void single_shot(std::chrono::milliseconds delay, std::function<void()> task) override {
    // Tied to the context, so a task still waiting when the loop object is destroyed is dropped
    // instead of run.
    QTimer::singleShot(delay, context_.get(), std::move(task));
  }
  Status<> run() override {
    const int code = QCoreApplication::exec();
    if (code != 0) return fail("the UI event loop ended with code " + to_decimal(code));
    return {};
  }

 private:
  // Lives on the UI thread: what is posted or timed runs there.
  std::unique_ptr<QObject> context_;
};

// Windows brings the flyout forward through its native handle (the shell's foreground call);
// elsewhere the window asks for the keyboard itself when shown, so its page takes keys before
// any click.
#if defined(Q_OS_WIN)
constexpr bool k_window_activates_itself = false;
#else
constexpr bool k_window_activates_itself = true;
#endif

class QtUiWindow final : public shell::UiWindow {
 public:
  explicit QtUiWindow(std::unique_ptr<QuickAccessWindowHandle> handle)
      : handle_(std::move(handle)) {}

  Status<> show() override {
    handle_->window().show();
    // Qt's show() reports nothing, so the visible state afterwards serves as its result.
    if (!handle_->window().isVisible()) return fail("the quick-access window could not be shown");
    if (k_window_activates_itself) handle_->window().requestActivate();
    return {};
  }
  Status<> hide() override {
    handle_->window().hide();
    return {};
  }
  bool visible() override { return handle_->window().isVisible(); }
  shell::PhysicalSize physical_size() override {
    QQuickWindow& window = handle_->window();
    // Qt measures windows in device-independent pixels; a width of 360 at a ratio of 1.5 gives 540
    // physical pixels.
    const double ratio = window.devicePixelRatio();
    return {static_cast<std::int32_t>(std::lround(window.width() * ratio)),
            static_cast<std::int32_t>(std::lround(window.height() * ratio))};
  }
  std::optional<platform::WindowHandle> native_handle() override {
#if defined(Q_OS_WIN)
    // winId() creates the native window if there is none yet, so a handle is available before the
    // first show.
    return static_cast<platform::WindowHandle>(handle_->window().winId());
#else
    return std::nullopt;
#endif
  }
  void request_redraw() override {
    handle_->window().update();
  }
  Status<> grab() override {
    // Renders the scene and discards the picture; a null image is the sign that rendering failed.
    if (handle_->window().grabWindow().isNull())
      return fail("the quick-access window could not be rendered");
    return {};
  }

 private:
  std::unique_ptr<QuickAccessWindowHandle> handle_;
};

}  // namespace

QtUiToolkit::QtUiToolkit(int& argc, char** argv, platform::Platform& platform)
    : windows_(platform.window_manager) {
  // The backend is chosen before the application object exists.
  select_ui_backend();
  // An application object made elsewhere is used but not owned, so the destructor leaves it alone.
  if (QGuiApplication::instance() == nullptr)
    owned_application_ = std::make_unique<QGuiApplication>(argc, argv);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  engine_ = std::make_unique<QQmlEngine>();
  // The window's colours follow the system's light or dark setting and its accent.
  if (platform.appearance) {
    theme_source_ = make_platform_theme_source(*platform.appearance);
    Theme::of(*engine_).set_source(theme_source_.get());
  }
  loop_ = std::make_shared<QtUiLoop>();
}

// The order matters: the theme is reached through the engine, so its source is detached while the
// engine still exists, and the source is freed after that. The application object goes last
// because the other Qt objects rely on it.
QtUiToolkit::~QtUiToolkit() {
  loop_.reset();
  if (theme_source_) Theme::of(*engine_).set_source(nullptr);
  engine_.reset();
  theme_source_.reset();
  owned_application_.reset();
}

Status<> QtUiToolkit::select_backend() {
  select_ui_backend();
  return {};
}

Result<std::shared_ptr<shell::UiWindow>> QtUiToolkit::make_window(
    const std::shared_ptr<QuickAccessWindowModel>& model) {
  auto made = new_quick_access_window(*engine_, *model);
  if (!made) return fail(made.error());
  QQuickWindow& window = (*made)->window();
  const shell::WindowAttributes attributes = shell::flyout_window_attributes({});
  Qt::WindowFlags flags = window.flags();
  flags.setFlag(Qt::Tool, !attributes.taskbar_button);
  // Set before native_handle() is called below, so the native window is created with these flags.
  window.setFlags(flags);
  // rgb() drops the alpha, which leaves the same colour fully opaque.
  if (!attributes.transparent) window.setColor(window.color().rgb());
  auto ui_window = std::make_shared<QtUiWindow>(std::move(*made));
  if (auto native = ui_window->native_handle(); native && windows_) {
    // Systems before Windows 11 refuse the preference; the square corners are harmless.
    (void)windows_->set_window_corner_preference(*native, attributes.corner_preference);
  }
  return std::shared_ptr<shell::UiWindow>(std::move(ui_window));
}

std::shared_ptr<shell::UiRunLoop> QtUiToolkit::loop() {
  return loop_;
}

win32_flyout::SvgRasterizer QtUiToolkit::svg_rasterizer() {
  return
      [](std::string_view svg, std::int32_t width,
         std::int32_t height) -> Result<win32_flyout::RgbaImage, win32_flyout::SvgRasterFailure> {
        // The length is passed explicitly because a string_view need not end in a zero byte.
        QSvgRenderer renderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
        if (!renderer.isValid()) return fail(win32_flyout::SvgRasterFailure::Decode);
        QImage image(width, height, QImage::Format_RGBA8888);
        // A zero or negative size, or a failed allocation, ends here as a rasterizing failure.
        if (image.isNull()) return fail(win32_flyout::SvgRasterFailure::Rasterize);
        // A new QImage holds uninitialised pixels, and the drawing need not cover them all.
        image.fill(Qt::transparent);
        {
          // The inner scope ends the painter before the pixels are read.
          QPainter painter(&image);
          if (!painter.isActive()) return fail(win32_flyout::SvgRasterFailure::Rasterize);
          painter.setRenderHint(QPainter::Antialiasing);
          renderer.render(&painter, QRectF(0, 0, width, height));
        }
        // Straight (not premultiplied) alpha, rows top-down, four bytes a pixel.
        win32_flyout::RgbaImage out;
        out.width = width;
        out.height = height;
        // A 16 by 16 image takes 16 * 16 * 4 = 1024 bytes; widening first keeps the product out of
        // 32-bit arithmetic on 64-bit builds.
        out.rgba.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        for (int y = 0; y < height; ++y) {
          const uchar* row = image.constScanLine(y);
          out.rgba.insert(out.rgba.end(), row, row + static_cast<std::ptrdiff_t>(width) * 4);
        }
        return out;
      };
}

QQmlEngine& QtUiToolkit::engine() {
  return *engine_;
}

}  // namespace zavo::ui
