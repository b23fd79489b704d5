// The test control endpoint: request counts, injected failures, latency, token expiry, and the
// command line around it; the server's own limits (request bodies, its database file).
#include "devserver_http.h"
#include "support/body_stream.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <functional>
#include <future>

// One server with its control endpoint serves most slots, and init() clears what the previous one
// set up there. Slots about the command line, start-up or the database file launch processes of
// their own, so that they can choose the arguments and let the process end.
class TestControl : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        DevServerProcess::Options options;
        options.seed = 20;
        QVERIFY(m_server.start(options));
    }

    // Qt Test calls this before each slot and before each data row. It empties the request counts
    // and drops pending failures and latency, so the exact counts below start from nothing.
    void init() { m_server.reset(); }

    // The counts are keyed by method and path without the query, so the two searches with
    // different parameters add up to 2 under one key. The path that does not exist is counted too.
    void countsRequestsByMethodAndPath()
    {
        DevServerHttp http(m_server);
        QVERIFY(http.loginAs("admin", "admin123"));
        http.get("/users?q=x&page=1&size=50");
        http.get("/users?q=y");
        http.get("/users/3");
        http.get("/does/not/exist");
        m_server.requestCounts(); // control requests are not counted
        const QJsonObject counts = m_server.requestCounts();
        // The whole object is compared, so an additional entry fails the test. That is what proves
        // the control request made just before left no trace. The login entry comes from
        // loginAs().
        QCOMPARE(counts, (QJsonObject{{"POST /api/v1/admin/auth/login", 1},
                                      {"GET /api/v1/users", 2},
                                      {"GET /api/v1/users/3", 1},
                                      {"GET /api/v1/does/not/exist", 1}}));
        QCOMPARE(m_server.requestCount("GET /api/v1/users"), 2);
        // A path that was never requested reads as 0, so callers need not check first whether the
        // key exists.
        QCOMPARE(m_server.requestCount("GET /api/v1/users/4"), 0);
        m_server.reset();
        QCOMPARE(m_server.requestCounts(), QJsonObject());
    }

    void failNextAnswersWithTheGivenStatusAndBody()
    {
        DevServerHttp http(m_server);
        QVERIFY(http.loginAs("admin", "admin123"));
        // The arguments are method, path, status, body and number of failures. Control paths are
        // written in full with /api/v1, whereas the client's own calls leave that prefix out.
        m_server.failNext("GET", "/api/v1/admin/auth/me", 503, QJsonObject{{"detail", "صيانة"}}, 2);
        for (int i = 0; i < 2; ++i) {
            const HttpReply failed = http.get("/admin/auth/me");
            QCOMPARE(failed.status, 503);
            QCOMPARE(failed.detail().toString(), QStringLiteral("صيانة"));
        }
        QCOMPARE(http.get("/admin/auth/me").status, 200);
        // Two injected answers and one real one: a request counts even when a fault answers it.
        QCOMPARE(m_server.requestCount("GET /api/v1/admin/auth/me"), 3);
    }

    // The two requests that differ in path must pass through without using up the fault, which is
    // still pending when the DELETE arrives. /cards/1/disable begins with the faulty path and even
    // so does not match.
    void failNextMatchesMethodAndExactPath()
    {
        DevServerHttp http(m_server);
        QVERIFY(http.loginAs("admin", "admin123"));
        m_server.failNext("DELETE", "/api/v1/cards/1", 500);
        QCOMPARE(http.get("/cards?user_id=1").status, 200);   // other path
        QCOMPARE(http.put("/cards/1/disable").status, 200);   // other path
        const HttpReply failed = http.del("/cards/1");
        QCOMPARE(failed.status, 500);
        // The body sent when failNext() is given none.
        QCOMPARE(failed.object(), (QJsonObject{{"detail", "injected"}}));
        // The injected failure did not delete anything.
        QCOMPARE(http.get("/cards?user_id=1").object().value("items").toArray().size(), 2);

        // Without a method any method matches; the query is not part of the path.
        m_server.failNext({}, "/api/v1/users", 502);
        // No number of failures was given, so the fault covers one request: the first search gets
        // 502, the identical second one a normal answer.
        QCOMPARE(http.get("/users?q=a").status, 502);
        QCOMPARE(http.get("/users?q=a").status, 200);
    }

    // A fault may carry any status and any JSON, so clients can also be tested against a 200 whose
    // content makes no sense to them.
    void failNextCanSendOddSuccesses()
    {
        DevServerHttp http(m_server);
        QVERIFY(http.loginAs("admin", "admin123"));
        m_server.failNext("GET", "/api/v1/cards", 200, QJsonObject{{"unexpected", true}});
        const HttpReply odd = http.get("/cards?user_id=1");
        QCOMPARE(odd.status, 200);
        QCOMPARE(odd.object(), (QJsonObject{{"unexpected", true}}));
        // Set only after loginAs() above, which would otherwise have received this answer itself.
        // The wrong password below still gets 200, so the fault answers before the credentials are
        // checked.
        m_server.failNext("POST", "/api/v1/admin/auth/login", 200, QJsonArray{1, 2});
        QCOMPARE(http.login("admin", "wrong").json(), QJsonValue(QJsonArray{1, 2}));
        // Faults also apply to routes that need no token, and to unknown paths.
        m_server.failNext("GET", "/api/v1/settings/card-printer-version", 404);
        QCOMPARE(http.get("/settings/card-printer-version").status, 404);
    }

    void resetDropsPendingFaultsAndLatency()
    {
        DevServerHttp http(m_server);
        // Five failures, so that one would still be waiting for the request below if reset()
        // missed them. That request carries no token, which this route does not need.
        m_server.failNext("GET", "/api/v1/settings/card-printer-version", 500, {}, 5);
        m_server.setLatency(5000);
        m_server.reset();
        QCOMPARE(http.get("/settings/card-printer-version").status, 200);
    }

    // Runs a delayed and an undelayed request side by side. Comparing which one is finished first
    // shows that the delay neither spreads to other paths nor blocks the server for other clients.
    void latencyDelaysOnlyItsPath()
    {
        m_server.setLatency(1500, "/api/v1/settings/card-printer-version");
        DevServerHttp slowClient(m_server);
        QElapsedTimer timer;
        timer.start();
        // The lambda uses slowClient by reference from another thread. slow is declared after it
        // and is therefore destroyed first, and the destructor of a future from std::async waits
        // for the thread, so the client outlives its use even if a check below returns early.
        auto slow = std::async(std::launch::async, [&] { return slowClient.get("/settings/card-printer-version"); });
        // Served on another thread while the slow one waits, and finished first.
        DevServerHttp fastClient(m_server);
        QCOMPARE(fastClient.login("admin", "admin123").status, 200);
        // A wait of zero only asks for the state. The login therefore has to be done within the
        // 1500 ms delay, otherwise the slow request may be ready as well.
        QVERIFY(slow.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready);
        QCOMPARE(slow.get().status, 200);
        // The timer was started before the slow request was launched, so the measured time
        // includes the full delay.
        QVERIFY(timer.elapsed() >= 1500);
    }

    // Expiry touches the access tokens handed out so far and leaves refresh tokens usable, which
    // is what a client needs to be tested on renewing its session.
    void expireTokens()
    {
        const auto [access, refresh] = m_server.loginTokens("clerk", "clerk123");
        m_server.expireAccessTokens();
        DevServerHttp http(m_server);
        http.setToken(access);
        QCOMPARE(http.get("/admin/auth/me").status, 401);
        // Removes the expired token, so the refresh request is judged by its refresh token alone.
        http.setToken({});
        QCOMPARE(http.postJson("/admin/auth/refresh", {{"refresh_token", refresh}}).status, 200);
        // Tokens issued after the expiry are fine.
        http.setToken(m_server.loginTokens().first);
        QCOMPARE(http.get("/admin/auth/me").status, 200);
    }

    // A known control action with unusable values gives 422, an unknown action 404. The status row
    // sends "500" as text, which is not accepted in place of the number.
    void badControlRequests_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("fail without path") << "/__control/fail" << QJsonObject{{"status", 500}} << 422;
        QTest::newRow("fail with status text") << "/__control/fail"
                                               << QJsonObject{{"path", "/api/v1/users"}, {"status", "500"}} << 422;
        QTest::newRow("fail with count 0") << "/__control/fail"
                                           << QJsonObject{{"path", "/api/v1/users"}, {"status", 500}, {"count", 0}}
                                           << 422;
        QTest::newRow("latency negative") << "/__control/latency" << QJsonObject{{"ms", -5}} << 422;
        QTest::newRow("unknown control") << "/__control/explode" << QJsonObject{} << 404;
    }

    void badControlRequests()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        // Has to come before the request, since it announces a warning still to be logged. It
        // works in both directions: the expected warning is kept out of the output, and the test
        // fails if it never appears.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("control request"));
        QCOMPARE(m_server.controlPost(path, body), status);
        QCOMPARE(m_server.requestCounts(), QJsonObject()); // nothing was set up
        DevServerHttp http(m_server);
        // Would fail if one of the refused requests had still installed a failure for this route.
        QCOMPARE(http.get("/settings/card-printer-version").status, 200);
    }

    // Starts the program without --enable-control, and by hand, because the shared server has the
    // endpoint switched on. Control paths must then answer 404 like unknown ones.
    void controlNeedsItsOption()
    {
        QProcess process;
        stopWithTest(process);
        process.setStandardErrorFile(QProcess::nullDevice());
        // Port 0 lets the system choose a free port. The real number is known only from the line
        // the program prints once it listens.
        process.start(TESSEL_DEVSERVER_PATH, {"--http", "--port", "0", "--db", ":memory:", "--seed", "0"});
        QVERIFY(process.waitForStarted());
        // Waits for a complete line, so that the address is not cut off in the middle of the port.
        QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 15000);
        const QByteArray line = process.readLine().trimmed();
        QVERIFY(line.startsWith("listening on http://127.0.0.1:"));
        QVERIFY(line.endsWith("/api/v1"));
        // "listening on " is 13 characters long, so the rest of the line is the URL, and host and
        // port are taken from that.
        const QUrl base(QString::fromUtf8(line.mid(13)));
        httplib::Client client(base.host().toStdString(), base.port());
        const auto reset = client.Post("/__control/reset", std::string("{}"), "application/json");
        // The result is false when no response arrived at all. Checked first, because reading the
        // status through it needs a response.
        QVERIFY(reset);
        QCOMPARE(reset->status, 404);
        const auto counts = client.Get("/__control/requests");
        QVERIFY(counts);
        QCOMPARE(counts->status, 404);
        process.kill();
        process.waitForFinished();
    }

    // The program must print its help and end by itself with exit code 0, without starting to
    // serve. A missing option is named in the failure message.
    void helpExplainsEveryOption()
    {
        QProcess process;
        stopWithTest(process);
        process.start(TESSEL_DEVSERVER_PATH, {"--help"});
        QVERIFY(process.waitForFinished(15000));
        QCOMPARE(process.exitCode(), 0);
        const QString help = QString::fromUtf8(process.readAllStandardOutput());
        for (const char *option : {"--db", "--port", "--http", "--cert", "--key", "--access-ttl", "--seed",
                                   "--enable-control", "--admin-password", "--printer-password", "--clerk-password",
                                   "--published-version", "--release-notes", "--download-url"})
            QVERIFY2(help.contains(QLatin1String(option)), option);
    }

    void refusesBadCommandLines_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("port text") << QStringList{"--http", "--port", "abc"};
        // HTTPS is the default, so leaving out --http without giving a certificate and key has to
        // be an error and must not fall back to plain HTTP.
        QTest::newRow("https without certificate") << QStringList{"--port", "0"};
        QTest::newRow("unknown option") << QStringList{"--http", "--frobnicate"};
        QTest::newRow("missing certificate file") << QStringList{"--port", "0", "--cert", "/nonexistent.pem", "--key",
                                                                 "/nonexistent.key", "--db", ":memory:"};
    }

    void refusesBadCommandLines()
    {
        QFETCH(QStringList, arguments);
        QProcess process;
        stopWithTest(process);
        process.start(TESSEL_DEVSERVER_PATH, arguments);
        // A server that accepted the arguments would keep running, so the timeout is itself part
        // of the check.
        QVERIFY(process.waitForFinished(15000));
        QVERIFY(process.exitCode() != 0);
        QVERIFY(!process.readAllStandardError().isEmpty());
        QVERIFY(!process.readAllStandardOutput().contains("listening on"));
    }

    void fileDatabaseKeepsDataAcrossRestarts()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString db = dir.filePath("club.sqlite");
        // Starts a separate server on the same file for each call and hands a logged-in client to
        // the work. The server is local to the lambda and gone when it returns, which makes the
        // next call a restart. It returns void because QVERIFY leaves the function with a plain
        // return.
        const auto run = [&](const QStringList &extra, const std::function<void(DevServerHttp &)> &work) {
            DevServerProcess server;
            DevServerProcess::Options options;
            options.seed = 8;
            // A later --db wins over the :memory: that DevServerProcess passes.
            options.extraArguments = QStringList{"--db", db} + extra;
            QVERIFY(server.start(options));
            DevServerHttp http(server);
            QVERIFY(http.loginAs("admin", "admin123"));
            work(http);
        };
        run({}, [](DevServerHttp &http) {
            // Member 8 is the last of the eight seeded ones. The number becomes the marker the
            // later runs search for.
            QCOMPARE(http.postJson("/cards", {{"user_id", 8}, {"card_number", "31415926"}}).status, 201);
        });
        // Password hashes and token digests: the database and its journal files are the owner's
        // alone, whatever the umask.
        for (const QString &name : QDir(dir.path()).entryList({"club.sqlite*"}, QDir::Files)) {
            // The word struct is needed, because stat is also the name of the function called
            // below.
            struct stat info{};
            QCOMPARE(::stat(QFile::encodeName(dir.filePath(name)).constData(), &info), 0);
            // 0077 selects the rights of group and others: 0600 gives 0 and passes, 0644 leaves
            // 044 and fails. The message shows the mode in octal without the file type bits.
            QVERIFY2((info.st_mode & 0077) == 0, qPrintable(name + QString::number(info.st_mode & 0777, 8)));
        }
        run({"--seed", "50"}, [](DevServerHttp &http) {
            // Not seeded again: still 8 members, and the new card is there.
            QCOMPARE(http.get("/users?q=").object().value("total").toInt(), 8);
            QCOMPARE(http.get("/users?q=31415926").object().value("total").toInt(), 1);
        });
        // The opposite case: the added card is gone and eight members are back, so the file was
        // emptied and seeded afresh.
        run({"--reset-db"}, [](DevServerHttp &http) {
            QCOMPARE(http.get("/users?q=31415926").object().value("total").toInt(), 0);
            QCOMPARE(http.get("/users?q=").object().value("total").toInt(), 8);
        });
    }

    void bodyOverTheLimitIsRefused_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<qint64>("bodyBytes");
        QTest::addColumn<int>("status");
        // A chunked body announces no total size, so the server can notice the excess only while
        // reading. With a declared length the header already tells. The third row stays under the
        // limit and gets 422 for its content, which shows that small chunked bodies are read
        // normally.
        QTest::newRow("chunked, 64 MiB") << true << qint64(64) * 1024 * 1024 << 413;
        QTest::newRow("declared length, 20 MiB") << false << qint64(20) * 1024 * 1024 << 413;
        QTest::newRow("chunked, under the limit") << true << qint64(1024) << 422;
    }

    void bodyOverTheLimitIsRefused()
    {
        QFETCH(bool, chunked);
        QFETCH(qint64, bodyBytes);
        QFETCH(int, status);
        // A bare socket instead of an HTTP client, so the test decides how the body is framed and
        // when each piece goes out.
        QTcpSocket socket;
        socket.connectToHost(m_server.baseUrl().host(), quint16(m_server.baseUrl().port()));
        QVERIFY(socket.waitForConnected(5000));
        QByteArray head = "POST /api/v1/admin/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                          "Content-Type: application/x-www-form-urlencoded\r\n";
        head += chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                        : "Content-Length: " + QByteArray::number(bodyBytes) + "\r\n";
        socket.write(head + "\r\n");

        // The body goes out a MiB at a time while the answer is watched for; the last chunk
        // marker is never sent, so a server that reads on to the end never answers.
        const qint64 piece = std::min<qint64>(bodyBytes, 1024 * 1024);
        const QByteArray data(piece, 'x');
        // A chunk is its size in hexadecimal, a line break, the data and another line break: 1 MiB
        // is announced as 100000, the 1024 bytes of the small row as 400.
        const QByteArray chunk = chunked ? QByteArray::number(piece, 16) + "\r\n" + data + "\r\n" : data;
        qint64 sent = 0;
        const QByteArray answer = answerWhileSending(socket, 2 * chunk.size(), [&]() -> QByteArray {
            // An empty result means there is nothing left to send. sent counts body bytes only,
            // without the chunk framing, so it can be compared with bodyBytes.
            if (sent >= bodyBytes)
                return {};
            sent += piece;
            // Only the small row gets the closing chunk of size 0. Its server has to see the end
            // of the body before it can judge the content.
            if (sent >= bodyBytes && chunked && status != 413)
                return chunk + "0\r\n\r\n";
            return chunk;
        });
        // The first line reads like "HTTP/1.1 413 ...", so the status is the second word. Without
        // a complete line the split yields a single element and the size check fails, showing the
        // start of what arrived.
        const QList<QByteArray> statusLine = answer.left(answer.indexOf("\r\n")).split(' ');
        QVERIFY2(statusLine.size() >= 2, answer.left(200).constData());
        QCOMPARE(statusLine[1].toInt(), status);
        if (chunked && status == 413) {
            // Refused while most of the body was still to come, and the connection ended there.
            QVERIFY2(sent < bodyBytes / 2, qPrintable(QString::number(sent)));
            QVERIFY(answer.toLower().contains("connection: close"));
            // The comma expression first discards what is left to read and then yields the state,
            // repeated until the peer's close has been noticed. The additional parentheses keep
            // the macro from seeing two arguments.
            QTRY_VERIFY_WITH_TIMEOUT((socket.readAll(), socket.state() == QAbstractSocket::UnconnectedState), 10000);
        }
        // And the server goes on serving.
        QVERIFY(m_server.isRunning());
        QCOMPARE(DevServerHttp(m_server).get("/settings/card-printer-version").status, 200);
    }

    // The newcomer must give up with exit code 1 and a message, and the server already on that
    // port must keep answering.
    void secondServerCannotTakeAPortInUse()
    {
        QProcess process;
        stopWithTest(process);
        process.start(TESSEL_DEVSERVER_PATH, {"--http", "--port", QString::number(m_server.baseUrl().port()), "--db",
                                              ":memory:", "--seed", "0"});
        QVERIFY(process.waitForFinished(15000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardError().contains("cannot listen"));
        DevServerHttp http(m_server);
        QCOMPARE(http.get("/settings/card-printer-version").status, 200);
    }

private:
    // Its baseUrl() carries the port actually in use, which the raw socket and the second server
    // above rely on.
    DevServerProcess m_server;
};

QTEST_GUILESS_MAIN(TestControl)
#include "test_control.moc"
