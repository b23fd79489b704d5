#pragma once

class QCoreApplication;

// The program's command line, in the manner of any Qt program: --help lists the options with the
// environment variables and settings keys that stand in for them, --version prints the version;
// both end the process, as does an unknown option (with a message). The server options themselves
// are read by ServerConfig::resolve, which also falls back to the environment and the settings.
// Call once, after the application object is configured and before anything else starts.
void processCommandLine(const QCoreApplication &application);

// Answers --help and --version (and ends the process) before any window system is touched, so
// both work on a computer without a display, as in a terminal over SSH or a package check. Any
// other argument is left for processCommandLine. Call first thing in main().
void answerInformationalOptions(int &argc, char **argv);
