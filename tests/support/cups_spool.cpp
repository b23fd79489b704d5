#include "support/cups_spool.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace CupsSpool {

Run run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120'000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

PdfBox pdfBox(const QString &pdf)
{
    PdfBox box{run(QStringLiteral("pdfinfo"), {QStringLiteral("-box"), pdf}), std::nullopt};
    const QRegularExpressionMatch media =
        QRegularExpression(QStringLiteral("MediaBox:\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)")).match(box.info.out);
    // The four numbers are two opposite corners, so the size is their difference: 10 10 253 163
    // gives 243 by 153 points.
    if (media.hasMatch())
        box.mediaPt = QSizeF(media.captured(3).toDouble() - media.captured(1).toDouble(),
                             media.captured(4).toDouble() - media.captured(2).toDouble());
    return box;
}

QStringList spooledSince(const QStringList &before)
{
    QStringList added = spooledPdfs();
    for (const QString &name : before)
        added.removeAll(name);
    return added;
}

void checkSpooledCard(const QString &spooled, const QString &pngPrefix, const QString &barcode)
{
    constexpr double kPointsPerCm = 72.0 / 2.54;
    const PdfBox box = pdfBox(spooled);
    const Run &info = box.info;
    QCOMPARE(info.exitCode, 0);
    QVERIFY2(box.mediaPt, qPrintable(info.out));
    QVERIFY2(std::abs(box.mediaPt->width() - 8.585 * kPointsPerCm) <= 0.5, qPrintable(info.out));
    QVERIFY2(std::abs(box.mediaPt->height() - 5.398 * kPointsPerCm) <= 0.5, qPrintable(info.out));
    QVERIFY2(info.out.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))), qPrintable(info.out));

    QCOMPARE(run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("600"), QStringLiteral("-png"),
                                              QStringLiteral("-singlefile"), spooled, pngPrefix})
                 .exitCode,
             0);
    QCOMPARE(run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), pngPrefix + QStringLiteral(".png")}).out.trimmed(),
             barcode);

    const Run images = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), spooled});
    QCOMPARE(images.exitCode, 0);
    QVERIFY2(!images.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2).isEmpty(), qPrintable(images.out));
}

QString queue()
{
    return qEnvironmentVariable("TESSEL_CUPS_QUEUE");
}

QDir spoolDir()
{
    return QDir(qEnvironmentVariable("TESSEL_CUPS_PDF_DIR"));
}

QStringList spooledPdfs()
{
    return spoolDir().entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
}

int jobCount()
{
    const Run jobs = run(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o"), queue()});
    return int(jobs.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
}

bool idle()
{
    const Run pending =
        run(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("not-completed"), QStringLiteral("-o"), queue()});
    // A failing lpstat may print nothing to standard output either, so empty output counts as idle
    // only with exit code 0.
    return pending.exitCode == 0 && pending.out.trimmed().isEmpty();
}

void reexecUnderSpooler(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsEmpty("TESSEL_CUPS_QUEUE"))
        return;
    std::vector<char *> arguments;
    static char bash[] = "bash";
    static QByteArray script = QByteArrayLiteral(TESSEL_SOURCE_DIR "/scripts/with-cups.sh");
    arguments.push_back(bash);
    arguments.push_back(script.data());
    for (int i = 0; i < argc; ++i)
        arguments.push_back(argv[i]);
    // execvp() needs a null pointer at the end of the list. It returns only on failure, so the
    // lines after it are the error path.
    arguments.push_back(nullptr);
    execvp("bash", arguments.data());
    perror("could not start scripts/with-cups.sh");
    _exit(1);
}

} // namespace CupsSpool
