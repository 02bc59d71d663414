#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

// Just enough JSON to read korvel-load's report: a value of any kind. Strings
// keep the report's bytes: \u0000..\u00FF become the byte of that value.
struct Json {
    using Object = std::map<std::string, Json>;
    using Array = std::vector<Json>;
    std::variant<std::nullptr_t, bool, double, std::string, Array, Object> value;

    bool isNull() const { return std::holds_alternative<std::nullptr_t>(value); }
    const std::string& text() const { return std::get<std::string>(value); }
    double number() const { return std::get<double>(value); }
    const Object& object() const { return std::get<Object>(value); }
    bool has(const std::string& key) const { return object().count(key) > 0; }
    const Json& operator[](const std::string& key) const { return object().at(key); }
};

// Throws std::runtime_error on anything that is not one whole JSON value.
Json parseJson(const std::string& text);

// One value per line; throws on a line that is not one.
std::vector<Json> parseJsonLines(const std::string& text);
