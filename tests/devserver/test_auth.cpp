// Login, token refresh and rotation, token expiry and the admin record, against the real server.
#include "devserver_http.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// Most tests share one server that is started once, while those that need other start options or a
// short token lifetime start their own. Qt Test runs the private slots in the order of their
// declaration, and runs a test once for each row of the slot with the same name and the ending
// _data. Tests that need a token log in for themselves, so none depends on a session left over by
// another.
class TestAuth : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the test functions, so they need not check again that
        // the shared server runs.
        QVERIFY(m_server.start());
    }

    // The status separates two kinds of refusal: 401 for credentials that are complete but do not
    // match, 422 for a form in which one is missing.
    void login_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::newRow("admin") << "admin" << "admin123" << 200;
        QTest::newRow("printer") << "printer" << "printer123" << 200;
        QTest::newRow("clerk") << "clerk" << "clerk123" << 200;
        QTest::newRow("wrong password") << "admin" << "admin124" << 401;
        QTest::newRow("other admin's password") << "clerk" << "admin123" << 401;
        // Expects the same status and, in the test, the same message as a wrong password, so the
        // answer does not tell whether the user name exists.
        QTest::newRow("unknown user") << "nobody" << "admin123" << 401;
        QTest::newRow("user name case matters") << "Admin" << "admin123" << 401;
        // The login helper still sends the field, with an empty value. It has to count as missing
        // input (422), not as a wrong password (401).
        QTest::newRow("missing password") << "admin" << "" << 422;
        QTest::newRow("missing user name") << "" << "admin123" << 422;
    }

    void login()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(int, status);
        DevServerHttp http(m_server);
        const HttpReply reply = http.login(username, password);
        QCOMPARE(reply.status, status);
        if (status == 200) {
            const QJsonObject answer = reply.object();
            QCOMPARE(answer.value("token_type").toString(), QStringLiteral("bearer"));
            QVERIFY(answer.value("access_token").toString().size() >= 32);
            QVERIFY(answer.value("refresh_token").toString().size() >= 32);
            // Guards against one token being handed out in both roles, which the two length checks
            // would not notice.
            QVERIFY(answer.value("access_token") != answer.value("refresh_token"));
        } else if (status == 401) {
            QCOMPARE(reply.detail().toString(), QStringLiteral("اسم المستخدم أو كلمة المرور غير صحيحة"));
            QVERIFY(reply.header("WWW-Authenticate").isEmpty());
        } else {
            // A refused form explains itself with a list in the detail field, where a failed login
            // gives a single string.
            QVERIFY(reply.detail().isArray());
        }
    }

    void loginAcceptsUtf8FormFields()
    {
        // A password with Arabic letters and form-encoding specials must survive the round trip.
        DevServerProcess server;
        DevServerProcess::Options options;
        options.seed = 0;
        // Left unescaped in a form body, the + would be read as a space and the & would end the
        // value and start a new field, so the password compared would be another one.
        options.extraArguments = {"--clerk-password", "كلمة سر+&=%"};
        QVERIFY(server.start(options));
        DevServerHttp http(server);
        QCOMPARE(http.login("clerk", "كلمة سر+&=%").status, 200);
        // The option replaces the built-in password; it does not add a second one that also works.
        QCOMPARE(http.login("clerk", "clerk123").status, 401);
    }

    void loginTakesCredentialsFromTheBodyOnly_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<int>("status");
        QTest::newRow("in the query only") << "?username=admin&password=admin123" << QByteArray() << 422;
        QTest::newRow("password in the query") << "?password=admin123" << QByteArray("username=admin") << 422;
        // The query carries a wrong password and the form the right one. If the query took
        // precedence or overwrote the form, this row would give 401 instead of 200.
        QTest::newRow("form wins over the query") << "?username=admin&password=wrong"
                                                  << QByteArray("username=admin&password=admin123") << 200;
    }

    void loginTakesCredentialsFromTheBodyOnly()
    {
        QFETCH(QString, query);
        QFETCH(QByteArray, form);
        QFETCH(int, status);
        DevServerHttp http(m_server);
        // The query is glued to the path and the form bytes go out as they stand, so each row
        // controls exactly what travels in which place.
        const HttpReply reply = http.postRaw("/admin/auth/login" + query, form, "application/x-www-form-urlencoded");
        QCOMPARE(reply.status, status);
    }

    // Runs three servers in turn on one database file. Each is scoped to its own block and so
    // destroyed before the next one starts, while the tokens are held outside the blocks to be
    // tried against the later servers.
    void changedPasswordEndsThatAdminsSessions()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString db = dir.filePath("club.sqlite");
        const auto start = [&](DevServerProcess &server, const QString &clerkPassword) {
            DevServerProcess::Options options;
            options.seed = 3;
            options.extraArguments = {"--db", db, "--clerk-password", clerkPassword};
            return server.start(options);
        };
        QPair<QString, QString> clerk;
        QPair<QString, QString> admin;
        {
            DevServerProcess server;
            QVERIFY(start(server, "clerk123"));
            // In both pairs the first value is the access token and the second the refresh token.
            clerk = server.loginTokens("clerk", "clerk123");
            admin = server.loginTokens("admin", "admin123");
        }
        const auto works = [](DevServerProcess &server, const QString &access) {
            DevServerHttp http(server);
            http.setToken(access);
            return http.get("/admin/auth/me").status == 200;
        };
        // A refresh that succeeds uses up its token, so this can give true only once for the same
        // one.
        const auto refreshes = [](DevServerProcess &server, const QString &refresh) {
            return DevServerHttp(server).postJson("/admin/auth/refresh", {{"refresh_token", refresh}}).status == 200;
        };
        {
            // The same passwords again: every session goes on.
            DevServerProcess server;
            QVERIFY(start(server, "clerk123"));
            // Only the access tokens are tried in this run: a refresh would use up the refresh
            // tokens that the next run still has to check.
            QVERIFY(works(server, clerk.first));
            QVERIFY(works(server, admin.first));
        }
        {
            // The clerk's password changed: his tokens are gone, the admin's stay.
            DevServerProcess server;
            QVERIFY(start(server, "new-clerk-password"));
            QVERIFY(!works(server, clerk.first));
            // Both halves of the session have to be refused. A refresh token that still worked
            // would give the clerk a new access token despite the changed password.
            QVERIFY(!refreshes(server, clerk.second));
            QVERIFY(works(server, admin.first));
            QVERIFY(refreshes(server, admin.second));
            // Shows that the server took the new password, so the refusals above go with a change
            // that really happened.
            QCOMPARE(DevServerHttp(server).login("clerk", "new-clerk-password").status, 200);
        }
    }

    // The granted column lists the permissions that must be true; the test expects those it leaves
    // out to be present and false.
    void me_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("isSuper");
        QTest::addColumn<QStringList>("granted");
        const QStringList all{"cards_add", "cards_print", "cards_delete", "cards_disable", "cards_reactivate",
                              "members_photo"};
        QTest::newRow("admin") << "admin" << "admin123" << true << all;
        QTest::newRow("printer") << "printer" << "printer123" << false << QStringList{"cards_print"};
        QTest::newRow("clerk") << "clerk" << "clerk123" << false
                               << QStringList{"cards_add", "cards_disable", "cards_reactivate", "members_photo"};
    }

    void me()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(bool, isSuper);
        QFETCH(QStringList, granted);
        DevServerHttp http(m_server);
        QVERIFY(http.loginAs(username, password));
        const HttpReply reply = http.get("/admin/auth/me");
        QCOMPARE(reply.status, 200);
        const QJsonObject admin = reply.object();
        // Qt's check for a JSON number of any kind, whole numbers included.
        QVERIFY(admin.value("id").isDouble());
        QCOMPARE(admin.value("username").toString(), username);
        QVERIFY(admin.value("f_name").isString());
        QVERIFY(admin.value("s_name").isString());
        QCOMPARE(admin.value("is_super").toBool(), isSuper);
        // A missing or non-boolean value also turns into false, which would pass in the rows that
        // expect false, so the type is checked on its own.
        QVERIFY(admin.value("is_super").isBool());
        QCOMPARE(admin.value("status").toString(), QStringLiteral("active"));
        const QJsonObject permissions = admin.value("permissions").toObject();
        // The loop visits only the keys that came back, so a permission left out of the answer
        // would go unnoticed without this count.
        QCOMPARE(permissions.size(), 6);
        for (auto it = permissions.begin(); it != permissions.end(); ++it) {
            QVERIFY2(it.value().isBool(), qPrintable(it.key()));
            // In the printer row, for example, cards_print must be true and the other five false.
            QCOMPARE(it.value().toBool(), granted.contains(it.key()));
        }
    }

    void protectedRequestsNeedAValidToken_data()
    {
        QTest::addColumn<QString>("authorization");
        // An empty value makes the test send no Authorization header at all, not an empty one.
        QTest::newRow("none") << QString();
        QTest::newRow("unknown token") << "Bearer not-a-token";
        QTest::newRow("other scheme") << "Basic YWRtaW46YWRtaW4xMjM=";
    }

    void protectedRequestsNeedAValidToken()
    {
        QFETCH(QString, authorization);
        // A bare client, because DevServerHttp can only send the Bearer scheme and one row needs
        // another. It adds no base path either, so the paths below are written out in full.
        httplib::Client client(m_server.baseUrl().host().toStdString(), m_server.baseUrl().port());
        httplib::Headers headers;
        if (!authorization.isEmpty())
            headers.emplace("Authorization", authorization.toStdString());
        for (const char *path : {"/api/v1/admin/auth/me", "/api/v1/users?q=a", "/api/v1/users/1", "/api/v1/cards?user_id=1",
                                 "/api/v1/cards/print/1", "/api/v1/users/1/photo"}) {
            const auto result = client.Get(path, headers);
            // Has to come before the result is dereferenced: it is null when no answer arrived.
            QVERIFY(result);
            QCOMPARE(result->status, 401);
            // Qt's network stack would start its own authentication on this header.
            QVERIFY2(!result->has_header("WWW-Authenticate"), path);
            QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object().value("detail").toString(),
                     QStringLiteral("غير مصرح. يرجى تسجيل الدخول مرة أخرى."));
        }
    }

    // Follows one session through two refreshes. Each hands out a new pair and makes the refresh
    // token it was given useless.
    void refreshRotatesTokens()
    {
        const auto [access, refresh] = m_server.loginTokens();
        QVERIFY(!refresh.isEmpty());
        DevServerHttp http(m_server);
        const HttpReply first = http.postJson("/admin/auth/refresh", {{"refresh_token", refresh}});
        QCOMPARE(first.status, 200);
        const QString newAccess = first.object().value("access_token").toString();
        const QString newRefresh = first.object().value("refresh_token").toString();
        QCOMPARE(first.object().value("token_type").toString(), QStringLiteral("bearer"));
        // Both tokens have to change. An access token handed back unchanged would not get a fresh
        // start from the refresh.
        QVERIFY(!newAccess.isEmpty() && newAccess != access);
        QVERIFY(!newRefresh.isEmpty() && newRefresh != refresh);

        // The used refresh token is gone; the new one works exactly once as well.
        const HttpReply reused = http.postJson("/admin/auth/refresh", {{"refresh_token", refresh}});
        QCOMPARE(reused.status, 401);
        QVERIFY(reused.detail().isString());
        QVERIFY(reused.header("WWW-Authenticate").isEmpty());
        http.setToken(newAccess);
        // Asked after the refused second use of the old token: that attempt must not end the
        // session of the new pair.
        QCOMPARE(http.get("/admin/auth/me").status, 200);
        // Clears the header, so that the refresh token in the body alone has to carry the request.
        http.setToken({});
        QCOMPARE(http.postJson("/admin/auth/refresh", {{"refresh_token", newRefresh}}).status, 200);
        QCOMPARE(http.postJson("/admin/auth/refresh", {{"refresh_token", newRefresh}}).status, 401);
    }

    // A body of the right shape whose token is not a valid refresh token gives 401; a body of the
    // wrong shape gives 422.
    void refreshRefusesBadBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("unknown token") << QByteArray(R"({"refresh_token": "nope"})") << 401;
        // The empty body is a marker, not the body that is sent: a real access token needs a
        // login, so the test builds this body when it runs. A row meant to send an empty body
        // would therefore need another marker.
        QTest::newRow("an access token") << QByteArray() << 401;
        QTest::newRow("missing field") << QByteArray("{}") << 422;
        QTest::newRow("number") << QByteArray(R"({"refresh_token": 5})") << 422;
        QTest::newRow("not JSON") << QByteArray("refresh_token=abc") << 422;
        QTest::newRow("JSON list") << QByteArray("[]") << 422;
    }

    void refreshRefusesBadBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        if (body.isEmpty()) // an access token is no refresh token
            body = QJsonDocument(QJsonObject{{"refresh_token", m_server.loginTokens().first}}).toJson();
        DevServerHttp http(m_server);
        const HttpReply reply = http.postRaw("/admin/auth/refresh", body, "application/json");
        QCOMPARE(reply.status, status);
        // The detail is a string for some refusals and a list for others, so only its presence is
        // checked for all rows.
        QVERIFY(!reply.detail().isUndefined());
    }

    void accessTokensExpire()
    {
        DevServerProcess server;
        DevServerProcess::Options options;
        // The lifetime is fixed when the server starts, so this test cannot use the shared one.
        options.accessTtlSeconds = 1;
        options.seed = 5;
        QVERIFY(server.start(options));
        const auto [access, refresh] = server.loginTokens();
        DevServerHttp http(server);
        http.setToken(access);
        // Has to be reached within a second of the login, or the token has already expired and
        // this check fails.
        QCOMPARE(http.get("/admin/auth/me").status, 200);
        // Waits 1300 ms against a lifetime of 1000 ms, which leaves 300 ms to spare for the expiry
        // to be past.
        QThread::msleep(1300);
        QCOMPARE(http.get("/admin/auth/me").status, 401);
        // The client still holds the old token, so the expired one goes out both in the header and
        // in the query, and neither may open the photo.
        QCOMPARE(http.get("/users/1/photo?thumbnail=true&token=" + access).status, 401);
        // The refresh token outlives the access token.
        http.setToken({});
        const HttpReply refreshed = http.postJson("/admin/auth/refresh", {{"refresh_token", refresh}});
        QCOMPARE(refreshed.status, 200);
        http.setToken(refreshed.object().value("access_token").toString());
        QCOMPARE(http.get("/admin/auth/me").status, 200);
    }

    // Covers the same course as the expiry by time, but triggers it through the server's control
    // and so needs no waiting.
    void expireTokensControlKeepsRefreshTokens()
    {
        const auto [access, refresh] = m_server.loginTokens();
        DevServerHttp http(m_server);
        http.setToken(access);
        QCOMPARE(http.get("/admin/auth/me").status, 200);
        // Acts on the shared server, so an access token kept from an earlier test could not be
        // relied on afterwards.
        m_server.expireAccessTokens();
        QCOMPARE(http.get("/admin/auth/me").status, 401);
        http.setToken({});
        const HttpReply refreshed = http.postJson("/admin/auth/refresh", {{"refresh_token", refresh}});
        QCOMPARE(refreshed.status, 200);
        http.setToken(refreshed.object().value("access_token").toString());
        // The access token from the refresh works, so the control ends tokens already handed out
        // and not those issued later.
        QCOMPARE(http.get("/admin/auth/me").status, 200);
    }

    // Starts the binary through QProcess itself, so that the test sets the environment and reads
    // the address from the standard output on its own.
    void passwordsComeFromOptionsAndEnvironment()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString dbPath = dir.filePath("club.sqlite");
        QProcess process;
        // Must stand before the start, since the modifier is applied when the child is created.
        stopWithTest(process);
        // Begins with a copy of the test's own environment, because the one set on the process
        // replaces the inherited one as a whole; with the single variable alone the server would
        // lose settings such as its search paths.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TESSEL_DEMO_PRINTER_PASSWORD", "from-environment");
        process.setProcessEnvironment(environment);
        process.setStandardErrorFile(QProcess::nullDevice());
        // Port 0 lets the system choose a free port, so the real one is known only from the line
        // the server prints.
        process.start(TESSEL_DEVSERVER_PATH, {"--http", "--port", "0", "--db", dbPath, "--seed", "3",
                                              "--admin-password", "from-option"});
        QVERIFY(process.waitForStarted());
        // Waits for a whole line, so that the address is not read while only half of it has
        // arrived.
        QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 15000);
        const QUrl base(QString::fromUtf8(process.readLine().trimmed()).remove("listening on "));
        httplib::Client client(base.host().toStdString(), base.port());
        client.set_read_timeout(60, 0); // a password check in the sanitizer build is slow
        const auto login = [&](const char *user, const char *password) {
            const auto result = client.Post("/api/v1/admin/auth/login", httplib::Params{{"username", user}, {"password", password}});
            // Gives -1 when no answer came, as HttpReply does, so that a lost connection shows up
            // as a wrong status and not as a crash.
            return result ? result->status : -1;
        };
        // The four logins cover the sources in turn: the admin's password comes from the option,
        // which also puts the built-in one out of use, the printer's from the environment, and the
        // clerk's, set by neither, stays the built-in one.
        QCOMPARE(login("admin", "from-option"), 200);
        QCOMPARE(login("admin", "admin123"), 401);
        QCOMPARE(login("printer", "from-environment"), 200);
        QCOMPARE(login("clerk", "clerk123"), 200);
        process.kill();
        // Waits for the process to be gone, so that the files are not being written while they are
        // read below.
        process.waitForFinished();

        // Only salted hashes are stored, never the passwords or the tokens themselves.
        QByteArray stored;
        // Reads all files in the directory and not just the database, since a killed server may
        // leave further files beside it that hold recent data.
        for (const QString &name : QDir(dir.path()).entryList(QDir::Files)) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            stored += file.readAll();
        }
        // Proves that the password records were among the bytes read. Without it, the search below
        // would also pass on files that are empty or hold something else.
        QVERIFY(stored.contains("pbkdf2-sha256$"));
        for (const char *secret : {"from-option", "from-environment", "clerk123"})
            QVERIFY2(!stored.contains(secret), secret);
    }

    void versionNeedsNoToken()
    {
        DevServerProcess server;
        DevServerProcess::Options options;
        options.seed = 0;
        options.extraArguments = {"--published-version", "9.9.9", "--release-notes", "ملاحظات", "--download-url",
                                  "https://example.com/get"};
        QVERIFY(server.start(options));
        DevServerHttp http(server);
        const HttpReply reply = http.get("/settings/card-printer-version");
        QCOMPARE(reply.status, 200);
        // Compares the whole object, so an additional field fails the test just as a missing or
        // changed one does.
        QCOMPARE(reply.object(), (QJsonObject{{"version", "9.9.9"}, {"release_notes", "ملاحظات"},
                                              {"download_url", "https://example.com/get"}}));

        // The shared server was started without these options and so shows the values published by
        // default. Neither client here logs in or sets a token.
        DevServerHttp defaults(m_server);
        const QJsonObject published = defaults.get("/settings/card-printer-version").object();
        QCOMPARE(published.value("version").toString(), QStringLiteral("1.0.0"));
        QVERIFY(published.value("release_notes").isString());
        QVERIFY(published.value("download_url").toString().startsWith("https://"));
    }

private:
    // Started in initTestCase() and alive until the test object is destroyed, so tokens and other
    // changes made by one test remain on it for the next.
    DevServerProcess m_server;
};

// Creates a QCoreApplication, which is enough for processes and timers and needs no display. The
// moc file is included below because the class with Q_OBJECT is defined in this source file, and
// its generated code has to see that definition first.
QTEST_GUILESS_MAIN(TestAuth)
#include "test_auth.moc"
