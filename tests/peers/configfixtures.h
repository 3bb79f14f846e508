#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace vorn::test {

// A JSON fixture under tests/data, read with its key order; a missing or
// broken file ends the test run.
nlohmann::ordered_json jsonFixture(const QString& relativePath);

} // namespace vorn::test
