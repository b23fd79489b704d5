#pragma once

#include "card_tool_input.h"
#include "data/models/card_print_data_model.h"
#include "printing/card_pdf_writer.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>

// The list of `tesseladmin-card --batch`: a JSON array of one object per card,
// {"print_data": {...}, "photo": "PATH", "card_number": "..."}, the print data as the server
// sends it and a relative photo path taken from the list file's folder.

// More cards than a season's in one run: each card's photo stays in memory until the document is
// written, and the document holds them all again. A larger office splits its list.
inline constexpr qsizetype kMaxBatchCards = 1000;

// One card of the list, read and checked as far as reading can tell.
struct CardBatchEntry
{
    // 1-based, as a person counts the list.
    qsizetype position = 0;
    CardPrintDataModel printData;
    QByteArray photo;
    QString cardNumber;
    // Where a message about this card points: its position and, as far as the entry gives them,
    // the member's number and name ("البند 3 (العضو رقم 7، Zafir Noor)").
    QString label;
};

class CardBatchList
{
public:
    // The list at `path`, within kMaxInputBytes and kMaxBatchCards: a JSON array with at least one
    // entry. Throws ToolError.
    [[nodiscard]] static CardBatchList read(const QString &path);

    [[nodiscard]] qsizetype size() const { return m_entries.size(); }

    // Entry `index` (from 0): its fields present and of their kinds, its print data parsed, its
    // photo read and its structure walked (no pixel decoded). Throws ToolError naming the entry.
    [[nodiscard]] CardBatchEntry entry(qsizetype index) const;

private:
    QString m_folder;
    QJsonArray m_entries;
};

// A message about one card of the list, pointing at it.
[[nodiscard]] ToolError batchEntryError(const QString &label, const QString &reason);

// One PDF of the cards of `jobs`, a page each in order (writeCardsPdf). A card the writer refuses
// refuses the whole document, and the ToolError names it by its entry in `labels`.
[[nodiscard]] QByteArray drawCardBatch(const QList<CardPdfJob> &jobs, const QStringList &labels);
