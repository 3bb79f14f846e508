#include "config/translator.h"

namespace vorn {

nlohmann::ordered_json translateCoreConfig(const nlohmann::ordered_json& document, const CoreTranslateOptions& options)
{
    Q_UNUSED(document);
    Q_UNUSED(options);
    throw CoreConfigError(QStringLiteral("not ready"));
}

std::string dumpCoreConfig(const nlohmann::ordered_json& config)
{
    return config.dump();
}

} // namespace vorn
