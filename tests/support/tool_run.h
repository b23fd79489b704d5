#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

// A command-line tool run to its end, for tests that read what the program wrote with real
// readers (pdfinfo, pdftotext, pdftoppm, zbarimg) or start one of the program's own tools.
struct ToolRun
{
    int exitCode = -1; // -1 when it crashed or had not ended after a minute
    QByteArray out;
    QByteArray err;
};

// Runs `program` with `arguments` and waits up to a minute for it to end; a tool that has not
// ended by then is stopped and gives an empty run.
ToolRun runTool(const QString &program, const QStringList &arguments);

// Page `page` of the PDF at `pdfPath` as pdftoppm draws it at `dpi`, left beside the test's other
// files as `<prefix>.png` and read back as RGB32; a null image when pdftoppm fails.
QImage renderedPdfPage(const QString &pdfPath, double dpi, const QString &prefix, int page = 1);

// What zbarimg reads on page `page` of the PDF drawn at 600 dpi, as a printer would put it on
// paper ("CODE-128:<digits>"); empty when it reads nothing. The drawing is left as `<prefix>.png`.
QString scannedPdfBarcode(const QString &pdfPath, const QString &prefix, int page = 1);
