#pragma once

#include "support/devserver_process.h"
#include "support/memory_store.h"

#include "core/network/api_client.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

// Points `api` at the server at `baseUrl` with the client's default time-outs, trusting the PEM
// `caCertificateFile` when one is given, and waits until it is ready for requests.
void connectClient(ApiClient &api, const QUrl &baseUrl, const QString &caCertificateFile = {});

// Points the program's own client (ApiClient::instance()) at the server at `baseUrl`, as start-up
// does from the settings, and waits until it is ready; once per test program, like start-up.
void connectProgramClient(const QUrl &baseUrl);

// The server stand-in and a client of it, for controller tests over real HTTP. A test class
// derives from it after QObject, starts m_server once in initTestCase(), and in init() makes a
// fresh in-memory store and a new client of the stand-in (newClient); what each test resets, and
// when the client goes, stay in the test's own init() and cleanup().
class StandInClient
{
protected:
    // A new store holding `accessToken` as the stored access token (nothing when none is given),
    // and a new client of the stand-in keeping its tokens in that store.
    void newClient(const std::optional<QString> &accessToken = std::nullopt);

    DevServerProcess m_server;
    std::shared_ptr<MemoryStore> m_store;
    std::unique_ptr<ApiClient> m_api;
};
