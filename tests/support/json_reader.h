#pragma once
// A strict JSON reader for the tests of the asciicast: the whole text must be
// one JSON value (RFC 8259) and nothing else but white space. Strings come back
// as their UTF-8 bytes; a raw control byte in a string, a bad escape, a
// trailing comma or a leading zero is an error. Unicode escapes beyond U+007F
// are refused, since the cast never writes them.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorpax::support {

struct JsonValue;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::map<std::string, JsonValue>;

struct JsonValue {
  // null, true/false, a number (kept as written), a string, an array, an object
  struct Number {
    std::string text;
  };
  std::variant<std::nullptr_t, bool, Number, std::string, JsonArray, JsonObject> value;

  const std::string* string() const { return std::get_if<std::string>(&value); }
  const JsonArray* array() const { return std::get_if<JsonArray>(&value); }
  const JsonObject* object() const { return std::get_if<JsonObject>(&value); }
  const Number* number() const { return std::get_if<Number>(&value); }
};

namespace json_detail {

struct Reader {
  std::string_view text;
  std::size_t at = 0;
  bool failed = false;

  void fail() { failed = true; }
  void skipSpace() {
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) {
      ++at;
    }
  }
  bool take(char c) {
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  bool digit() const { return at < text.size() && text[at] >= '0' && text[at] <= '9'; }

  std::string readString() {
    std::string out;
    if (!take('"')) {
      fail();
      return out;
    }
    while (!failed) {
      if (at >= text.size()) {
        fail();
        break;
      }
      const auto c = static_cast<unsigned char>(text[at++]);
      if (c == '"') break;
      if (c < 0x20) {
        fail();
        break;
      }
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (at >= text.size()) {
        fail();
        break;
      }
      const char e = text[at++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          if (at + 4 > text.size()) {
            fail();
            break;
          }
          unsigned code = 0;
          for (int i = 0; i < 4; ++i) {
            const char h = text[at++];
            code <<= 4;
            if (h >= '0' && h <= '9')
              code |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f')
              code |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
              code |= static_cast<unsigned>(h - 'A' + 10);
            else
              fail();
          }
          if (code > 0x7F) fail();  // never written by the cast; kept out for simplicity
          out += static_cast<char>(code);
          break;
        }
        default:
          fail();
      }
    }
    return out;
  }

  JsonValue readValue(int depth) {
    JsonValue v;
    if (depth > 64) {
      fail();
      return v;
    }
    skipSpace();
    if (at >= text.size()) {
      fail();
      return v;
    }
    const char c = text[at];
    if (c == '"') {
      v.value = readString();
    } else if (c == '[') {
      ++at;
      JsonArray items;
      skipSpace();
      if (!take(']')) {
        do {
          items.push_back(readValue(depth + 1));
          skipSpace();
        } while (!failed && take(','));
        if (!take(']')) fail();
      }
      v.value = std::move(items);
    } else if (c == '{') {
      ++at;
      JsonObject members;
      skipSpace();
      if (!take('}')) {
        do {
          skipSpace();
          std::string key = readString();
          skipSpace();
          if (!take(':')) fail();
          JsonValue member = readValue(depth + 1);
          if (members.count(key) != 0) fail();  // a name given twice
          members.emplace(std::move(key), std::move(member));
          skipSpace();
        } while (!failed && take(','));
        if (!take('}')) fail();
      }
      v.value = std::move(members);
    } else if (text.substr(at, 4) == "true") {
      at += 4;
      v.value = true;
    } else if (text.substr(at, 5) == "false") {
      at += 5;
      v.value = false;
    } else if (text.substr(at, 4) == "null") {
      at += 4;
      v.value = nullptr;
    } else {
      const std::size_t begin = at;
      take('-');
      if (take('0')) {
        if (digit()) fail();  // no leading zeros
      } else if (digit()) {
        while (digit())
          ++at;
      } else {
        fail();
      }
      if (take('.')) {
        if (!digit()) fail();
        while (digit())
          ++at;
      }
      if (take('e') || take('E')) {
        if (!take('+')) take('-');
        if (!digit()) fail();
        while (digit())
          ++at;
      }
      v.value = JsonValue::Number{std::string(text.substr(begin, at - begin))};
    }
    return v;
  }
};

}  // namespace json_detail

// The value the text holds, or nothing when it is not exactly one JSON value.
inline std::optional<JsonValue> readJson(std::string_view text) {
  json_detail::Reader reader{text};
  JsonValue value = reader.readValue(0);
  reader.skipSpace();
  if (reader.failed || reader.at != text.size()) return std::nullopt;
  return value;
}

}  // namespace vorpax::support
