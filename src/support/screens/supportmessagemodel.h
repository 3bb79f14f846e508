#pragma once

#include "support/engine/supportrecords.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>

namespace vorn {

// A photo of a message, fetched once per id for the life of the chat page.
struct SupportPhotoSlot {
    enum class State { loading, ready, broken };
    State state = State::loading;
    QImage image;
};

// The chat's messages, updated by difference keyed by rid so that bubbles
// already on screen keep their delegate (and do not replay their entrance).
class SupportMessageModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        RidRole = Qt::UserRole + 1,
        TextRole,
        IsOperatorRole,
        IsPhotoRole,
        PhotoStateRole, // "loading", "ready", "broken"; empty without a photo
        PhotoRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_messages.size()); }
    const QList<SupportMessage>& messages() const { return m_messages; }

    void update(const QList<SupportMessage>& messages);
    void setPhoto(int rid, const SupportPhotoSlot& slot);
    const SupportPhotoSlot* photo(int rid) const;

Q_SIGNALS:
    void countChanged();

private:
    int rowOf(int rid, int from = 0) const;

    QList<SupportMessage> m_messages;
    QHash<int, SupportPhotoSlot> m_photos;
};

} // namespace vorn
