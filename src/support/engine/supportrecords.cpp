/*
 * Turns the support service's JSON into ticket, message and chat records and is lenient about odd
 * fields. textOf and truncatedInt read single members, the ticket and message parsers refuse a
 * value without a usable id, and the chat parser builds on both and leaves out what they refuse.
 * Since it gives an empty chat even for a wrong body, isSupportChatBody is the check that tells
 * such a body from a chat that really is empty.
 */
#include "support/engine/supportrecords.h"

#include "service/httpresponse.h"

#include <cmath>

namespace vorn {

using json = nlohmann::ordered_json;

namespace {

// A member taken as text: strings as they are, other values in their JSON
// form, null or missing as empty.
QString textOf(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

// Cuts toward zero: 3.9 gives 3 and -3.9 gives -3. A bool or the text "7" is not a JSON number and
// gives none.
std::optional<int> truncatedInt(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    const double value = it->get<double>();
    // Checked before the cast, because converting a double outside int's range is undefined. The
    // bound is symmetric, so -2147483648 is refused too.
    if (!std::isfinite(value) || std::abs(value) > 2147483647.0)
        return std::nullopt;
    return int(std::trunc(value));
}

} // namespace

std::optional<SupportTicket> SupportTicket::fromJson(const json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto id = truncatedInt(value, "id");
    if (!id)
        return std::nullopt;
    SupportTicket ticket;
    ticket.id = *id;
    ticket.status = textOf(value, "status");
    ticket.rating = truncatedInt(value, "rating");
    const auto needs = value.find("needs_rating");
    // Only a JSON true counts; the number 1 does not, unlike for is_op below.
    ticket.needsRating = needs != value.end() && needs->is_boolean() && needs->get<bool>();
    return ticket;
}

std::optional<SupportMessage> SupportMessage::fromJson(const json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto rid = truncatedInt(value, "rid");
    if (!rid)
        return std::nullopt;
    SupportMessage message;
    message.rid = *rid;
    message.text = textOf(value, "text");
    const auto op = value.find("is_op");
    // The number 1 counts, the text "1" does not.
    message.isOperator
        = op != value.end() && ((op->is_boolean() && op->get<bool>()) || (op->is_number() && op->get<double>() == 1.0));
    const auto media = value.find("media_type");
    // Null and missing both stay none, while an empty string is kept as a present value.
    if (media != value.end() && !media->is_null())
        message.mediaType = textOf(value, "media_type");
    return message;
}

SupportChat SupportChat::fromJson(const json& value)
{
    SupportChat chat;
    if (!value.is_object())
        return chat;
    const auto ticket = value.find("ticket");
    // A null ticket is not an object, so it ends as none, the same as a missing key.
    if (ticket != value.end())
        chat.ticket = SupportTicket::fromJson(*ticket);
    const auto messages = value.find("messages");
    if (messages != value.end() && messages->is_array()) {
        for (const json& element : *messages) {
            if (auto message = SupportMessage::fromJson(element))
                chat.messages.append(std::move(*message));
        }
    }
    return chat;
}

bool isSupportChatBody(const json& body)
{
    if (!body.is_object() || !body.contains("ticket"))
        return false;
    const auto messages = body.find("messages");
    return messages != body.end() && messages->is_array();
}

bool isSupportChatBody(const HttpResponse& response)
{
    const auto body = response.json();
    return body && isSupportChatBody(*body);
}

} // namespace vorn
