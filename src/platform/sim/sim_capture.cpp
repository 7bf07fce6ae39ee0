/*
 * Simulates enough of DXGI and Direct3D 11 to capture a frame, draw it through a shader and
 * present it, all in memory. Handles are numbers that index a table of reference-counted objects,
 * while each context's bound state sits in a second table. Queued frames become textures in
 * `acquire_next_frame`, `draw` runs reference programs over texels on the CPU, and `present` keeps
 * a copy of the result. `mutex_` guards the tables, scripts and trace, and the private helpers
 * expect it to be held. Most calls check their arguments before asking the fault rules, so a call
 * refused for a bad handle uses up no rule.
 */
#include "platform/sim/sim_capture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/text.h"
#include "platform/sim/machine.h"

namespace zavo::platform::sim {
namespace {

constexpr HResult k_e_invalidarg = 0x80070057;
constexpr HResult k_e_fail = 0x80004005;
constexpr HResult k_dxgi_error_not_found = 0x887A0002;
constexpr HResult k_dxgi_error_wait_timeout = 0x887A0027;
// Written by `compile_shader` and expected by `bytecode_entry`; the two must agree on it.
constexpr std::string_view k_bytecode_prefix = "sim-bytecode:";

// A rectangle from 0,0 to 64,32 reads "0,0-64,32" in the trace.
std::string rect_text(const ScreenRect& r) {
  return to_decimal(r.left) + "," + to_decimal(r.top) + "-" + to_decimal(r.right) + "," +
         to_decimal(r.bottom);
}

// Rounds to the nearest of the 256 values an 8-bit channel can hold: 0.5 becomes 128/255, about
// 0.502. Values outside 0 to 1 are clamped first.
float unorm8(float value) {
  return std::round(std::clamp(value, 0.0f, 1.0f) * 255.0f) / 255.0f;
}

}  // namespace

// Texels are stored row by row, so pixel (x, y) is at y * width + x. The vector holds width *
// height texels, and code that replaces it must keep that size, because copies and draws index it
// from `desc` alone.
struct SimCapture::Texture {
  TextureDesc desc;
  std::vector<Texel> texels;
};

// One struct serves every kind of handle, and only the fields that suit its kind are filled in.
// Textures are shared by pointer, so a view or a swap chain buffer sees writes made through
// another handle, and the texels outlive the handle they were created under.
struct SimCapture::Object {
  enum class Kind {
    Device,
    Context,
    VertexShader,
    PixelShader,
    Sampler,
    Buffer,
    Rasterizer,
    Texture,
    ShaderResourceView,
    RenderTargetView,
    Factory,
    Adapter,
    Output,
    Duplication,
    SwapChain
  };
  // Code that makes a device relies on this default and sets no kind.
  Kind kind = Kind::Device;
  std::optional<std::size_t> adapter;  // adapters, and devices made on one
  std::string entry;                   // shaders
  RasterizerDesc rasterizer;
  std::vector<std::uint8_t> bytes;   // buffers
  std::shared_ptr<Texture> texture;  // textures and their views; a swap chain's buffer
  std::size_t output = 0;            // outputs and their duplications
  ScreenRect desktop;                // outputs
};

SimCapture::SimCapture(Machine& machine)
    : faults_(machine.faults()), clock_(machine.time().clock()) {}
SimCapture::~SimCapture() = default;

// Takes no lock; the caller holds `mutex_`, which also keeps the trace in the order the calls took
// effect.
void SimCapture::record(std::string line) {
  trace_.push_back(std::move(line));
}

// Makes a device and its context without asking the fault rules. The device has no adapter, so
// `check_feature_options2` reports all zeros for it.
std::pair<GpuHandle, GpuHandle> SimCapture::open_device() {
  Lock held(mutex_);
  auto device = std::make_shared<Object>();
  auto context = std::make_shared<Object>();
  context->kind = Object::Kind::Context;
  const GpuHandle d = next_handle_++;
  const GpuHandle c = next_handle_++;
  objects_[d] = Entry{device};
  objects_[c] = Entry{context};
  contexts_[c] = {};
  return {d, c};
}

// Adapter handles and the devices made on them keep an index into this list, not a copy, so
// replacing it changes what handles already given out describe. Set the list before enumerating.
void SimCapture::set_adapters(std::vector<SimAdapter> adapters) {
  Lock held(mutex_);
  adapters_ = std::move(adapters);
}

Result<GpuHandle, HResult> SimCapture::create_dxgi_factory1() {
  Lock held(mutex_);
  auto object = std::make_shared<Object>();
  object->kind = Object::Kind::Factory;
  return create(k_capture_create_dxgi_factory1, object);
}

Result<GpuHandle, HResult> SimCapture::enum_adapters1(GpuHandle factory, std::uint32_t index) {
  Lock held(mutex_);
  auto owner = find(factory);
  if (!owner || owner->kind != Object::Kind::Factory) return fail(k_e_invalidarg);
  if (auto code = faults_.check(k_capture_enum_adapters1)) {
    // A rule with code 0 makes the call succeed but hand back a null handle, which lets a test
    // exercise that case. The other calls that return a new handle or device treat code 0 the same
    // way.
    if (*code != 0) return fail(*code);
    return GpuHandle{0};
  }
  if (index >= adapters_.size()) return fail(k_dxgi_error_not_found);
  auto object = std::make_shared<Object>();
  object->kind = Object::Kind::Adapter;
  object->adapter = index;
  const GpuHandle handle = next_handle_++;
  objects_[handle] = Entry{object};
  return handle;
}

Result<AdapterDesc1, HResult> SimCapture::adapter_desc1(GpuHandle adapter) {
  Lock held(mutex_);
  auto object = find(adapter);
  // Goes by the adapter index, not the kind, so a device made on an adapter is accepted as well.
  if (!object || !object->adapter) return fail(k_e_invalidarg);
  if (auto code = faults_.check(k_capture_get_desc1)) return fail(*code);
  const SimAdapter& a = adapters_.at(*object->adapter);
  AdapterDesc1 desc;
  // A name longer than the description is cut to fit.
  std::copy_n(a.name.begin(), std::min(a.name.size(), desc.description.size()),
              desc.description.begin());
  desc.flags = a.software ? k_adapter_flag_software : 0;
  return desc;
}

Result<CreatedDevice, HResult> SimCapture::create_device(GpuHandle adapter, std::uint32_t,
                                                         std::span<const std::uint32_t>,
                                                         bool with_context) {
  Lock held(mutex_);
  auto object = find(adapter);
  if (!object || !object->adapter) return fail(k_e_invalidarg);
  if (auto code = faults_.check(k_capture_create_device)) {
    if (*code != 0) return fail(*code);
    return CreatedDevice{};
  }
  // The adapter's own scripted failure is permanent, unlike a one-shot fault rule, and is looked
  // at only when no rule applies to this call.
  if (auto failure = adapters_.at(*object->adapter).device_failure) return fail(*failure);
  auto device = std::make_shared<Object>();
  device->adapter = object->adapter;
  CreatedDevice created;
  created.device = next_handle_++;
  objects_[created.device] = Entry{device};
  // Without a context the returned context handle keeps its default value, and only one object
  // enters the table.
  if (with_context) {
    auto context = std::make_shared<Object>();
    context->kind = Object::Kind::Context;
    created.context = next_handle_++;
    objects_[created.context] = Entry{context};
    contexts_[created.context] = {};
  }
  return created;
}

Result<std::array<std::uint32_t, 8>, HResult> SimCapture::check_feature_options2(GpuHandle device) {
  Lock held(mutex_);
  auto object = find(device);
  if (!object || object->kind != Object::Kind::Device) return fail(k_e_invalidarg);
  if (auto code = faults_.check(k_capture_check_feature_support)) return fail(*code);
  std::array<std::uint32_t, 8> options{};
  // The last of the eight words carries the adapter's unified flag; the rest stay 0.
  if (object->adapter) options[7] = adapters_.at(*object->adapter).unified ? 1 : 0;
  return options;
}

// Stores an object without asking the fault rules, so it cannot fail; `create` is the variant that
// asks them first.
Result<GpuHandle, HResult> SimCapture::add(std::shared_ptr<Object> object) {
  const GpuHandle handle = next_handle_++;
  objects_[handle] = Entry{std::move(object)};
  return handle;
}

void SimCapture::set_outputs(std::vector<SimGpuOutput> outputs) {
  Lock held(mutex_);
  outputs_ = std::move(outputs);
}

// All duplications draw from this one queue, oldest frame first, so a frame goes to whichever
// acquires next.
void SimCapture::queue_frame(SimFrame frame) {
  Lock held(mutex_);
  frames_.push_back(std::move(frame));
}

std::vector<std::string> SimCapture::presents() const {
  Lock held(mutex_);
  return presents_;
}

std::vector<Texel> SimCapture::presented_pixels() const {
  Lock held(mutex_);
  return presented_;
}

Result<GpuHandle, HResult> SimCapture::enum_outputs(GpuHandle adapter, std::uint32_t index) {
  Lock held(mutex_);
  auto owner = find(adapter);
  if (!owner || owner->kind != Object::Kind::Adapter) return fail(k_e_invalidarg);
  if (auto code = faults_.check(k_capture_enum_outputs)) {
    if (*code != 0) return fail(*code);
    return GpuHandle{0};
  }
  std::uint32_t seen = 0;
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    if (outputs_[i].adapter != *owner->adapter) continue;
    // `index` counts only this adapter's outputs. With outputs on adapters 0, 1 and 0, index 1 of
    // adapter 0 passes over the first, never counts the second and returns the third, whose
    // `output` is 2.
    if (seen++ != index) continue;
    auto object = std::make_shared<Object>();
    object->kind = Object::Kind::Output;
    object->adapter = owner->adapter;
    object->output = i;
    // The rectangle is copied, so a later `set_outputs` does not move an output already
    // enumerated.
    object->desktop = outputs_[i].desktop;
    return add(object);
  }
  return fail(k_dxgi_error_not_found);
}

Result<ScreenRect, HResult> SimCapture::output_desktop_coordinates(GpuHandle output) {
  Lock held(mutex_);
  auto object = find(output);
  if (!object || object->kind != Object::Kind::Output) return fail(k_e_invalidarg);
  if (auto code = faults_.check(k_capture_output_get_desc)) return fail(*code);
  return object->desktop;
}

Result<GpuHandle, HResult> SimCapture::query_output1(GpuHandle output) {
  Lock held(mutex_);
  auto object = find(output);
  if (!object || object->kind != Object::Kind::Output) return fail(k_e_invalidarg);
  if (auto code = faults_.check(k_capture_query_output1)) {
    if (*code != 0) return fail(*code);
    return GpuHandle{0};
  }
  // The new interface is the same handle with one more reference, so the caller owes a release for
  // each of the two.
  ++objects_[output].references;
  return output;
}

Result<GpuHandle, HResult> SimCapture::duplicate_output(GpuHandle output1, GpuHandle) {
  Lock held(mutex_);
  auto output = find(output1);
  if (!output || output->kind != Object::Kind::Output) return fail(k_e_invalidarg);
  auto object = std::make_shared<Object>();
  object->kind = Object::Kind::Duplication;
  object->output = output->output;
  // `acquire_next_frame` takes its default frame size from this rectangle.
  object->desktop = output->desktop;
  return create(k_capture_duplicate_output, object);
}

// Any live handle will do as the adapter. The new factory can also enumerate, because the adapter
// list belongs to the family and not to a factory.
Result<GpuHandle, HResult> SimCapture::adapter_factory2(GpuHandle adapter) {
  Lock held(mutex_);
  if (!find(adapter)) return fail(k_e_invalidarg);
  auto object = std::make_shared<Object>();
  object->kind = Object::Kind::Factory;
  return create(k_capture_get_parent, object);
}

Result<GpuHandle, HResult> SimCapture::create_swap_chain_for_hwnd(GpuHandle, GpuHandle,
                                                                  std::uint64_t window,
                                                                  const SwapChainDesc1& desc) {
  Lock held(mutex_);
  if (window == 0 || desc.width == 0 || desc.height == 0) return fail(k_e_invalidarg);
  auto object = std::make_shared<Object>();
  object->kind = Object::Kind::SwapChain;
  // One texture stands for the whole chain whatever the buffer count: `swap_chain_buffer` hands it
  // out and `present` reads it. It can only be a render target, so a shader resource view on it is
  // refused.
  object->texture = std::make_shared<Texture>();
  object->texture->desc.width = desc.width;
  object->texture->desc.height = desc.height;
  object->texture->desc.format = desc.format;
  object->texture->desc.bind_flags = k_bind_render_target;
  // Widened before multiplying, since 65536 * 65536 would wrap to 0 in 32 bits.
  object->texture->texels.assign(static_cast<std::size_t>(desc.width) * desc.height, Texel{});
  // Recorded before the fault rules are asked, so the trace shows the attempt even when it fails.
  record("CreateSwapChainForHwnd " + to_decimal(desc.width) + "x" + to_decimal(desc.height) +
         " buffers=" + to_decimal(desc.buffer_count) + " effect=" + to_decimal(desc.swap_effect));
  return create(k_capture_create_swap_chain, object);
}

Status<HResult> SimCapture::make_window_association(GpuHandle, std::uint64_t, std::uint32_t) {
  Lock held(mutex_);
  if (auto code = faults_.check(k_capture_make_window_association)) return fail(*code);
  return {};
}

Result<GpuHandle, HResult> SimCapture::swap_chain_buffer(GpuHandle swap_chain, std::uint32_t) {
  Lock held(mutex_);
  auto chain = find(swap_chain);
  if (!chain || chain->kind != Object::Kind::SwapChain) return fail(k_e_invalidarg);
  auto object = std::make_shared<Object>();
  object->kind = Object::Kind::Texture;
  // Shares the chain's texture, so drawing into the buffer changes what the next `present` shows.
  // The buffer number is ignored.
  object->texture = chain->texture;
  return create(k_capture_get_buffer, object);
}

Status<HResult> SimCapture::present(GpuHandle swap_chain, std::uint32_t sync, std::uint32_t flags) {
  Lock held(mutex_);
  auto chain = find(swap_chain);
  if (!chain || chain->kind != Object::Kind::SwapChain) return fail(k_e_invalidarg);
  // A failed present returns here and leaves the list, the trace and the last presented pixels as
  // they were.
  if (auto code = faults_.check(k_capture_present)) return fail(*code);
  presents_.push_back("Present " + to_decimal(sync) + " " + to_decimal(flags));
  record(presents_.back());
  // A copy, so drawing after the present does not alter what `presented_pixels` returns.
  presented_ = chain->texture->texels;
  return {};
}

// Hands out the oldest queued frame as a new texture, or waits out the full timeout when the queue
// is empty. The inner scope frees the lock before that wait, so other threads can use the family
// meanwhile. A frame queued during the wait does not end it; the next call gets it.
AcquiredFrame SimCapture::acquire_next_frame(GpuHandle duplication, std::uint32_t timeout_ms) {
  std::shared_ptr<Object> dup;
  {
    Lock held(mutex_);
    dup = find(duplication);
    if (!dup || dup->kind != Object::Kind::Duplication) return {k_e_invalidarg, 0, 0, 0};
    // A scripted error leaves the queue alone, so the frame is still there for the next call.
    if (auto code = faults_.check(k_capture_acquire_next_frame)) return {*code, 0, 0, 0};
    if (!frames_.empty()) {
      SimFrame frame = std::move(frames_.front());
      frames_.erase(frames_.begin());
      // A frame that gives no width or height takes the size of the duplicated output: a desktop
      // from 1920 to 3840 gives a width of 1920.
      const std::uint32_t width =
          frame.width != 0 ? frame.width
                           : static_cast<std::uint32_t>(dup->desktop.right - dup->desktop.left);
      const std::uint32_t height =
          frame.height != 0 ? frame.height
                            : static_cast<std::uint32_t>(dup->desktop.bottom - dup->desktop.top);
      auto object = std::make_shared<Object>();
      object->kind = Object::Kind::Texture;
      object->texture = std::make_shared<Texture>();
      object->texture->desc.width = width;
      object->texture->desc.height = height;
      object->texture->desc.format = frame.format;
      object->texture->desc.bind_flags = k_bind_render_target | k_bind_shader_resource;
      // The frame's own texels are used only when their number matches its size exactly; otherwise
      // the pattern below fills the texture.
      if (frame.texels.size() == static_cast<std::size_t>(width) * height) {
        object->texture->texels = frame.texels;
      } else {
        // A test pattern: a horizontal red ramp, a vertical green ramp, blue on every 8th row.
        for (std::uint32_t y = 0; y < height; ++y) {
          for (std::uint32_t x = 0; x < width; ++x) {
            // The divisor is at least 1, so a frame one pixel wide or high does not divide by
            // zero. In a frame 5 wide, x = 1 gives red 0.25, which is stored as 64/255.
            object->texture->texels.push_back(
                {unorm8(static_cast<float>(x) / std::max(width - 1, 1u)),
                 unorm8(static_cast<float>(y) / std::max(height - 1, 1u)), y % 8 == 0 ? 1.0f : 0.0f,
                 1.0f});
          }
        }
      }
      // Defaults to the byte count of both record lists, so 24 bytes of moves and 32 of dirty
      // rectangles report 56. A scripted total lets a test report a size that differs from the
      // data.
      const std::uint32_t total = frame.total_metadata.value_or(
          static_cast<std::uint32_t>(frame.move_rects.size() + frame.dirty_rects.size()));
      const std::int64_t last = frame.last_present_time;
      // The frame is moved away here, so its metadata size and present time are read beforehand.
      // It stays current for the two metadata calls until `release_frame`.
      current_frame_ = std::move(frame);
      const GpuHandle resource = *add(object);
      record("AcquireNextFrame");
      return {0, last, total, resource};
    }
  }
  // On a virtual clock that advances by itself this returns at once, with the time moved on by the
  // timeout.
  clock_.sleep_until(clock_.now() + std::chrono::milliseconds(timeout_ms));
  return {k_dxgi_error_wait_timeout, 0, 0, 0};
}

Status<HResult> SimCapture::release_frame(GpuHandle) {
  Lock held(mutex_);
  record("ReleaseFrame");
  // The frame is dropped before the fault rules are asked, so a scripted failure still ends it.
  // The texture handle it came with stays valid until `release`.
  current_frame_.reset();
  if (auto code = faults_.check(k_capture_release_frame)) return fail(*code);
  return {};
}

namespace {

Result<std::uint32_t, HResult> copy_metadata(const std::vector<std::uint8_t>& records,
                                             std::span<std::uint8_t> buffer) {
  // A buffer that is too small gets nothing at all rather than part of the records: 48 bytes into
  // 32 fails, while 48 into 64 copies them and returns 48.
  if (records.size() > buffer.size()) return fail(HResult{0x887A0003});  // DXGI_ERROR_MORE_DATA
  std::copy(records.begin(), records.end(), buffer.begin());
  return static_cast<std::uint32_t>(records.size());
}

}  // namespace

Result<std::uint32_t, HResult> SimCapture::frame_move_rects(GpuHandle,
                                                            std::span<std::uint8_t> buffer) {
  Lock held(mutex_);
  // Asked before the check for a current frame, so a call made without one still counts and may
  // use up a rule.
  if (auto code = faults_.check(k_capture_get_frame_move_rects)) return fail(*code);
  if (!current_frame_) return fail(k_e_invalidarg);
  return copy_metadata(current_frame_->move_rects, buffer);
}

Result<std::uint32_t, HResult> SimCapture::frame_dirty_rects(GpuHandle,
                                                             std::span<std::uint8_t> buffer) {
  Lock held(mutex_);
  // As with the move rectangles, the call counts even when no frame is held.
  if (auto code = faults_.check(k_capture_get_frame_dirty_rects)) return fail(*code);
  if (!current_frame_) return fail(k_e_invalidarg);
  return copy_metadata(current_frame_->dirty_rects, buffer);
}

Result<GpuHandle, HResult> SimCapture::query_texture_2d(GpuHandle resource) {
  Lock held(mutex_);
  auto object = find(resource);
  // Anything that holds a texture passes, including views and swap chains.
  if (!object || !object->texture) return fail(k_e_invalidarg);
  if (auto code = faults_.check(k_capture_query_texture_2d)) {
    if (*code != 0) return fail(*code);
    return GpuHandle{0};
  }
  // Same handle, one more reference: the caller releases both the resource and the texture it
  // asked for.
  ++objects_[resource].references;
  return resource;
}

// Takes no lock itself because `texture_desc` does.
TextureDesc SimCapture::texture_desc_of(GpuHandle texture) {
  return texture_desc(texture);
}

void SimCapture::copy_resource(GpuHandle, GpuHandle destination, GpuHandle source) {
  Lock held(mutex_);
  record("CopyResource");
  auto to = texture_of(destination);
  auto from = texture_of(source);
  // Only the number of texels is compared, not width, height or format. A mismatch or an unknown
  // handle copies nothing, though the trace already holds the call.
  if (!to || !from || to->texels.size() != from->texels.size()) return;
  to->texels = from->texels;
}

// Copies `box` of the source so that its top left corner lands at (x, y), leaving out pixels that
// fall outside either texture. With the box starting at column 2 and x = 10, source column 3 goes
// to column 11.
void SimCapture::copy_subresource_region(GpuHandle, GpuHandle destination, std::uint32_t x,
                                         std::uint32_t y, GpuHandle source, const ScreenRect& box) {
  Lock held(mutex_);
  record("CopySubresourceRegion " + rect_text(box));
  auto to = texture_of(destination);
  auto from = texture_of(source);
  if (!to || !from) return;
  for (std::int32_t row = box.top; row < box.bottom; ++row) {
    for (std::int32_t column = box.left; column < box.right; ++column) {
      const std::uint32_t tx = x + static_cast<std::uint32_t>(column - box.left);
      const std::uint32_t ty = y + static_cast<std::uint32_t>(row - box.top);
      if (tx >= to->desc.width || ty >= to->desc.height) continue;
      // A negative column or row becomes a huge number in the cast, so this one test rejects both
      // ends.
      if (static_cast<std::uint32_t>(column) >= from->desc.width ||
          static_cast<std::uint32_t>(row) >= from->desc.height) {
        continue;
      }
      to->texels[static_cast<std::size_t>(ty) * to->desc.width + tx] =
          from->texels[static_cast<std::size_t>(row) * from->desc.width + column];
    }
  }
}

void SimCapture::fail_compile(const std::string& entry, HResult code,
                              std::optional<std::string> messages) {
  Lock held(mutex_);
  // Holds for every later compile of this entry point, where a one-shot fault rule hits a single
  // call. Setting it again replaces the code and messages.
  compile_failures_[entry] = {code, std::move(messages)};
}

// Counts every attempt, failed ones included, because `compile_shader` adds to the count before
// anything can go wrong.
std::uint64_t SimCapture::compilations(const std::string& entry) const {
  Lock held(mutex_);
  auto found = compilations_.find(entry);
  return found == compilations_.end() ? 0 : found->second;
}

// Expects `mutex_` held. Returns null for a handle that was never given out or is fully released,
// which is how the callers notice a stale one.
std::shared_ptr<SimCapture::Object> SimCapture::find(GpuHandle handle) const {
  auto found = objects_.find(handle);
  return found == objects_.end() ? nullptr : found->second.object;
}

// Resolves textures, views and swap chains alike to the texels behind them, and gives null for any
// other object.
std::shared_ptr<SimCapture::Texture> SimCapture::texture_of(GpuHandle handle) const {
  auto object = find(handle);
  return object ? object->texture : nullptr;
}

TextureDesc SimCapture::texture_desc(GpuHandle handle) const {
  Lock held(mutex_);
  auto texture = texture_of(handle);
  return texture ? texture->desc : TextureDesc{};
}

std::vector<Texel> SimCapture::pixels(GpuHandle handle) const {
  Lock held(mutex_);
  auto texture = texture_of(handle);
  return texture ? texture->texels : std::vector<Texel>{};
}

void SimCapture::set_pixels(GpuHandle handle, std::vector<Texel> texels) {
  Lock held(mutex_);
  auto texture = texture_of(handle);
  if (!texture) return;
  // Too few texels are padded with default ones and extra ones dropped, which keeps the size that
  // the texture's description promises.
  texels.resize(texture->texels.size());
  // An 8-bit target could not hold other values, so they are rounded just as `draw` rounds its
  // output.
  if (texture->desc.format == k_format_b8g8r8a8_unorm) {
    for (Texel& t : texels)
      for (float& c : t) c = unorm8(c);
  }
  texture->texels = std::move(texels);
}

std::string SimCapture::shader_entry(GpuHandle shader) const {
  Lock held(mutex_);
  auto object = find(shader);
  return object ? object->entry : std::string();
}

// Returns a copy, and default state for an unknown context without adding an entry for it.
SimContextState SimCapture::context_state(GpuHandle handle) const {
  Lock held(mutex_);
  auto found = contexts_.find(handle);
  return found == contexts_.end() ? SimContextState{} : found->second;
}

SimContextState& SimCapture::context(GpuHandle handle) {
  // Creates default state on first use of a handle. The reference points into the table, so it is
  // good only while the caller holds `mutex_`.
  return contexts_[handle];
}

std::vector<std::string> SimCapture::trace() const {
  Lock held(mutex_);
  return trace_;
}

void SimCapture::clear_trace() {
  Lock held(mutex_);
  trace_.clear();
}

std::size_t SimCapture::live_objects() const {
  Lock held(mutex_);
  // Counts table entries, not references: a device made with its context adds two, and querying a
  // texture adds none.
  return objects_.size();
}

void SimCapture::use_reference_programs(const ReferencePrograms& programs) {
  Lock held(mutex_);
  // Kept by pointer, so the programs must outlive their use here. Until they are set, `draw` only
  // adds to the trace.
  programs_ = &programs;
}

// The outcome is settled in a fixed order: a fault rule first, then a failure scripted for the
// entry point, then a missing entry point in the source, and otherwise success. The result is a
// text label that names the target and entry point, and `draw` later uses that entry to pick the
// reference program.
ShaderCompileOutput SimCapture::compile_shader(std::string_view source, const std::string& entry,
                                               const std::string& target) {
  Lock held(mutex_);
  ++compilations_[entry];
  if (auto code = faults_.check(k_capture_compile)) return {*code, std::nullopt, std::nullopt};
  if (auto scripted = compile_failures_.find(entry); scripted != compile_failures_.end()) {
    return {scripted->second.first, std::nullopt, scripted->second.second};
  }
  // What the compiler would say of an entry point the text does not define.
  if (source.find(entry + "(") == std::string_view::npos) {
    return {k_e_fail, std::nullopt,
            std::string("error X3501: '") + entry + "': entrypoint not found\n"};
  }
  // Entry `main` for target `ps_5_0` gives "sim-bytecode:ps_5_0:main".
  const std::string code = std::string(k_bytecode_prefix) + target + ":" + entry;
  return {0, std::vector<std::uint8_t>(code.begin(), code.end()), std::nullopt};
}

// The common way to give out a new object. A scripted fault discards the object: code 0 returns a
// null handle as a success, and any other code fails. Without a fault it gets the next number;
// numbers only go up, so an old handle never comes to mean a newer object.
Result<GpuHandle, HResult> SimCapture::create(FaultOperation operation,
                                              std::shared_ptr<Object> object) {
  if (auto code = faults_.check(operation)) {
    if (*code == 0) return GpuHandle{0};
    return fail(*code);
  }
  const GpuHandle handle = next_handle_++;
  objects_[handle] = Entry{std::move(object)};
  return handle;
}

namespace {

// The entry point a sim bytecode names for `profile`, or nothing.
std::optional<std::string> bytecode_entry(std::span<const std::uint8_t> code,
                                          std::string_view profile) {
  const std::string text(code.begin(), code.end());
  const std::string prefix = std::string(k_bytecode_prefix) + std::string(profile) + ":";
  // The prefix includes the profile, so vertex bytecode offered as a pixel shader gives nothing,
  // as does any data that `compile_shader` did not make.
  if (text.rfind(prefix, 0) != 0) return std::nullopt;
  return text.substr(prefix.size());
}

}  // namespace

Result<GpuHandle, HResult> SimCapture::create_vertex_shader(GpuHandle,
                                                            std::span<const std::uint8_t> code) {
  Lock held(mutex_);
  // Only bytecode compiled for this exact target is accepted.
  auto entry = bytecode_entry(code, "vs_5_0");
  if (!entry) return fail(k_e_invalidarg);
  auto object = std::make_shared<Object>();
  object->kind = Object::Kind::VertexShader;
  object->entry = *entry;
  return create(k_capture_create_vertex_shader, object);
}

Result<GpuHandle, HResult> SimCapture::create_pixel_shader(GpuHandle,
                                                           std::span<const std::uint8_t> code) {
  Lock held(mutex_);
  auto entry = bytecode_entry(code, "ps_5_0");
  if (!entry) return fail(k_e_invalidarg);
  auto object = std::make_shared<Object>();
  object->kind = Object::Kind::PixelShader;
  object->entry = *entry;
  return create(k_capture_create_pixel_shader, object);
}

// The description is not kept, since `draw` reads no sampler; filtering is left to the reference
// program.
Result<GpuHandle, HResult> SimCapture::create_sampler_state(GpuHandle, const SamplerDesc&) {
  Lock held(mutex_);
  auto object = std::make_shared<Object>();
  object->kind = Object::Kind::Sampler;
  return create(k_capture_create_sampler_state, object);
}

Result<GpuHandle, HResult> SimCapture::create_buffer(GpuHandle, const BufferDesc& desc) {
  Lock held(mutex_);
  auto object = std::make_shared<Object>();
  object->kind = Object::Kind::Buffer;
  // A new buffer is all zeros until `update_subresource` writes to it.
  object->bytes.assign(desc.byte_width, 0);
  return create(k_capture_create_buffer, object);
}

Result<GpuHandle, HResult> SimCapture::create_rasterizer_state(GpuHandle,
                                                               const RasterizerDesc& desc) {
  Lock held(mutex_);
  auto object = std::make_shared<Object>();
  object->kind = Object::Kind::Rasterizer;
  // Of this description, `draw` looks only at `scissor_enable`.
  object->rasterizer = desc;
  return create(k_capture_create_rasterizer_state, object);
}

Result<GpuHandle, HResult> SimCapture::create_texture_2d(GpuHandle, const TextureDesc& desc) {
  Lock held(mutex_);
  // Each side must be from 1 to 16384; a refused size does not reach the fault rules.
  if (desc.width == 0 || desc.height == 0 || desc.width > 16384 || desc.height > 16384) {
    return fail(k_e_invalidarg);
  }
  auto object = std::make_shared<Object>();
  object->kind = Object::Kind::Texture;
  object->texture = std::make_shared<Texture>();
  object->texture->desc = desc;
  object->texture->texels.assign(static_cast<std::size_t>(desc.width) * desc.height, Texel{});
  return create(k_capture_create_texture_2d, object);
}

Result<GpuHandle, HResult> SimCapture::create_shader_resource_view(GpuHandle, GpuHandle resource) {
  Lock held(mutex_);
  auto texture = texture_of(resource);
  // The texture must have been created with the matching bind flag, as Direct3D demands, so a
  // missing flag shows up here and not as an empty draw.
  if (!texture || (texture->desc.bind_flags & k_bind_shader_resource) == 0) {
    return fail(k_e_invalidarg);
  }
  auto object = std::make_shared<Object>();
  object->kind = Object::Kind::ShaderResourceView;
  // The view shares the texture, so it sees later writes and keeps the texels after the resource's
  // handle is released.
  object->texture = texture;
  return create(k_capture_create_shader_resource_view, object);
}

Result<GpuHandle, HResult> SimCapture::create_render_target_view(GpuHandle, GpuHandle resource) {
  Lock held(mutex_);
  auto texture = texture_of(resource);
  // Frames, swap chain buffers and textures created with the render target flag pass; others are
  // refused.
  if (!texture || (texture->desc.bind_flags & k_bind_render_target) == 0) {
    return fail(k_e_invalidarg);
  }
  auto object = std::make_shared<Object>();
  object->kind = Object::Kind::RenderTargetView;
  object->texture = texture;
  return create(k_capture_create_render_target_view, object);
}

GpuHandle SimCapture::rs_get_state(GpuHandle handle) {
  Lock held(mutex_);
  const GpuHandle state = context(handle).rasterizer;
  // As in Direct3D, getting the state adds a reference that the caller must release. With no state
  // bound there is nothing to count.
  if (auto found = objects_.find(state); found != objects_.end()) ++found->second.references;
  record("RSGetState");
  return state;
}

void SimCapture::rs_set_state(GpuHandle handle, GpuHandle state) {
  Lock held(mutex_);
  // Binding takes no reference here or in the other setters. Once a bound object is fully
  // released, its handle finds nothing and `draw` treats the slot as empty.
  context(handle).rasterizer = state;
  record("RSSetState " + to_decimal(state));
}

std::vector<Viewport> SimCapture::rs_get_viewports(GpuHandle handle) {
  Lock held(mutex_);
  record("RSGetViewports");
  return context(handle).viewports;
}

void SimCapture::rs_set_viewports(GpuHandle handle, std::span<const Viewport> viewports) {
  Lock held(mutex_);
  auto& list = context(handle).viewports;
  // Replaces the whole list and keeps at most the first 16. An empty span clears it, after which
  // `draw` paints nothing.
  list.assign(viewports.begin(), viewports.begin() + std::min<std::size_t>(viewports.size(), 16));
  std::string line = "RSSetViewports";
  for (const Viewport& v : list) {
    // The trace drops fractions: a width of 1919.5 is written as 1919.
    line += " " + to_decimal(static_cast<std::int64_t>(v.width)) + "x" +
            to_decimal(static_cast<std::int64_t>(v.height));
  }
  record(std::move(line));
}

std::vector<ScreenRect> SimCapture::rs_get_scissor_rects(GpuHandle handle) {
  Lock held(mutex_);
  record("RSGetScissorRects");
  return context(handle).scissors;
}

void SimCapture::rs_set_scissor_rects(GpuHandle handle, std::span<const ScreenRect> rects) {
  Lock held(mutex_);
  auto& list = context(handle).scissors;
  // Also at most 16 and a full replacement. With scissoring on, an empty list means nothing is
  // drawn.
  list.assign(rects.begin(), rects.begin() + std::min<std::size_t>(rects.size(), 16));
  std::string line = "RSSetScissorRects";
  for (const ScreenRect& r : list) line += " " + rect_text(r);
  record(std::move(line));
}

void SimCapture::update_subresource(GpuHandle, GpuHandle resource,
                                    std::span<const std::uint8_t> data) {
  Lock held(mutex_);
  record("UpdateSubresource " + to_decimal(static_cast<std::uint64_t>(data.size())));
  auto object = find(resource);
  if (!object || object->kind != Object::Kind::Buffer) return;
  // Copies what fits: 12 bytes into a 16-byte buffer leave the last 4 as they were, and bytes past
  // the buffer's end are ignored.
  std::copy_n(data.begin(), std::min(data.size(), object->bytes.size()), object->bytes.begin());
}

void SimCapture::om_set_render_target(GpuHandle handle, GpuHandle view) {
  Lock held(mutex_);
  context(handle).render_target = view;
  record("OMSetRenderTargets " + to_decimal(view));
}

void SimCapture::ia_set_primitive_topology(GpuHandle handle, std::uint32_t topology) {
  Lock held(mutex_);
  context(handle).topology = topology;
  record("IASetPrimitiveTopology " + to_decimal(topology));
}

void SimCapture::vs_set_shader(GpuHandle handle, GpuHandle shader) {
  Lock held(mutex_);
  context(handle).vertex_shader = shader;
  record("VSSetShader " + to_decimal(shader));
}

void SimCapture::ps_set_shader(GpuHandle handle, GpuHandle shader) {
  Lock held(mutex_);
  context(handle).pixel_shader = shader;
  auto object = find(shader);
  // Writes the entry point's name when the shader is known, so a trace does not depend on handle
  // numbers; otherwise the number is written.
  record("PSSetShader " + (object ? object->entry : to_decimal(shader)));
}

void SimCapture::ps_set_sampler(GpuHandle handle, std::uint32_t slot, GpuHandle sampler) {
  Lock held(mutex_);
  // Only slot 0 is remembered, here and for constant buffers and shader resources; other slots
  // appear in the trace alone.
  if (slot == 0) context(handle).sampler = sampler;
  record("PSSetSamplers " + to_decimal(slot) + " " + to_decimal(sampler));
}

void SimCapture::ps_set_constant_buffer(GpuHandle handle, std::uint32_t slot, GpuHandle buffer) {
  Lock held(mutex_);
  if (slot == 0) context(handle).constant_buffer = buffer;
  record("PSSetConstantBuffers " + to_decimal(slot) + " " + to_decimal(buffer));
}

void SimCapture::ps_set_shader_resource(GpuHandle handle, std::uint32_t slot, GpuHandle view) {
  Lock held(mutex_);
  if (slot == 0) context(handle).shader_resource = view;
  record("PSSetShaderResources " + to_decimal(slot) + " " + to_decimal(view));
}

// Runs the bound pixel program once for each covered pixel of the render target. The covered area
// is the first viewport cut to the target and, with scissoring on, to the first scissor rectangle.
// The vertex numbers only go into the trace, since a full-screen triangle is assumed.
void SimCapture::draw(GpuHandle handle, std::uint32_t vertex_count, std::uint32_t start_vertex) {
  Lock held(mutex_);
  record("Draw " + to_decimal(vertex_count) + " " + to_decimal(start_vertex));
  const SimContextState& state = context(handle);
  auto target = texture_of(state.render_target);
  auto shader = find(state.pixel_shader);
  auto input = texture_of(state.shader_resource);
  // The input texture may be missing, but without a target, a shader, a viewport or a program for
  // the entry point nothing is painted.
  if (!target || !shader || state.viewports.empty() || programs_ == nullptr ||
      !programs_->has(shader->entry)) {
    return;
  }
  // The full-screen triangle covers the viewport; the scissor test limits it when on.
  const Viewport& v = state.viewports.front();
  // A pixel is covered when its centre lies in the viewport, left and top edges included. A
  // viewport at 10.5 and 4 wide has ceil(10) = 10 as its first column and ceil(14) = 14 as its
  // exclusive end, so columns 10 to 13 are drawn.
  std::int64_t left = std::max<std::int64_t>(0, std::llround(std::ceil(v.top_left_x - 0.5f)));
  std::int64_t top = std::max<std::int64_t>(0, std::llround(std::ceil(v.top_left_y - 0.5f)));
  std::int64_t right = std::min<std::int64_t>(
      target->desc.width, std::llround(std::ceil(v.top_left_x + v.width - 0.5f)));
  std::int64_t bottom = std::min<std::int64_t>(
      target->desc.height, std::llround(std::ceil(v.top_left_y + v.height - 0.5f)));
  auto raster = find(state.rasterizer);
  // Without a rasterizer state bound, scissoring is off, as in Direct3D's default state.
  if (raster && raster->rasterizer.scissor_enable) {
    if (state.scissors.empty()) return;
    const ScreenRect& s = state.scissors.front();
    left = std::max<std::int64_t>(left, s.left);
    top = std::max<std::int64_t>(top, s.top);
    right = std::min<std::int64_t>(right, s.right);
    bottom = std::min<std::int64_t>(bottom, s.bottom);
  }
  ReferencePixel pixel;
  // The program sees only the first 16 bytes. With no buffer, or a smaller one, the constants keep
  // their initial values.
  if (auto buffer = find(state.constant_buffer); buffer && buffer->bytes.size() >= 16) {
    std::memcpy(pixel.constants.data(), buffer->bytes.data(), 16);
  }
  // A texture read while it is the render target would be undefined; the input is a copy.
  std::vector<Texel> source = input ? input->texels : std::vector<Texel>{};
  // Points into `source`, which must therefore live until the loop ends. With no input bound the
  // program gets a 0 by 0 texture.
  ReferenceTexture texture{input ? static_cast<std::int32_t>(input->desc.width) : 0,
                           input ? static_cast<std::int32_t>(input->desc.height) : 0,
                           source.data()};
  // Other formats keep the program's values unrounded, so results outside 0 to 1 survive there.
  const bool quantise = target->desc.format == k_format_b8g8r8a8_unorm;
  for (std::int64_t y = top; y < bottom; ++y) {
    for (std::int64_t x = left; x < right; ++x) {
      pixel.position = {static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, 0.0f, 1.0f};
      // Measured from the pixel's centre within the viewport: in a viewport 4 wide at 0, column 1
      // gives 1.5 / 4 = 0.375.
      pixel.uv = {(pixel.position[0] - v.top_left_x) / v.width,
                  (pixel.position[1] - v.top_left_y) / v.height};
      Texel out = programs_->shade(shader->entry, pixel, texture);
      if (quantise) {
        for (float& c : out) c = unorm8(c);
      }
      // The index stays inside the texels because the limits above were cut to 0 and the target's
      // size.
      target
          ->texels[static_cast<std::size_t>(y) * target->desc.width + static_cast<std::size_t>(x)] =
          out;
    }
  }
}

void SimCapture::release(GpuHandle handle) {
  Lock held(mutex_);
  auto found = objects_.find(handle);
  // A null, unknown or already freed handle is ignored.
  if (found == objects_.end()) return;
  // Dropping the last reference also forgets the state bound to a context. Texels survive for as
  // long as a view or another object shares them.
  if (--found->second.references == 0) {
    objects_.erase(found);
    contexts_.erase(handle);
  }
}

// Repeated calls give back the same instance, since the machine creates one per type and publishes
// it once.
SimCapture& attach_capture(Machine& machine) {
  auto& capture = machine.extension<SimCapture>();
  machine.attach_family<Capture>(&Platform::capture, &capture);
  return capture;
}

}  // namespace zavo::platform::sim
