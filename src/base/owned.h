#pragma once
// An owner of one handle of an outside object: it destroys what it holds when it goes, so a
// creation that fails half-way needs no clean-up of its own.
#include <utility>

namespace zavo {

// One handle and the call that destroys it; 0 holds nothing. Move-only.
template <typename Handle, typename Destroy>
class Owned {
 public:
  Owned() = default;
  Owned(Handle handle, Destroy destroy) : handle_(handle), destroy_(std::move(destroy)) {}
  Owned(Owned&& other) noexcept : handle_(other.release()), destroy_(std::move(other.destroy_)) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) {
      reset();
      destroy_ = std::move(other.destroy_);
      handle_ = other.release();
    }
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { reset(); }

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != 0; }
  Handle release() { return std::exchange(handle_, Handle{}); }
  void reset() {
    if (handle_ != 0) destroy_(std::exchange(handle_, Handle{}));
  }

 private:
  Handle handle_{};
  Destroy destroy_{};
};

}  // namespace zavo
