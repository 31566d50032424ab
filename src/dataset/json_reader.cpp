#include "dataset/json_reader.h"

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zel {
namespace {

using json = DataSetJson;

// The library's parser tells this builder what it reads (its SAX interface) and the builder makes
// the values. An open array takes its elements as they come; an open object gathers its members
// and becomes an object when it closes.
class Builder {
 public:
  bool null() { return add(json(nullptr)); }
  bool boolean(bool v) { return add(json(v)); }
  bool number_integer(json::number_integer_t v) { return add(json(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return add(json(v)); }
  bool number_float(json::number_float_t v, const json::string_t&) { return add(json(v)); }
  bool string(json::string_t& v) { return add(json(std::move(v))); }
  bool binary(json::binary_t& v) { return add(json::binary(std::move(v))); }

  bool start_object(std::size_t) {
    if (too_deep()) return false;
    open_.push_back(Open{json(json::value_t::object), {}, {}});
    return true;
  }
  bool key(json::string_t& k) {
    open_.back().key = std::move(k);
    return true;
  }
  bool end_object() {
    Open done = std::move(open_.back());
    open_.pop_back();
    json::object_t& object = done.value.get_ref<json::object_t&>();
    if (unique_keys(done.members)) {
      object.reserve(done.members.size());
      for (auto& [k, v] : done.members) object.emplace_back(std::move(k), std::move(v));
    } else {
      // A key written twice keeps the place of its first and the value of its last, as the
      // library's own parser leaves it.
      for (auto& [k, v] : done.members) object[k] = std::move(v);
    }
    return add(std::move(done.value));
  }
  bool start_array(std::size_t) {
    if (too_deep()) return false;
    open_.push_back(Open{json(json::value_t::array), {}, {}});
    return true;
  }
  bool end_array() {
    json done = std::move(open_.back().value);
    open_.pop_back();
    return add(std::move(done));
  }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& error) {
    throw error;
  }

  json result() { return std::move(result_); }
  bool stopped_too_deep() const { return stopped_too_deep_; }

 private:
  struct Open {
    json value;                                      // an empty object or the array so far
    std::vector<std::pair<std::string, json>> members;  // of an object, in the order read
    std::string key;                                 // of an object, the member being read
  };

  // Stops the parse at the first array or object past the limit.
  bool too_deep() {
    if (static_cast<int>(open_.size()) < kMaxJsonDepth) return false;
    stopped_too_deep_ = true;
    return true;
  }

  bool add(json value) {
    if (open_.empty()) {
      result_ = std::move(value);
    } else if (open_.back().value.is_array()) {
      open_.back().value.get_ref<json::array_t&>().push_back(std::move(value));
    } else {
      open_.back().members.emplace_back(std::move(open_.back().key), std::move(value));
    }
    return true;
  }

  static bool unique_keys(const std::vector<std::pair<std::string, json>>& members) {
    if (members.size() <= 8) {
      for (size_t i = 0; i < members.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
          if (members[i].first == members[j].first) return false;
        }
      }
      return true;
    }
    std::unordered_set<std::string_view> seen;
    seen.reserve(members.size());
    for (const auto& m : members) {
      if (!seen.insert(m.first).second) return false;
    }
    return true;
  }

  std::vector<Open> open_;
  json result_;
  bool stopped_too_deep_ = false;
};

[[noreturn]] void throw_too_deep() {
  throw nlohmann::json::parse_error::create(
      101, 0,
      "JSON nested deeper than " + std::to_string(kMaxJsonDepth) +
          " levels of arrays and objects",
      nullptr);
}

}  // namespace

DataSetJson parse_json(std::string_view text) {
  Builder builder;
  json::sax_parse(text.begin(), text.end(), &builder);
  if (builder.stopped_too_deep()) throw_too_deep();
  return builder.result();
}

nlohmann::json parse_json_value(std::string_view text) {
  // The parser calls back with the depth of each value as it starts; a value past the limit
  // stops the parse before it is read.
  const nlohmann::json::parser_callback_t within_limit =
      [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        if ((event == nlohmann::json::parse_event_t::object_start ||
             event == nlohmann::json::parse_event_t::array_start) &&
            depth >= kMaxJsonDepth) {
          throw_too_deep();
        }
        return true;
      };
  return nlohmann::json::parse(text.begin(), text.end(), within_limit);
}

}  // namespace zel
