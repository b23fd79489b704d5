// The server over HTTPS with a throwaway certificate, reached through Qt's own network stack
// as the desktop program reaches it.
#include "devserver_http.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslCertificate>
#include <QTest>
#include <QUrlQuery>

// These slots need the certificate that start() puts in place for HTTPS. There is no init() here,
// so request counts carry over from slot to slot until one of them calls reset().
class TestHttps : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        DevServerProcess::Options options;
        options.https = true;
        options.seed = 10;
        QVERIFY(m_server.start(options));
        QCOMPARE(m_server.baseUrl().scheme(), QStringLiteral("https"));
        QVERIFY(m_server.baseUrl().toString().endsWith("/api/v1"));
        QVERIFY(QFile::exists(m_server.caCertificateFile()));
    }

    // One manager makes three requests in turn, and each needs the TLS settings again, because
    // they belong to the request and not to the manager.
    void qtTalksToItWhenTrustingTheCertificate()
    {
        QNetworkAccessManager manager;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Replaces the whole list of authorities, so the connection can succeed only through this
        // certificate. An unreadable file yields an empty list, caught on the next line before it
        // could appear as a puzzling handshake error.
        tls.setCaCertificates(QSslCertificate::fromPath(m_server.caCertificateFile()));
        QVERIFY(!tls.caCertificates().isEmpty());

        QNetworkRequest login(QUrl(m_server.baseUrl().toString() + "/admin/auth/login"));
        login.setSslConfiguration(tls);
        login.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QUrlQuery form;
        form.addQueryItem("username", "admin");
        form.addQueryItem("password", "admin123");
        QNetworkReply *reply = manager.post(login, form.toString(QUrl::FullyEncoded).toUtf8());
        // Creating the spy after the request is early enough: the reply finishes only once the
        // event loop runs, and that happens inside wait().
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(15000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        const QString access = QJsonDocument::fromJson(reply->readAll()).object().value("access_token").toString();
        QVERIFY(!access.isEmpty());
        reply->deleteLater();

        // A card action with an empty PUT as Qt sends it (no body, no Content-Length).
        QNetworkRequest disable(QUrl(m_server.baseUrl().toString() + "/cards/1/disable"));
        disable.setSslConfiguration(tls);
        disable.setRawHeader("Authorization", "Bearer " + access.toUtf8());
        QNetworkReply *put = manager.sendCustomRequest(disable, "PUT");
        QSignalSpy putFinished(put, &QNetworkReply::finished);
        QVERIFY(putFinished.wait(15000));
        // Success means the server accepts a PUT without a length and does not wait for a body or
        // refuse it.
        QCOMPARE(put->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        put->deleteLater();

        // A 401 must come back as a plain answer, without Qt starting an authentication dance.
        QNetworkRequest me(QUrl(m_server.baseUrl().toString() + "/admin/auth/me"));
        me.setSslConfiguration(tls);
        me.setRawHeader("Authorization", "Bearer expired");
        QNetworkReply *refused = manager.get(me);
        QSignalSpy authentication(&manager, &QNetworkAccessManager::authenticationRequired);
        QSignalSpy refusedFinished(refused, &QNetworkReply::finished);
        QVERIFY(refusedFinished.wait(15000));
        // Reads the status and not error(), because Qt reports a 401 as a network error even
        // though the answer arrived intact.
        QCOMPARE(refused->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
        QCOMPARE(authentication.count(), 0);
        refused->deleteLater();
    }

    // The counterpart of the slot above: same server, but with Qt's default authorities, which do
    // not include the throwaway certificate. Nothing here ignores TLS errors, so Qt must break off
    // during the handshake. The route needs no token, which leaves the certificate as the only
    // obstacle.
    void untrustedCertificateIsRefused()
    {
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(m_server.baseUrl().toString()
                                                                + "/settings/card-printer-version")));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(15000));
        QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
        reply->deleteLater();
    }

    void controlEndpointWorksOverHttps()
    {
        // Clears the counts left by earlier slots, so the 2 expected below covers just the normal
        // and the injected answer.
        m_server.reset();
        DevServerHttp http(m_server);
        QCOMPARE(http.get("/settings/card-printer-version").status, 200);
        m_server.failNext("GET", "/api/v1/settings/card-printer-version", 500);
        QCOMPARE(http.get("/settings/card-printer-version").status, 500);
        QCOMPARE(m_server.requestCount("GET /api/v1/settings/card-printer-version"), 2);
        // The login helper must work over HTTPS as well, since it makes a request of its own.
        QVERIFY(!m_server.loginTokens("printer", "printer123").first.isEmpty());
    }

private:
    DevServerProcess m_server;
};

QTEST_GUILESS_MAIN(TestHttps)
#include "test_https.moc"
