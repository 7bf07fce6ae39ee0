#pragma once
// Records and enumerations read through a `Reader` (json/reader.h) by descriptor.
//
// A record is described by a `RecordShape`: the text naming it in messages ("struct
// GroupConfig"), its members in table order with whether each is required, and whether unknown
// members are skipped. `read_record` accepts the object form (members in any order) and the
// positional form (an array of the members' values in table order; trailing members that are
// not required may be left off) and calls back once per member found to read its value:
//
//   static constexpr json::Member k_members[] = {
//       {"width", json::Presence::Required}, {"height", json::Presence::Required}};
//   static constexpr json::RecordShape k_shape{"struct PixelSize", k_members};
//   PixelSize size;
//   auto done = json::read_record(reader, k_shape, [&](std::size_t i, json::Reader& r) {
//     auto v = r.read_u32();
//     if (!v) return json::Done(fail(v.error()));
//     (i == 0 ? size.width : size.height) = *v;
//     return json::Done{};
//   });
//
// Members that are left out keep whatever the caller put in the value beforehand: the caller
// initialises its defaults, the descriptor only says what may be missing. The refusals and their
// texts:
//   a value that is neither object nor array  "invalid type: <found>, expected <expecting>"
//   a member the record does not declare      "unknown field `k`, expected <names>"
//   a member given twice                      "duplicate field `k`" (before its value is read)
//   a required member missing                 "missing field `k`" (first in table order)
//   a positional form too short               "invalid length n, expected <expecting> with N
//                                             elements" (n: first required position missing)
//   a positional form too long                "trailing characters"
// where <names> is "`a`", "`a` or `b`" or "one of `a`, `b`, `c`".
//
// Enumerations: `read_variant` reads a value written as a name string or as an object with one
// member (the name) holding the variant's content; `read_unit_variant` is the case where no
// variant carries data, accepting "name" and {"name": null}. An unknown name gives
// "unknown variant `x`, expected <names>".
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/result.h"
#include "json/reader.h"

namespace zavo::json {

// A non-owning reference to a callable, for callbacks that do not outlive the call.
template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> &&
           std::is_invocable_r_v<R, F&, Args...>)
      FunctionRef(F&& f)  // NOLINT(google-explicit-constructor)
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* object, Args... args) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(object))(std::forward<Args>(args)...);
        }) {}

  R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  void* object_;
  R (*call_)(void*, Args...);
};

// Moves a read value into `out`, or passes the error on: the usual body of a member reader.
template <class T, class U>
Done store(Expected<T>&& value, U& out) {
  if (!value) return fail(std::move(value.error()));
  out = std::move(*value);
  return {};
}

enum class Presence : std::uint8_t {
  Required,  // must be given; a null goes to the member's reader
  Optional,  // may be left out; a null goes to the member's reader (which usually refuses it)
  Nullable,  // may be left out or given as null, both leaving the caller's default
};

struct Member {
  std::string_view name;
  Presence presence = Presence::Required;
};

struct RecordShape {
  std::string_view expecting;  // "struct GroupConfig"
  std::span<const Member> members;
  bool skip_unknown = false;  // unknown members are skipped with their values
};

using MemberReader = FunctionRef<Done(std::size_t index, Reader& reader)>;

Done read_record(Reader& reader, const RecordShape& shape, MemberReader read_member);

// A JSON array whose elements `read_element` reads one by one; any other value is refused with
// "invalid type: <found>, expected a sequence".
using ElementReader = FunctionRef<Done(Reader& reader)>;
Done read_array(Reader& reader, ElementReader read_element);

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`"; "there are no fields" for none.
std::string expected_names(std::span<const std::string_view> names);
std::string expected_names(std::span<const Member> members);

// "unknown field `k`, expected …" for a record's members.
Error unknown_field(std::string_view key, std::span<const Member> members);
Error duplicate_field(std::string_view key);
Error missing_field(std::string_view key);
// "invalid length n, expected <expecting> with N elements" (" element" for one).
Error invalid_length(std::size_t position, std::string_view expecting, std::size_t count);

// Reads `"name"` or `{"name": <content>}`. `read_content` gets the variant's index and the
// reader positioned at its content, or a null reader for the bare name (a unit variant's
// content must then be accepted without reading; data-carrying variants refuse it).
using VariantReader = FunctionRef<Done(std::size_t index, Reader* content)>;
Expected<std::size_t> read_variant(Reader& reader, std::span<const std::string_view> names,
                                   VariantReader read_content);
// An enumeration of names without data: "name" or {"name": null}.
Expected<std::size_t> read_unit_variant(Reader& reader, std::span<const std::string_view> names);
// The refusal of a bare name where a variant's data is due ("invalid type: unit variant,
// expected newtype variant"); `kind` is "newtype variant" or "struct variant".
Error unit_variant_refused(std::string_view kind);

// An internally tagged record (a route, say): the tag member `tag` may stand anywhere in the
// object and is read first; its value must be a string naming one of `names` ("invalid type:
// <found>, expected variant identifier" otherwise). The other members are kept unread until
// the variant is known. The positional form is an array whose first value is the tag. A value
// that is neither object nor array is refused as "invalid type: <found>, expected <expecting>".
//
// The caller reads the kept members afterwards; an error it finds there is placed where the
// enclosing record gives up, just after the tagged record: pass it through `unplaced`.
struct TaggedContent {
  struct Kept {
    std::string key;
    std::string_view raw;
  };
  std::size_t variant = 0;
  bool positional = false;
  std::vector<Kept> members;             // the object form's other members, in order
  std::vector<std::string_view> values;  // the positional form's values after the tag
};
// The error without its position, for the enclosing record to place.
Error unplaced(Error error);
Expected<TaggedContent> read_tagged(Reader& reader, std::string_view tag,
                                    std::span<const std::string_view> names,
                                    std::string_view expecting);

}  // namespace zavo::json
