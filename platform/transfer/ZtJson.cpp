/*
 * Wraps JsonCpp: Parse returns a value, or nullopt and the reader's message. Member, AsInt, AsText
 * and Code read fields without throwing and give null or nullopt when the value is missing or of
 * the wrong type.
 */
#include "ZtJson.h"

#include <climits>
#include <exception>
#include <memory>

#include <json/reader.h>

namespace ztjson {

std::optional<Json::Value> Parse(const std::string& text, std::string* error)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    // Nesting past kMaxDepth makes the reader throw, which is caught below.
    builder["stackLimit"] = kMaxDepth;
    Json::Value root;
    std::string errors;
    try {
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
            if (error) *error = errors;
            return std::nullopt;
        }
    } catch (const std::exception& e) {
        // The reader throws when the text nests deeper than its limit.
        if (error) *error = e.what();
        return std::nullopt;
    }
    return root;
}

// Null when v is not an object or lacks the key.
const Json::Value* Member(const Json::Value& v, const char* key)
{
    if (!v.isObject()) return nullptr;
    return v.find(key, key + std::char_traits<char>::length(key));
}

std::optional<int> AsInt(const Json::Value* v)
{
    // Refuses booleans, non-integral numbers and integers outside int's range, rather than
    // wrapping them.
    if (!v || !v->isNumeric() || v->isBool() || !v->isIntegral()) return std::nullopt;
    if (!v->isInt()) return std::nullopt;
    return v->asInt();
}

// Null gives "" and booleans give "true" or "false"; numbers, arrays and objects give nullopt.
std::optional<std::string> AsText(const Json::Value* v)
{
    if (!v) return std::nullopt;
    if (v->isString()) return v->asString();
    if (v->isNull()) return std::string();
    if (v->isBool()) return std::string(v->asBool() ? "true" : "false");
    return std::nullopt;
}

std::optional<int> Code(const Json::Value& answer)
{
    return AsInt(Member(answer, "Code"));
}

}  // namespace ztjson
