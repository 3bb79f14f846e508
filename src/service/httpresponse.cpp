/*
 * Reads headers and JSON out of a response without changing it; a body that does not parse yields
 * none instead of throwing.
 */
#include "service/httpresponse.h"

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
    auto doc = nlohmann::ordered_json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (doc.is_discarded())
        return std::nullopt;
    return doc;
}

bool HttpResponse::hasJsonObjectBody() const
{
    const auto doc = json();
    return doc && doc->is_object();
}

} // namespace vorn
