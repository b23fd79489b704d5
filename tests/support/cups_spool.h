#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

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

// The queue's name; empty outside scripts/with-cups.sh.
[[nodiscard]] QString queue();
[[nodiscard]] QDir spoolDir();
// The printed jobs' files, by name.
[[nodiscard]] QStringList spooledPdfs();
// Every job the spooler was ever given for the queue, finished or not.
[[nodiscard]] int jobCount();
// No job of the queue is still on its way.
[[nodiscard]] bool idle();

// For a test's main(): unless the spooler is already there, runs this program again under
// scripts/with-cups.sh with the same arguments (does not return then).
void reexecUnderSpooler(int argc, char *argv[]);

} // namespace CupsSpool
