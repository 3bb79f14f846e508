#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace vorn {

struct HttpResponse;

// The user's support ticket as the service reports it.
struct SupportTicket {
    int id = 0;
    QString status; // "closed" means closed, anything else open
    std::optional<int> rating; // 1 helpful, 0 not, none: not rated
    bool needsRating = false;

    bool isClosed() const { return status == u"closed"; }
    bool operator==(const SupportTicket&) const = default;

    // None without a numeric id or for anything but an object.
    static std::optional<SupportTicket> fromJson(const nlohmann::ordered_json& value);
};

struct SupportMessage {
    int rid = 0; // the message's id, also the key of its photo
    QString text;
    bool isOperator = false;
    std::optional<QString> mediaType;

    bool isPhoto() const { return mediaType == u"photo"; }
    bool operator==(const SupportMessage&) const = default;

    // None without a numeric rid or for anything but an object.
    static std::optional<SupportMessage> fromJson(const nlohmann::ordered_json& value);
};

struct SupportChat {
    std::optional<SupportTicket> ticket;
    QList<SupportMessage> messages; // in the order received

    bool ticketClosed() const { return ticket && ticket->isClosed(); }

    // Lenient: elements that are not messages are dropped, and anything that
    // is not an object gives an empty chat.
    static SupportChat fromJson(const nlohmann::ordered_json& value);
};

// An object with the key "ticket" (null allowed) and an array "messages".
bool isSupportChatBody(const nlohmann::ordered_json& body);
bool isSupportChatBody(const HttpResponse& response);

} // namespace vorn
