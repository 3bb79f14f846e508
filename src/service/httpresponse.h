#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

namespace vorn {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// One answer as it came: status, headers in arrival order and the body bytes.
struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
    std::optional<QString> text; // the body as text, when the client was asked to decode it
    QUrl url; // the address as the caller asked for it

    // The values of one header (name compared without case) joined by ",";
    // none when it is absent.
    std::optional<QByteArray> header(const QByteArray& name) const;
    // The body decoded as JSON; none when it is not JSON.
    std::optional<nlohmann::ordered_json> json() const;
    bool hasJsonObjectBody() const;
    bool isSuccess() const { return status >= 200 && status <= 299; }
};

} // namespace vorn
