#pragma once

#include <QDir>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

// The private print spooler that scripts/with-cups.sh starts around a test: its queue, the folder
// where the queue leaves each printed job as a PDF, and what the spooler says about its jobs.
namespace CupsSpool {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a command line tool to its end (two minutes at most).
Run run(const QString &program, const QStringList &arguments);

// What `pdfinfo -box` says of a PDF, and the size of its first page's MediaBox in points (empty
// when pdfinfo names none).
struct PdfBox
{
    Run info;
    std::optional<QSizeF> mediaPt;
};
PdfBox pdfBox(const QString &pdf);

// The queue's name; empty outside scripts/with-cups.sh.
[[nodiscard]] QString queue();
[[nodiscard]] QDir spoolDir();
// The printed jobs' files, by name.
[[nodiscard]] QStringList spooledPdfs();
// Every job the spooler was ever given for the queue, finished or not.
[[nodiscard]] int jobCount();
// No job of the queue is still on its way.
[[nodiscard]] bool idle();

// The printed jobs' files that were not among `before`.
[[nodiscard]] QStringList spooledSince(const QStringList &before);

// Checks, with QtTest's checks, that the spooled PDF is one page of the card's own size
// (8.585 x 5.398 cm, not the queue's paper), that its barcode scans as `barcode` from a 600 dpi
// rendering, left as `<pngPrefix>.png`, and that the document holds a picture (the photo). The
// caller stops when QTest::currentTestFailed() says one of them failed.
void checkSpooledCard(const QString &spooled, const QString &pngPrefix, const QString &barcode);

// For a test's main(): unless the spooler is already there, runs this program again under
// scripts/with-cups.sh with the same arguments (does not return then).
void reexecUnderSpooler(int argc, char *argv[]);

} // namespace CupsSpool
