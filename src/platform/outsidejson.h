#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// The parser recurses once per level of nesting, and so do copies and
// dump(): a document nested some 100,000 deep overflows the stack. No
// document the application reads comes near this depth.
inline constexpr int kMaxJsonDepth = 256;

// Why a text was refused. The reason quotes none of the text, which may
// hold a secret; key is the outermost object's key whose value was being
// read, when the text is such an object.
struct JsonProblem {
    std::string reason;
    std::size_t position = 0; // the byte offset where reading stopped
    std::optional<std::string> key;
    // The parser's own message, empty when the parser never ran; it quotes
    // the bytes last read, so it is for callers that neither show nor
    // journal it.
    std::string parserMessage;
};

// Every JSON text from outside the process (a service's answer, a peer's
// reply, a file) is parsed here. None when the text is not JSON or nests
// deeper than kMaxJsonDepth, which is refused before the parser sees it;
// problem, when given, then says why and where.
std::optional<nlohmann::ordered_json> parseOutsideJson(std::string_view text, JsonProblem* problem = nullptr);

} // namespace vorn
