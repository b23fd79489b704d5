#include "printout/batch_card_render.h"

#include "printing/card_pdf_error.h"
#include "printout/card_print_job.h"

#include <QtConcurrent>

#include <numeric>

BatchCardRender renderBatchCard(const CardPdfJob &job, int readBackDpi)
{
    try {
        const QByteArray pdf = writeCardPdf(job);
        if (job.content.drawBarcode)
            verifyCardBarcode(pdf, job.settings, job.cardNumber, readBackDpi);
        return {renderCardPage(pdf, kBatchPictureDpi), {}};
    } catch (const CardPdfError &error) {
        return {{}, error.message()};
    }
}

void verifyBatchBarcodes(const QList<CardPdfJob> &jobs, const QStringList &names, int printerDpi)
{
    // Each card on a core of its own (a printer's resolution makes a read-back tens of
    // milliseconds); the first refusal in the batch's order is the one reported.
    QList<qsizetype> indices(jobs.size());
    std::iota(indices.begin(), indices.end(), 0);
    const QStringList refusals = QtConcurrent::blockingMapped(indices, [&](qsizetype i) {
        const CardPdfJob &job = jobs.at(i);
        if (!job.content.drawBarcode)
            return QString();
        try {
            verifyCardBarcode(writeCardPdf(job), job.settings, job.cardNumber, printerDpi);
        } catch (const CardPdfError &error) {
            return QStringLiteral("كرت %1: %2").arg(names.value(i), error.message());
        }
        return QString();
    });
    for (const QString &refusal : refusals) {
        if (!refusal.isEmpty())
            throw CardPdfError(refusal);
    }
}
