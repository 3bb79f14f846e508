#include "service/httpresponse.h"

#include "platform/outsidejson.h"

namespace vorn {

std::optional<QByteArray> HttpResponse::header(const QByteArray& name) const
{
    std::optional<QByteArray> joined;
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // Tests presence, not content: an empty value followed by "b" gives ",b".
        joined = joined ? *joined + ',' + value : value;
    }
    return joined;
}

std::optional<nlohmann::ordered_json> HttpResponse::json() const
{
    return parseOutsideJson(std::string_view(body.constData(), std::size_t(body.size())));
}

bool HttpResponse::hasJsonObjectBody() const
{
    const auto doc = json();
    return doc && doc->is_object();
}

} // namespace vorn
