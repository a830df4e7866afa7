#include "util/json.hpp"

#include <utility>
#include <vector>

namespace velto::util {
namespace {

// Builds the value of a JSON text from nlohmann's parse events, and stops the parse at the first
// array or object that would nest deeper than the limit.
class LimitedBuilder {
 public:
  explicit LimitedBuilder(Json& root) : root_(root) {}

  bool null() { return add(nullptr); }
  bool boolean(bool value) { return add(value); }
  bool number_integer(Json::number_integer_t value) { return add(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return add(value); }
  bool number_float(Json::number_float_t value, const Json::string_t& /*text*/) {
    return add(value);
  }
  bool string(Json::string_t& value) { return add(std::move(value)); }
  bool binary(Json::binary_t& value) { return add(Json::binary(std::move(value))); }
  bool start_object(std::size_t /*size*/) { return open(Json::object()); }
  bool key(Json::string_t& key) {
    key_ = std::move(key);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t /*size*/) { return open(Json::array()); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                   const Json::exception& /*error*/) {
    return false;
  }

  bool too_deep() const { return too_deep_; }

 private:
  // Places a value in the open container, or as the whole value; returns where it is.
  Json* place(Json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& container = *open_.back();
    if (container.is_array()) {
      container.push_back(std::move(value));
      return &container.back();
    }
    Json& member = container[key_];
    member = std::move(value);
    return &member;
  }
  bool add(Json&& value) {
    place(std::move(value));
    return true;
  }
  bool open(Json&& container) {
    if (open_.size() >= kMaxJsonLevels) {
      too_deep_ = true;
      return false;
    }
    // An open container is the last one placed in its parent, and nothing is placed beside it
    // until it closes, so the pointer stays valid.
    open_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  Json& root_;
  std::vector<Json*> open_;
  Json::string_t key_;
  bool too_deep_ = false;
};

}  // namespace

std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string to_pretty_json_text(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::expected<Json, std::string> parse_json(std::string_view text) {
  Json value;
  LimitedBuilder builder(value);
  if (Json::sax_parse(text, &builder)) return value;
  if (builder.too_deep())
    return std::unexpected("nested deeper than " + std::to_string(kMaxJsonLevels) + " levels");
  return std::unexpected(std::string("not JSON"));
}

bool nested_deeper_than(const Json& value, std::size_t levels) {
  // Containers still to look into, with their own level.
  std::vector<std::pair<const Json*, std::size_t>> pending;
  if (value.is_structured()) pending.emplace_back(&value, 1);
  while (!pending.empty()) {
    const auto [container, level] = pending.back();
    pending.pop_back();
    if (level > levels) return true;
    for (const Json& element : *container) {
      if (element.is_structured()) pending.emplace_back(&element, level + 1);
    }
  }
  return false;
}

}  // namespace velto::util
