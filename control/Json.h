#pragma once
// The small part of JSON the host protocol needs: a strict parser with a nesting limit that keeps
// the kind of every value, and a writer for strings.
#include "control/ControlLimits.h"

#include <string>
#include <string_view>
#include <vector>

namespace control
{

enum class eJsonKind
{
    Null,
    Boolean,
    Number,
    String,
    Array,
    Object,
};

struct sJsonMember;

struct sJsonValue
{
    eJsonKind kind = eJsonKind::Null;
    bool boolean = false;
    // The number's text as written; a string's UTF-8 text.
    std::string text;
    std::vector<sJsonValue> items;
    // Members in their order; a repeated name is refused by the parser.
    // (A struct of its own, not a std::pair: a pair of the type being defined does not compile with
    // every standard library.)
    std::vector<sJsonMember> members;

    const sJsonValue* Member(std::string_view name) const;
};

struct sJsonMember
{
    std::string first; // the name
    sJsonValue second;
};

// Nesting deeper than this is refused.
using limits::kMaxJsonDepth;

// False with a short reason for anything but exactly one valid JSON value (white space around it
// allowed); strings must be valid UTF-8 and their escapes well formed.
bool ParseJson(std::string_view text, sJsonValue& out, std::string& reason);

// text as a JSON string literal, quotes included.
std::string JsonString(std::string_view utf8);

} // namespace control
