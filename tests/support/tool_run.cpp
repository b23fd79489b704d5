#include "support/tool_run.h"

#include <QProcess>

ToolRun runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // False as well when the program could not start.
    if (!process.waitForFinished(60'000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

QImage renderedPdfPage(const QString &pdfPath, double dpi, const QString &prefix, int page)
{
    const QString pageNumber = QString::number(page);
    const ToolRun drawn = runTool(QStringLiteral("pdftoppm"),
                                  {QStringLiteral("-f"), pageNumber, QStringLiteral("-l"), pageNumber, QStringLiteral("-r"),
                                   QString::number(dpi, 'f', 3), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                   pdfPath, prefix});
    if (drawn.exitCode != 0)
        return {};
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

QString scannedPdfBarcode(const QString &pdfPath, const QString &prefix, int page)
{
    if (renderedPdfPage(pdfPath, 600, prefix, page).isNull())
        return {};
    return QString::fromUtf8(runTool(QStringLiteral("zbarimg"), {QStringLiteral("-q"), prefix + QStringLiteral(".png")}).out)
        .trimmed();
}
