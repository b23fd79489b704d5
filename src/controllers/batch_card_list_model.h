#pragma once

#include "data/models/card_print_data_model.h"
#include "data/models/member_model.h"
#include "printing/card_pdf_writer.h"

#include <QAbstractListModel>
#include <QImage>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// One member of a print batch, from the moment he is listed to his card ready or skipped.
struct BatchCard
{
    enum class State { Waiting, Preparing, Ready, Skipped };

    MemberModel member;
    State state = State::Waiting;
    // Skipped: why, in Arabic, as the row shows it.
    QString reason;
    // What the server sent and the photo checked, kept so that a change of the batch's choices
    // draws the cards again without asking the server again.
    std::optional<CardPrintDataModel> printData;
    QByteArray photo;
    // The chosen card's number, whole (it goes into the barcode).
    QString cardNumber;
    // Ready: the card as it prints, photo bytes included (never decoded pixels), and a small
    // picture of it for the row.
    std::optional<CardPdfJob> job;
    QImage picture;
    // Raised whenever the row starts over (retried, redrawn) so that the answer of an earlier
    // round, arriving late, is recognised and dropped.
    int round = 0;
};

// The rows of the batch screen, in the print list's order, each with what its delegate shows.
class BatchCardListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by BatchPrintController")
    /// Number of rows.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        MemberIdRole = Qt::UserRole + 1,
        // The member's full name.
        NameRole,
        // The chosen card's number as the card list masks it; "" before it is known.
        CardNumberRole,
        // Waiting for its turn or being prepared.
        BusyRole,
        // Its card is drawn and reads back: it goes into the print.
        ReadyRole,
        // It cannot be printed now; the state text says why.
        SkippedRole,
        // "في الانتظار", "جارٍ التجهيز", "جاهز", or the reason a skipped card was skipped.
        StateTextRole,
        // A small picture of the ready card (a QImage); null otherwise.
        PictureRole,
        // What a screen reader says for the row: name, number and state.
        AccessibleNameRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return int(m_cards.size()); }
    [[nodiscard]] const QList<BatchCard> &cards() const { return m_cards; }
    [[nodiscard]] int rowOf(qint64 memberId) const;
    [[nodiscard]] BatchCard *find(qint64 memberId);

    void setMembers(const QList<MemberModel> &members);
    // `change` edits the member's row in place; the row is announced afterwards.
    void update(qint64 memberId, const std::function<void(BatchCard &)> &change);
    void removeWhere(const std::function<bool(const BatchCard &)> &matches);

    [[nodiscard]] static QString stateText(const BatchCard &card);

Q_SIGNALS:
    void countChanged();

private:
    QList<BatchCard> m_cards;
};
