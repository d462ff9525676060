// JSON records declared once. A record lists its fields with their JSON keys in declaration
// order, next to the struct:
//
//   constexpr auto JsonFields(std::type_identity<AppInfo>) {
//     return std::tuple{json::Field("version", &AppInfo::Version),
//                       json::OmitEmpty("icon", &AppInfo::Icon)};
//   }
//
// That one list drives the writer (keys in order, omit-when-empty), the lenient reader (unknown
// keys ignored) and the strict reader (unknown keys refused at any depth).
//
// Value types: std::string, bool, integers, double, std::vector<T> (written [] when empty),
// std::optional<T> (null or absent when empty: use it where "no list" differs from "empty list"),
// std::map<std::string, T> (keys sorted), json::Value, json::Raw and nested records.
#pragma once

#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/error.h"
#include "core/json_value.h"
#include "core/json_writer.h"

namespace tavelund::json {

// One entry of a record's field list: a JSON key tied to a pointer to member, so the same entry
// serves for reading and writing. The key is a view, so it must point at text that outlives the
// list, such as a string literal.
template <typename Record, typename Member>
struct FieldDecl {
  std::string_view key;
  Member Record::*member;
  bool omit_empty;
};

// Always written, even when empty. Record and Member are deduced from the member pointer, so
// callers name no types.
template <typename Record, typename Member>
constexpr FieldDecl<Record, Member> Field(std::string_view key, Member Record::*member) {
  return {key, member, false};
}

// Left out of the output when IsEmptyValue says so. The flag affects writing only; reading treats
// both kinds of field alike.
template <typename Record, typename Member>
constexpr FieldDecl<Record, Member> OmitEmpty(std::string_view key, Member Record::*member) {
  return {key, member, true};
}

// A JSON text kept verbatim, for values passed through without being understood.
struct Raw {
  std::string text;
  bool operator==(const Raw&) const = default;
};

// Satisfied by a JsonFields overload for T. Argument-dependent lookup finds it through the
// type_identity argument, whose associated namespaces include T's own, so declare the overload in
// the namespace of the record.
template <typename T>
concept Record = requires { JsonFields(std::type_identity<T>{}); };

enum class UnknownKeys { kIgnore, kReject };

namespace detail {

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsStringMap : std::false_type {};
template <typename T>
struct IsStringMap<std::map<std::string, T>> : std::true_type {};

// bool is an integral type in C++, but here it has its own JSON form and must not be read or
// written as a number.
template <typename T>
constexpr bool kIsInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// The kind name a type-mismatch message reports for the expected type.
template <typename T>
std::string_view ExpectedKind() {
  // The reader accepts null for an optional before any kind check, so a mismatch is about the type
  // inside.
  if constexpr (IsOptional<T>::value) {
    return ExpectedKind<typename T::value_type>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<T, bool>) {
    return "bool";
  } else if constexpr (kIsInteger<T>) {
    constexpr bool kSigned = std::is_signed_v<T>;
    // Chosen by size, not by type name, so two distinct eight-byte signed types both report
    // "int64".
    if constexpr (sizeof(T) == 8) return kSigned ? "int64" : "uint64";
    if constexpr (sizeof(T) == 4) return kSigned ? "int" : "uint";
    if constexpr (sizeof(T) == 2) return kSigned ? "int16" : "uint16";
    return kSigned ? "int8" : "uint8";
  } else if constexpr (std::is_same_v<T, double>) {
    return "float64";
  } else if constexpr (std::is_same_v<T, float>) {
    return "float32";
  } else if constexpr (IsVector<T>::value) {
    return "slice";
  } else if constexpr (IsStringMap<T>::value) {
    return "map";
  } else if constexpr (Record<T>) {
    return "struct";
  } else {
    // Value and Raw end up here. Both accept any JSON kind, so BindValue reports no mismatch for
    // them.
    return "interface";
  }
}

// Decides what OmitEmpty drops: zero, false, empty text or containers, an optional without a
// value, and a null Value.
template <typename T>
bool IsEmptyValue(const T& value) {
  if constexpr (IsOptional<T>::value) {
    // Only absence counts. An optional that holds an empty vector is not empty, so OmitEmpty still
    // writes it as [].
    return !value.has_value();
  } else if constexpr (std::is_same_v<T, std::string> || IsVector<T>::value ||
                       IsStringMap<T>::value) {
    return value.empty();
  } else if constexpr (std::is_same_v<T, bool>) {
    return !value;
  } else if constexpr (std::is_arithmetic_v<T>) {
    return value == 0;
  } else if constexpr (std::is_same_v<T, Raw>) {
    return value.text.empty();
  } else if constexpr (std::is_same_v<T, Value>) {
    return value.kind == Kind::kNull;
  } else {
    return false;  // records are never empty
  }
}

// Declared before WriteRecord because the two call each other: a record writes its members, and a
// member may be a record.
template <typename T>
void WriteValue(Writer& writer, const T& value);

// Unpacks the field tuple and writes the members one after another. The comma fold runs left to
// right, which keeps the keys in declaration order.
template <Record T>
void WriteRecord(Writer& writer, const T& record) {
  writer.BeginObject();
  std::apply(
      [&](const auto&... field) {
        (
            [&] {
              const auto& member = record.*(field.member);
              // Returns from the inner lambda only, so this one field is skipped, key included,
              // and the fold goes on with the next.
              if (field.omit_empty && IsEmptyValue(member)) return;
              writer.Key(field.key);
              WriteValue(writer, member);
            }(),
            ...);
      },
      JsonFields(std::type_identity<T>{}));
  writer.EndObject();
}

void WriteRaw(Writer& writer, const Raw& raw);

template <typename T>
void WriteValue(Writer& writer, const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    writer.String(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    writer.Bool(value);
  } else if constexpr (kIsInteger<T> && std::is_signed_v<T>) {
    writer.Int(value);
  } else if constexpr (kIsInteger<T>) {
    writer.Uint(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    writer.Double(value);
  } else if constexpr (IsOptional<T>::value) {
    if (value) {
      WriteValue(writer, *value);
    } else {
      writer.Null();
    }
  } else if constexpr (IsVector<T>::value) {
    writer.BeginArray();
    for (const auto& item : value) WriteValue(writer, item);
    writer.EndArray();
  } else if constexpr (IsStringMap<T>::value) {
    writer.BeginObject();
    for (const auto& [key, item] : value) {
      writer.Key(key);
      WriteValue(writer, item);
    }
    writer.EndObject();
  } else if constexpr (std::is_same_v<T, Value>) {
    writer.Document(value);
  } else if constexpr (std::is_same_v<T, Raw>) {
    WriteRaw(writer, value);
  } else {
    // Reached by types without a branch above. The assertion turns a missing JsonFields into a
    // readable compile error.
    static_assert(Record<T>, "no JSON form for this type: declare JsonFields for it");
    WriteRecord(writer, value);
  }
}

// State of one reading pass: where we are (for messages) and how strict to be.
struct Binder {
  // Must be the very text the Value was parsed from, because the begin and end offsets of a Value
  // index into it.
  std::string_view source;
  UnknownKeys unknown_keys;
  // Keys of the records entered so far, outermost first. Only BindRecord pushes, so array
  // positions and map keys do not show: a bad name in the third entry of "items" gives items,
  // name.
  std::vector<std::string_view> path;

  core::Error TypeMismatch(const Value& value, std::string_view expected_kind,
                           std::string_view what = {}) const;
  core::Error UnknownField(const Value& object, std::string_view key) const;
};

bool EqualFoldAscii(std::string_view a, std::string_view b);
// One plain function serves every integer width: the caller passes the range of its type and gets
// magnitude and sign back separately. The upper bound is unsigned because the uint64 maximum does
// not fit in int64.
core::Error ParseIntegerInto(const Binder& binder, const Value& value, std::string_view kind,
                             bool is_signed, std::int64_t min, std::uint64_t max,
                             std::uint64_t& magnitude, bool& negative);

template <typename T>
core::Error BindValue(Binder& binder, const Value& value, T& out);

// Goes through the document's members, not the record's fields, so a field the document lacks is
// never touched. Fields bound before an error keep their new values; a caller that needs all or
// nothing should bind into a copy.
template <Record T>
core::Error BindRecord(Binder& binder, const Value& value, T& out) {
  // null leaves the record as it was, unlike vectors, maps and optionals, which null empties.
  if (value.kind == Kind::kNull) return {};
  if (value.kind != Kind::kObject) return binder.TypeMismatch(value, "struct");
  // Needs a constexpr JsonFields, since the tuple's size is used as a constant below.
  constexpr auto fields = JsonFields(std::type_identity<T>{});
  constexpr std::size_t kCount = std::tuple_size_v<decltype(fields)>;
  for (const Member& member : value.members) {
    // An exact key wins; otherwise the first key equal but for ASCII case, as lenient peers send.
    std::size_t match = kCount;
    std::apply(
        [&](const auto&... field) {
          // Two passes over the fields, where kCount means no match yet. With fields "Name" and
          // "name", the key "name" takes index 1 in the exact pass; "NAME" finds nothing there and
          // takes index 0 in the second.
          std::size_t index = 0;
          ((match == kCount && field.key == member.key ? match = index : 0, ++index), ...);
          index = 0;
          ((match == kCount && EqualFoldAscii(field.key, member.key) ? match = index : 0, ++index),
           ...);
        },
        fields);
    if (match == kCount) {
      // Strictness travels in the binder, so nested records obey it too. Map entries are not
      // checked, as any key is valid there.
      if (binder.unknown_keys == UnknownKeys::kReject) return binder.UnknownField(value, member.key);
      continue;
    }
    core::Error err;
    std::apply(
        [&](const auto&... field) {
          std::size_t index = 0;
          (
              [&] {
                // The fields have different types, so a runtime index cannot pick one from the
                // tuple. Each lambda counts itself instead, and only the one whose turn equals
                // match goes on to bind.
                if (index++ != match) return;
                binder.path.push_back(field.key);
                err = BindValue(binder, member.value, out.*(field.member));
                // Runs on failure as well, because err is stored rather than returned, so the path
                // is balanced for whatever is read next.
                binder.path.pop_back();
              }(),
              ...);
        },
        fields);
    if (err) return err;
  }
  return {};
}

template <typename T>
core::Error BindValue(Binder& binder, const Value& value, T& out) {
  if constexpr (std::is_same_v<T, Value>) {
    out = value;
    return {};
  } else if constexpr (std::is_same_v<T, Raw>) {
    // Copies the original characters between the offsets, so spacing and number spelling survive
    // unchanged.
    out.text.assign(binder.source.substr(value.begin, value.end - value.begin));
    return {};
  } else if constexpr (IsOptional<T>::value) {
    if (value.kind == Kind::kNull) {
      out.reset();
      return {};
    }
    // An optional that already holds a value is bound in place, so a nested record keeps the
    // fields the document does not mention.
    if (!out) out.emplace();
    return BindValue(binder, value, *out);
  } else if constexpr (std::is_same_v<T, std::string>) {
    // null keeps the current string instead of clearing it; bools and numbers below do the same.
    if (value.kind == Kind::kNull) return {};
    if (value.kind != Kind::kString) return binder.TypeMismatch(value, "string");
    out = value.text;
    return {};
  } else if constexpr (std::is_same_v<T, bool>) {
    if (value.kind == Kind::kNull) return {};
    if (value.kind != Kind::kBool) return binder.TypeMismatch(value, "bool");
    out = value.boolean;
    return {};
  } else if constexpr (kIsInteger<T>) {
    if (value.kind == Kind::kNull) return {};
    const std::string_view kind = ExpectedKind<T>();
    if (value.kind != Kind::kNumber) return binder.TypeMismatch(value, kind);
    std::uint64_t magnitude = 0;
    bool negative = false;
    if (core::Error err = ParseIntegerInto(
            binder, value, kind, std::is_signed_v<T>,
            static_cast<std::int64_t>(std::numeric_limits<T>::min()),
            static_cast<std::uint64_t>(std::numeric_limits<T>::max()), magnitude, negative)) {
      return err;
    }
    // Negating in this order avoids overflow at the lowest value. For int8 -128 the magnitude is
    // 128: 127 is negated to -127, then 1 is subtracted. The int64 minimum works the same way,
    // though its magnitude does not fit in int64.
    out = negative ? static_cast<T>(-static_cast<std::int64_t>(magnitude - 1) - 1)
                   : static_cast<T>(magnitude);
    return {};
  } else if constexpr (std::is_floating_point_v<T>) {
    if (value.kind == Kind::kNull) return {};
    if (value.kind != Kind::kNumber) return binder.TypeMismatch(value, ExpectedKind<T>());
    T parsed{};
    const char* end = value.text.data() + value.text.size();
    auto [ptr, ec] = std::from_chars(value.text.data(), end, parsed);
    // The whole text must be consumed and the result must fit T. A number such as 1e999 is out of
    // range for a double and is reported as a mismatch, with out unchanged.
    if (ec != std::errc() || ptr != end) {
      return binder.TypeMismatch(value, ExpectedKind<T>(), "number " + value.text);
    }
    out = parsed;
    return {};
  } else if constexpr (IsVector<T>::value) {
    if (value.kind == Kind::kNull) {
      out.clear();
      return {};
    }
    if (value.kind != Kind::kArray) return binder.TypeMismatch(value, "slice");
    // Built aside and moved in at the end, so a failing item leaves the old vector whole. Items
    // start value-initialised and take nothing from the old ones.
    T items(value.items.size());
    for (std::size_t i = 0; i < value.items.size(); ++i) {
      if (core::Error err = BindValue(binder, value.items[i], items[i])) return err;
    }
    out = std::move(items);
    return {};
  } else if constexpr (IsStringMap<T>::value) {
    if (value.kind == Kind::kNull) {
      out.clear();
      return {};
    }
    if (value.kind != Kind::kObject) return binder.TypeMismatch(value, "map");
    for (const Member& member : value.members) {
      typename T::mapped_type item{};
      if (core::Error err = BindValue(binder, member.value, item)) return err;
      // Entries are added to the map out already holds: a key that is present is replaced, and
      // keys the document lacks stay. An error partway leaves the earlier entries in place.
      out[member.key] = std::move(item);
    }
    return {};
  } else {
    static_assert(Record<T>, "no JSON form for this type: declare JsonFields for it");
    return BindRecord(binder, value, out);
  }
}

}  // namespace detail

// The JSON text of `value`.
template <typename T>
std::string Write(const T& value, Style style = Style::kCompact) {
  Writer writer(style);
  detail::WriteValue(writer, value);
  return writer.Take();
}

// Fills `out` from an already parsed document whose text is `source`. Fields missing from the
// document keep the values `out` had. Errors carry a DecodeError (kType or kUnknownField).
template <typename T>
core::Error Bind(const Value& value, std::string_view source, T& out, UnknownKeys unknown_keys) {
  detail::Binder binder{source, unknown_keys, {}};
  return detail::BindValue(binder, value, out);
}

// Reads `text`, exactly one JSON value, into `out`, ignoring keys the record does not declare.
template <typename T>
core::Error Read(std::string_view text, T& out) {
  core::Result<Value> parsed = Parse(text);
  if (!parsed) return parsed.error();
  // The same text is passed on as source, since Raw fields are cut from it by offset.
  return Bind(*parsed, text, out, UnknownKeys::kIgnore);
}

// As Read, but a key the record does not declare, at any depth, is an error.
template <typename T>
core::Error ReadStrict(std::string_view text, T& out) {
  core::Result<Value> parsed = Parse(text);
  if (!parsed) return parsed.error();
  return Bind(*parsed, text, out, UnknownKeys::kReject);
}

}  // namespace tavelund::json
