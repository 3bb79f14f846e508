#pragma once

#include "config/coreconfigerror.h"

#include <nlohmann/json.hpp>

#include <string>

namespace vorn {

struct CoreTranslateOptions {
    bool ownsTun = false;
    bool macOs = false;
    bool serviceMode = false;
};

// Turns an assembled Xray-style document into the core's native configuration.
// Pure: the result depends on the arguments alone. Throws CoreConfigError for any
// construct it cannot express exactly.
nlohmann::ordered_json translateCoreConfig(
    const nlohmann::ordered_json& document, const CoreTranslateOptions& options = {});

// The compact text of a native configuration, as the core reads it.
std::string dumpCoreConfig(const nlohmann::ordered_json& config);

} // namespace vorn
