#pragma once

#include <QByteArray>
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
