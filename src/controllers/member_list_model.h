#pragma once

#include "data/models/member_model.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The rows of the member search results, each as the screen shows it: name, group line, initial,
// thumbnail address, selection. The rules for what a row shows live here, so a delegate only
// binds its roles.
class MemberListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by MemberSearchController")
    /// Number of rows.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        // The member's full name.
        DisplayNameRole = Qt::UserRole + 1,
        // The Arabic group name, else the group name, else "بدون مجموعة".
        SubtitleRole,
        // The first character of the first name while no thumbnail can be shown; "" otherwise
        // and when the first name is empty.
        InitialRole,
        // The round thumbnail's image source; empty while there is no access token.
        ThumbnailRole,
        // The row is the selected member (same id).
        SelectedRole,
        // What a screen reader says for the row: name and group line.
        AccessibleNameRole,
        // The member is in the print list.
        InPrintListRole,
    };
    Q_ENUM(Role)

    // The thumbnail address of a member, or an empty address when none can be shown.
    using ThumbnailAddress = std::function<QUrl(qint64 memberId)>;

    explicit MemberListModel(ThumbnailAddress thumbnailAddress, QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return int(m_members.size()); }
    [[nodiscard]] const QList<MemberModel> &members() const { return m_members; }
    // Replaces the rows; false when they are the same as before (nothing announced).
    bool setMembers(QList<MemberModel> members);
    // The selected member's id, or none.
    void setSelectedId(std::optional<qint64> id);
    // The members now in the print list; rows whose mark changes are announced.
    void setPrintListIds(QSet<qint64> ids);
    // The thumbnail addresses have changed (a new token, or none): every row's address and
    // initial are read again.
    void thumbnailsChanged();
    // One member's thumbnail address has changed (his photo was replaced).
    void thumbnailChanged(qint64 memberId);

    [[nodiscard]] static QString subtitleFor(const MemberModel &member);
    [[nodiscard]] static QString initialFor(const MemberModel &member);

Q_SIGNALS:
    void countChanged();

private:
    [[nodiscard]] QUrl thumbnailFor(const MemberModel &member) const;

    ThumbnailAddress m_thumbnailAddress;
    QList<MemberModel> m_members;
    std::optional<qint64> m_selectedId;
    QSet<qint64> m_printListIds;
};
