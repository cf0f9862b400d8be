#pragma once
// Checked reading of the web service's JSON answers: every value is
// type-checked before it is converted, so an answer of an unexpected shape
// is a failure to report, never an exception.
#include <cstddef>
#include <optional>
#include <string>

#include <json/value.h>

namespace ztjson {

// How deep arrays and objects may nest in an answer. The service's answers
// nest a few levels; anything deeper is refused, not read.
constexpr int kMaxDepth = 64;

// The parsed text (comments allowed), nullopt when it is not JSON, nests
// deeper than kMaxDepth or cannot be read for any other reason (the reader
// never throws to the caller). `error`, when given, says why.
std::optional<Json::Value> Parse(const std::string& text, std::string* error = nullptr);
// The member of an object; null when `v` is no object or has no such member.
const Json::Value* Member(const Json::Value& v, const char* key);
// An integral number that fits an int.
std::optional<int> AsInt(const Json::Value* v);
// Text as the service's readers take it: a string as it stands, null as "",
// a boolean as "true" or "false"; a number, array or object gives nullopt.
std::optional<std::string> AsText(const Json::Value* v);
// The answer's integer "Code"; nullopt when the answer is no object or its
// Code is missing or not an integer.
std::optional<int> Code(const Json::Value& answer);

}  // namespace ztjson
