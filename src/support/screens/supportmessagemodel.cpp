/*
 * Serves the chat's messages to QML as a list model and turns each new full list into the row
 * removals, moves, inserts and changes that lead to it. Photos live in a separate hash keyed by
 * rid, and data() joins the two when a role is read. A photo can therefore arrive before its
 * message, and it stays stored when the message's row goes away.
 */
#include "support/screens/supportmessagemodel.h"

#include <QSet>

namespace vorn {

int SupportMessageModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant SupportMessageModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_messages.size())
        return {};
    const SupportMessage& message = m_messages.at(index.row());
    const SupportPhotoSlot* slot = message.isPhoto() ? photo(message.rid) : nullptr;
    switch (role) {
    case RidRole:
        return message.rid;
    case TextRole:
        return message.text;
    case IsOperatorRole:
        return message.isOperator;
    case IsPhotoRole:
        return message.isPhoto();
    case PhotoStateRole:
        if (!message.isPhoto())
            return QString();
        // No slot yet reads the same as a slot still loading, so a photo message has a state from
        // its first display.
        if (!slot || slot->state == SupportPhotoSlot::State::loading)
            return QStringLiteral("loading");
        return slot->state == SupportPhotoSlot::State::ready ? QStringLiteral("ready") : QStringLiteral("broken");
    case PhotoRole:
        return slot ? QVariant(slot->image) : QVariant(QImage());
    default:
        return {};
    }
}

QHash<int, QByteArray> SupportMessageModel::roleNames() const
{
    return { { RidRole, "rid" }, { TextRole, "text" }, { IsOperatorRole, "isOperator" }, { IsPhotoRole, "isPhoto" },
        { PhotoStateRole, "photoState" }, { PhotoRole, "photo" } };
}

int SupportMessageModel::rowOf(int rid, int from) const
{
    for (int i = from; i < m_messages.size(); ++i)
        if (m_messages.at(i).rid == rid)
            return i;
    return -1;
}

void SupportMessageModel::update(const QList<SupportMessage>& messages)
{
    const int before = count();
    QSet<int> wanted;
    for (const SupportMessage& message : messages)
        wanted.insert(message.rid);
    // Runs from the end so that removing a row does not shift the indexes still to be visited.
    for (int i = int(m_messages.size()) - 1; i >= 0; --i) {
        if (wanted.contains(m_messages.at(i).rid))
            continue;
        beginRemoveRows({}, i, i);
        m_messages.removeAt(i);
        endRemoveRows();
    }
    // After step i, rows 0 to i match the incoming list, so the search can start at i. With rows
    // 1, 2, 3 and incoming 3, 1, 4: row 2 was removed above, 3 moves to the front, 1 is already in
    // place and 4 is inserted last.
    for (int i = 0; i < messages.size(); ++i) {
        const SupportMessage& next = messages.at(i);
        const int at = rowOf(next.rid, i);
        if (at == i) {
            if (!(m_messages.at(i) == next)) {
                m_messages[i] = next;
                Q_EMIT dataChanged(index(i), index(i));
            }
        } else if (at > i) {
            // The row moves upwards, so the destination given to Qt equals its final index.
            beginMoveRows({}, at, at, {}, i);
            m_messages.move(at, i);
            endMoveRows();
            m_messages[i] = next;
            Q_EMIT dataChanged(index(i), index(i));
        } else {
            beginInsertRows({}, i, i);
            m_messages.insert(i, next);
            endInsertRows();
        }
    }
    // One signal for the whole update, and none when removals and inserts balance out.
    if (count() != before)
        Q_EMIT countChanged();
}

void SupportMessageModel::setPhoto(int rid, const SupportPhotoSlot& slot)
{
    m_photos.insert(rid, slot);
    const int row = rowOf(rid);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row), { PhotoStateRole, PhotoRole });
}

const SupportPhotoSlot* SupportMessageModel::photo(int rid) const
{
    const auto it = m_photos.constFind(rid);
    return it == m_photos.constEnd() ? nullptr : &*it;
}

} // namespace vorn
