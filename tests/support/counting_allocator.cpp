/*
 * Each allocating operator goes through one of two helpers that bump a per-thread counter and then
 * take memory from the C heap; the throwing forms add a wrapper that turns null into
 * std::bad_alloc, while the nothrow forms pass the null on. The deletes go straight to free and
 * leave the counter alone, so it tells how often a thread allocated, not what it still holds.
 */
#include "support/counting_allocator.h"

#include <cstdlib>
#include <new>

namespace {

// Constant-initialised, so it is ready for an allocation made early in a thread's life, and needs
// no lock.
thread_local std::uint64_t t_allocations = 0;

void* allocate(std::size_t size) {
  // Counted before the attempt, so a failed allocation counts too.
  ++t_allocations;
  // malloc(0) may return null, which the throwing forms would take for exhaustion; one byte gives
  // a distinct pointer.
  return std::malloc(size == 0 ? 1 : size);
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  ++t_allocations;
  const auto align = static_cast<std::size_t>(alignment);
  void* memory = nullptr;
  // posix_memalign rejects alignments below a pointer's size: with 8-byte pointers, a request for
  // 4 is raised to 8, while 64 stays 64.
  if (posix_memalign(&memory, align < sizeof(void*) ? sizeof(void*) : align,
                     size == 0 ? 1 : size) != 0)
    return nullptr;
  return memory;
}

void* allocate_or_throw(std::size_t size) {
  if (void* memory = allocate(size)) return memory;
  throw std::bad_alloc();
}

void* allocate_aligned_or_throw(std::size_t size, std::align_val_t alignment) {
  if (void* memory = allocate_aligned(size, alignment)) return memory;
  throw std::bad_alloc();
}

}  // namespace

namespace zavo::test_support {

std::uint64_t allocations_on_this_thread() {
  return t_allocations;
}

}  // namespace zavo::test_support

void* operator new(std::size_t size) {
  return allocate_or_throw(size);
}
void* operator new[](std::size_t size) {
  return allocate_or_throw(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate_aligned_or_throw(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate_aligned_or_throw(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, alignment);
}

// The plain and aligned forms can share free, because it accepts memory from both malloc and
// posix_memalign, and null.
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(memory);
}
