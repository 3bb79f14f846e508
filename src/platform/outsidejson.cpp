#include "platform/outsidejson.h"

namespace vorn {

namespace {

struct Walk {
    std::optional<std::size_t> tooDeepAt; // the bracket that went over the limit
    std::optional<std::string> key; // the outermost object's last key
};

// One pass over the brackets outside strings, up to stop; it neither checks
// nor builds the document, so it costs one read of the text.
Walk walk(std::string_view text, std::size_t stop)
{
    Walk out;
    stop = std::min(stop, text.size());
    int depth = 0;
    bool outerObject = false;
    bool keyNext = false;
    for (std::size_t i = 0; i < stop; ++i) {
        const char c = text[i];
        if (c == '"') {
            const std::size_t open = i;
            for (++i; i < stop && text[i] != '"'; ++i) {
                if (text[i] == '\\')
                    ++i;
            }
            if (i < stop && depth == 1 && keyNext)
                out.key = std::string(text.substr(open + 1, i - open - 1));
            keyNext = false;
        } else if (c == '{' || c == '[') {
            if (depth == 0)
                keyNext = outerObject = c == '{';
            if (++depth > kMaxJsonDepth) {
                out.tooDeepAt = i;
                return out;
            }
        } else if (c == '}' || c == ']') {
            depth = std::max(depth - 1, 0);
        } else if (c == ',' && depth == 1) {
            keyNext = outerObject;
        }
    }
    return out;
}

void report(JsonProblem* problem, std::string_view text, std::string reason, std::size_t position)
{
    if (!problem)
        return;
    problem->reason = std::move(reason);
    problem->position = position;
    problem->key = walk(text, position).key;
}

} // namespace

std::optional<nlohmann::ordered_json> parseOutsideJson(std::string_view text, JsonProblem* problem)
{
    if (const auto deep = walk(text, text.size()).tooDeepAt) {
        report(problem, text, "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels", *deep);
        return std::nullopt;
    }
    try {
        return nlohmann::ordered_json::parse(text.begin(), text.end());
    } catch (const nlohmann::ordered_json::parse_error& e) {
        report(problem, text, "not JSON", e.byte > 0 ? e.byte - 1 : 0);
        if (problem)
            problem->parserMessage = e.what();
    } catch (const nlohmann::ordered_json::exception& e) {
        // A number beyond a double's range; the parser gives no position.
        report(problem, text, "not JSON", text.size());
        if (problem)
            problem->parserMessage = e.what();
    }
    return std::nullopt;
}

} // namespace vorn
