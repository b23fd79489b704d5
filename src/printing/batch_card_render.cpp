#include "printing/batch_card_render.h"

#include "printing/card_pdf_error.h"
#include "printing/card_print_job.h"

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
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        const CardPdfJob &job = jobs.at(i);
        if (!job.content.drawBarcode)
            continue;
        try {
            verifyCardBarcode(writeCardPdf(job), job.settings, job.cardNumber, printerDpi);
        } catch (const CardPdfError &error) {
            throw CardPdfError(QStringLiteral("كرت %1: %2").arg(names.value(i), error.message()));
        }
    }
}
