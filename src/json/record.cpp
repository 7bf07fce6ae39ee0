/*
 * Reads records, arrays and variants by driving a Reader against tables of names, and builds the
 * messages for input that does not match. A record comes as an object matched by name or as an
 * array matched by position, and both forms hand each value to a callback with the member's index.
 * Tagged records keep their other members as raw bytes, because the tag that decides how to read
 * them may come after them. Field and length errors start without a position and get one from
 * close_and_fix when the record gives up.
 */
#include "json/record.h"

#include <vector>

#include "base/result.h"
#include "base/text.h"

namespace zavo::json {

// One name stands alone, two are joined by "or", and three or more become a list: `a`, then `a` or
// `b`, then one of `a`, `b`, `c`.
std::string expected_names(std::span<const std::string_view> names) {
  if (names.empty()) return "there are no fields";
  std::string out;
  if (names.size() > 2) out.append("one of ");
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.append(names.size() == 2 ? " or " : ", ");
    out.push_back('`');
    out.append(names[i]);
    out.push_back('`');
  }
  return out;
}

std::string expected_names(std::span<const Member> members) {
  std::vector<std::string_view> names;
  names.reserve(members.size());
  for (const Member& member : members) names.push_back(member.name);
  return expected_names(names);
}

Error unknown_field(std::string_view key, std::span<const Member> members) {
  return pending("unknown field `" + std::string(key) + "`, expected " + expected_names(members));
}

Error duplicate_field(std::string_view key) {
  return pending("duplicate field `" + std::string(key) + "`");
}

Error missing_field(std::string_view key) {
  return pending("missing field `" + std::string(key) + "`");
}

// The position counts from zero and names the first required member that is absent: with three
// members and the second one missing, the text says length 1, expected 3 elements.
Error invalid_length(std::size_t position, std::string_view expecting, std::size_t count) {
  return pending("invalid length " + to_decimal(static_cast<std::uint64_t>(position)) +
                 ", expected " + std::string(expecting) + " with " +
                 to_decimal(static_cast<std::uint64_t>(count)) +
                 (count == 1 ? " element" : " elements"));
}

Error unit_variant_refused(std::string_view kind) {
  return pending("invalid type: unit variant, expected " + std::string(kind));
}

namespace {

// Reads one member's value, turning an allowed null into "left out".
Done read_member_value(Reader& reader, const Member& member, std::size_t index,
                       MemberReader read_member) {
  // A null is taken here only for a Nullable member, and the callback is then not run for it. For
  // other members the null stays unread and the callback decides about it.
  if (member.presence == Presence::Nullable) {
    auto was_null = reader.skip_null();
    if (!was_null) return fail(std::move(was_null.error()));
    if (*was_null) return {};
  }
  return read_member(index, reader);
}

// Keys may come in any order; `seen`, indexed like the member table, remembers which ones did. It
// refuses a repeated key before its value is read and finds the required members that never came.
// A null taken for a Nullable member counts as seen, so a second such key is still a duplicate.
Done read_object_form(Reader& reader, const RecordShape& shape, MemberReader read_member) {
  if (auto done = reader.begin_object(); !done) return done;
  std::vector<bool> seen(shape.members.size(), false);
  bool first = true;
  while (true) {
    auto key = reader.next_key(first);
    if (!key) return fail(std::move(key.error()));
    if (!*key) break;
    // An index one past the last member stands for "not found".
    std::size_t index = shape.members.size();
    for (std::size_t i = 0; i < shape.members.size(); ++i) {
      if (shape.members[i].name == **key) {
        index = i;
        break;
      }
    }
    if (index == shape.members.size()) {
      if (!shape.skip_unknown) {
        // The colon is still unread, so close_and_fix finds no brace to step over and the error
        // lands behind the key: column 4 for `{"x":1}`.
        return fail(reader.close_and_fix(unknown_field(**key, shape.members), '}'));
      }
      if (auto done = reader.colon(); !done) return done;
      if (auto done = reader.skip_value(); !done) return done;
      continue;
    }
    if (seen[index]) return fail(reader.close_and_fix(duplicate_field(**key), '}'));
    seen[index] = true;
    if (auto done = reader.colon(); !done) return done;
    if (auto done = read_member_value(reader, shape.members[index], index, read_member); !done) {
      // An unpositioned refusal of the last value lands behind the closing brace, at column 7 for
      // `{"a":1}`.
      return fail(reader.close_and_fix(std::move(done.error()), '}'));
    }
  }
  // Members are checked in table order, so the first one missing there is the one named. The brace
  // is still unread and gets stepped over: `{}` reports column 2.
  for (std::size_t i = 0; i < shape.members.size(); ++i) {
    if (!seen[i] && shape.members[i].presence == Presence::Required) {
      return fail(reader.close_and_fix(missing_field(shape.members[i].name), '}'));
    }
  }
  return reader.end_object();
}

// Element i belongs to member i. A short array is accepted when none of the members left over is
// required: with a required and a Nullable member, `[1]` is complete and `[]` is refused with
// length 0. Elements beyond the last member are refused by end_array.
Done read_positional_form(Reader& reader, const RecordShape& shape, MemberReader read_member) {
  if (auto done = reader.begin_array(); !done) return done;
  bool first = true;
  for (std::size_t i = 0; i < shape.members.size(); ++i) {
    auto more = reader.next_element(first);
    if (!more) return fail(std::move(more.error()));
    if (!*more) {
      for (std::size_t j = i; j < shape.members.size(); ++j) {
        if (shape.members[j].presence == Presence::Required) {
          return fail(
              reader.close_and_fix(invalid_length(j, shape.expecting, shape.members.size()), ']'));
        }
      }
      break;
    }
    if (auto done = read_member_value(reader, shape.members[i], i, read_member); !done) {
      return fail(reader.close_and_fix(std::move(done.error()), ']'));
    }
  }
  return reader.end_array();
}

}  // namespace

Done read_record(Reader& reader, const RecordShape& shape, MemberReader read_member) {
  switch (reader.peek()) {
    case Next::Object:
      return read_object_form(reader, shape, read_member);
    case Next::Array:
      return read_positional_form(reader, shape, read_member);
    default:
      break;
  }
  return fail(reader.invalid_type(shape.expecting));
}

// On success the callback must have consumed exactly one element, or next_element will not find
// the comma or bracket it looks for.
Done read_array(Reader& reader, ElementReader read_element) {
  if (reader.peek() != Next::Array) {
    if (reader.peek() == Next::End) return fail(reader.error_at_next("EOF while parsing a value"));
    return fail(reader.invalid_type("a sequence"));
  }
  if (auto done = reader.begin_array(); !done) return done;
  bool first = true;
  while (true) {
    auto more = reader.next_element(first);
    if (!more) return fail(std::move(more.error()));
    if (!*more) break;
    if (auto done = read_element(reader); !done) {
      return fail(reader.close_and_fix(std::move(done.error()), ']'));
    }
  }
  return reader.end_array();
}

// A plain string names a variant without content, and the callback gets a null pointer; an object
// with one member passes the reader, standing before the value, which the callback must consume.
// The result is the variant's index in `names`.
Expected<std::size_t> read_variant(Reader& reader, std::span<const std::string_view> names,
                                   VariantReader read_content) {
  auto find = [&](std::string_view name) -> std::size_t {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i;
    }
    return names.size();
  };
  // Positioned at once, behind the name just read, without stepping over a closing brace.
  auto unknown = [&](std::string_view name) {
    return reader.error_here("unknown variant `" + std::string(name) + "`, expected " +
                             expected_names(names));
  };
  switch (reader.peek()) {
    case Next::End:
      return fail(reader.error_at_next("EOF while parsing a value"));
    case Next::String: {
      auto name = reader.read_string();
      if (!name) return fail(std::move(name.error()));
      std::size_t index = find(*name);
      if (index == names.size()) return fail(unknown(*name));
      if (auto done = read_content(index, nullptr); !done) {
        return fail(reader.fix(std::move(done.error())));
      }
      return index;
    }
    case Next::Object: {
      if (auto done = reader.begin_object(); !done) return fail(done.error());
      bool first = true;
      auto key = reader.next_key(first);
      if (!key) return fail(std::move(key.error()));
      if (!*key) return fail(reader.error_at_next("expected value"));
      std::size_t index = find(**key);
      if (index == names.size()) return fail(unknown(**key));
      if (auto done = reader.colon(); !done) return fail(done.error());
      if (auto done = read_content(index, &reader); !done) {
        return fail(reader.fix(std::move(done.error())));
      }
      // Exactly one member is allowed. A comma after it is refused here as "expected value",
      // before end_object could report it as a trailing comma.
      auto next = reader.peek_byte();
      if (!next) return fail(reader.error_at_next("EOF while parsing an object"));
      if (*next != '}') return fail(reader.error_here("expected value"));
      if (auto done = reader.end_object(); !done) return fail(done.error());
      return index;
    }
    default:
      break;
  }
  return fail(reader.error_at_next("expected value"));
}

// With nothing to carry, the object form must hold null: `"on"` and `{"on": null}` give the same
// index, while `{"on": 1}` is refused.
Expected<std::size_t> read_unit_variant(Reader& reader, std::span<const std::string_view> names) {
  return read_variant(reader, names, [](std::size_t, Reader* content) -> Done {
    if (!content) return {};
    return content->read_null("unit");
  });
}

namespace {

Expected<std::size_t> read_tag(Reader& reader, std::span<const std::string_view> names) {
  switch (reader.peek()) {
    case Next::String: {
      auto name = reader.read_string();
      if (!name) return fail(std::move(name.error()));
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == *name) return i;
      }
      return fail(
          reader.error_here("unknown variant `" + *name + "`, expected " + expected_names(names)));
    }
    case Next::End:
      return fail(reader.error_at_next("EOF while parsing a value"));
    default:
      return fail(reader.invalid_type("variant identifier"));
  }
}

}  // namespace

// Clears only the flag. The old line and column stay in the struct but are no longer printed, and
// the next fix or close_and_fix sets new ones.
Error unplaced(Error error) {
  error.positioned = false;
  return error;
}

// Interprets the tag alone. With tag `type` and names `a` and `b`, `{"size": 2, "type": "b"}`
// gives variant 1 and one buffered member, `size` with the bytes `2`. Other members keep their
// input order, repeated keys included. Their values are views, so the document must outlive the
// result.
Expected<TaggedContent> read_tagged(Reader& reader, std::string_view tag,
                                    std::span<const std::string_view> names,
                                    std::string_view expecting) {
  const Next next = reader.peek();
  if (next == Next::End) return fail(reader.error_at_next("EOF while parsing a value"));
  if (next != Next::Object && next != Next::Array) {
    return fail(reader.invalid_type(expecting));
  }
  TaggedContent content;
  // Tells the caller which list was filled: `members` for an object, `values` for an array.
  content.positional = next == Next::Array;
  if (!content.positional) {
    if (auto done = reader.begin_object(); !done) return fail(done.error());
    bool found = false;
    bool first = true;
    while (true) {
      auto key = reader.next_key(first);
      if (!key) return fail(std::move(key.error()));
      if (!*key) break;
      if (**key == tag && found) {
        return fail(reader.close_and_fix(duplicate_field(tag), '}'));
      }
      if (auto done = reader.colon(); !done) return fail(done.error());
      if (**key == tag) {
        auto variant = read_tag(reader, names);
        if (!variant) return fail(std::move(variant.error()));
        content.variant = *variant;
        found = true;
        continue;
      }
      auto raw = reader.read_raw();
      if (!raw) return fail(std::move(raw.error()));
      content.members.push_back({std::move(**key), *raw});
    }
    if (!found) return fail(reader.close_and_fix(missing_field(tag), '}'));
    if (auto done = reader.end_object(); !done) return fail(done.error());
    return content;
  }
  if (auto done = reader.begin_array(); !done) return fail(done.error());
  // The same flag serves the tag and the loop after it, so the loop knows that a comma is due
  // before the second element.
  bool first = true;
  auto more = reader.next_element(first);
  if (!more) return fail(std::move(more.error()));
  if (!*more) return fail(reader.close_and_fix(missing_field(tag), ']'));
  // An array has no keys, so the tag must be its first element. How many values follow is not
  // checked here, since that depends on the variant.
  auto variant = read_tag(reader, names);
  if (!variant) return fail(std::move(variant.error()));
  content.variant = *variant;
  while (true) {
    more = reader.next_element(first);
    if (!more) return fail(std::move(more.error()));
    if (!*more) break;
    auto raw = reader.read_raw();
    if (!raw) return fail(std::move(raw.error()));
    content.values.push_back(*raw);
  }
  if (auto done = reader.end_array(); !done) return fail(done.error());
  return content;
}

}  // namespace zavo::json
