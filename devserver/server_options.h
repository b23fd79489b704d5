#pragma once

#include <QString>

#include <optional>

// Everything the stand-in can be told on its command line (and, for the demo passwords, the
// environment). Parsed once in main and then passed around read-only.
struct ServerOptions {
    QString dbPath;                 // a file path, or ":memory:"
    int port = 8443;                // 0 lets the system pick a free port
    bool plainHttp = false;         // --http: loopback tests that do not want TLS
    QString certFile;
    QString keyFile;
    int accessTtlSeconds = 900;
    int refreshTtlSeconds = 30 * 24 * 3600;
    int seedMembers = 300;
    bool resetDb = false;
    bool enableControl = false;
    QString adminPassword;
    QString printerPassword;
    QString clerkPassword;
    QString publishedVersion;
    QString releaseNotes;
    QString downloadUrl;
    bool quiet = false;
};

// Parses the process arguments. On --help / --version or a usage error it prints the message and
// returns an exit code to end the process with; otherwise the parsed options.
struct ParsedOptions {
    std::optional<ServerOptions> options;
    int exitCode = 0;
};
ParsedOptions parseServerOptions(const QStringList &arguments);
