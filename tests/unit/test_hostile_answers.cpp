// Every request the program makes, answered by a hostile server in every way we know of: an HTML
// page, an empty body, truncated JSON, JSON of the wrong shape, a 50 MB body, a body trickling
// one byte a second, a redirect to another origin, a 500 with an HTML body and a 401 whose body
// never comes. Each must end with the admin's Arabic message (or the quiet fallback of that
// request) before the client's overall deadline, with memory bounded, with nothing at all sent
// to the other origin (so no token and no password), and with the event loop still turning, so
// the window keeps answering input.
//
// The answers come from a small cpp-httplib server scripted here, over a real socket; the
// requests go through the program's own controllers and client.
#include "controllers/auth_controller.h"
#include "controllers/card_controller.h"
#include "controllers/card_print_preview_controller.h"
#include "controllers/member_detail_controller.h"
#include "controllers/member_search_controller.h"
#include "controllers/print_settings_controller.h"
#include "controllers/version_check_controller.h"
#include "core/network/api_client.h"
#include "core/storage/settings_store.h"
#include "framework/member_thumbnail_provider.h"
#include "framework/toast_center.h"
#include "support/memory_store.h"
#include "support/resident_memory.h"

#include <httplib.h>

#include <QCoroSignal>
#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QQuickImageResponse>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <ctime>
#include <functional>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The client's time-outs in this test, short so that the rows holding an answer back end soon.
// The overall deadline of a request is the receive time-out plus the margin; every row must be
// over by then.
constexpr auto kConnectTimeout = 2s;
constexpr auto kReceiveTimeout = 2s;
constexpr auto kDeadlineMargin = 4s;
constexpr auto kDeadline = kReceiveTimeout + kDeadlineMargin;
// Time for the last event to be handled after the deadline on a loaded machine.
constexpr auto kDeadlineSlack = 8s;
// How much the process may grow while one hostile answer is handled. The answer caps are 8 MiB
// for JSON and 16 MiB for photos; a 50 MB answer that is read whole exceeds this by far.
constexpr qint64 kMemoryBoundBytes = 40LL * 1024 * 1024;
// The longest the event loop may be kept busy by one piece of work (a window that stops
// answering input), in processor time. Generous: the sanitizer build is slow.
constexpr auto kLongestStall = 1500ms;

const QString kAccessToken = QStringLiteral("hostile-test-access-token-6f1c");
const QString kRefreshToken = QStringLiteral("hostile-test-refresh-token-93ab");
const QString kPassword = QStringLiteral("hostile-test-password-55d0");

const QString kParseFailurePrefix = QStringLiteral("بيانات غير صالحة من الخادم (");
const QString kTimeoutMessage = QStringLiteral("انتهت مهلة الاتصال. تحقق من الشبكة والخادم.");
const QString kConnectionMessage = QStringLiteral("لا يوجد اتصال بالشبكة.");
const QString kServerErrorMessage = QStringLiteral("خطأ في الخادم. حاول مرة أخرى لاحقًا.");
const QString kLoginFailed = QStringLiteral("حدث خطأ أثناء تسجيل الدخول");
const QString kWrongCredentials = QStringLiteral("اسم المستخدم أو كلمة المرور غير صحيحة");

enum class Variant {
    HtmlPage,            // 200, a captive portal's or proxy's HTML page
    EmptyBody,           // 200, nothing
    TruncatedJson,       // 200, the normal answer cut in half
    WrongShape,          // 200, JSON of another shape than the request's
    HugeBody,            // 200, 50 MB of JSON
    Trickle,             // 200, one byte a second, for longer than the deadline
    ForeignRedirect,     // 307 to the same path on another origin
    ServerErrorHtml,     // 500 with an HTML page
    EndlessUnauthorized, // 401 whose announced body never comes
};

const char *nameOf(Variant variant)
{
    switch (variant) {
    case Variant::HtmlPage: return "html page";
    case Variant::EmptyBody: return "empty body";
    case Variant::TruncatedJson: return "truncated json";
    case Variant::WrongShape: return "wrong shape";
    case Variant::HugeBody: return "50 MB body";
    case Variant::Trickle: return "trickle";
    case Variant::ForeignRedirect: return "foreign redirect";
    case Variant::ServerErrorHtml: return "500 html";
    case Variant::EndlessUnauthorized: return "endless 401";
    }
    return "?";
}

// ---------------------------------------------------------------------------------------------
// The scripted server: normal answers for every request of the session, and one hostile answer
// for the request under test.

struct Route
{
    std::string method;
    std::string path; // after /api/v1
    int status = 200;
    std::string body;
};

class ScriptedServer
{
public:
    ScriptedServer()
    {
        // Held answers (trickle, endless 401) occupy a thread each while the client's
        // keep-alive connections occupy others; the default pool of eight could run dry.
        m_server.new_task_queue = [] { return new httplib::ThreadPool(32); };
        const auto handler = [this](const httplib::Request &request, httplib::Response &response) {
            serve(request, response);
        };
        m_server.Get(".*", handler);
        m_server.Post(".*", handler);
        m_server.Put(".*", handler);
        m_server.Delete(".*", handler);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port > 0)
            m_thread = std::thread([this] { m_server.listen_after_bind(); });
        for (int i = 0; i < 5000 && m_port > 0 && !m_server.is_running(); ++i)
            std::this_thread::sleep_for(1ms);
    }

    ~ScriptedServer()
    {
        release();
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    ScriptedServer(const ScriptedServer &) = delete;
    ScriptedServer &operator=(const ScriptedServer &) = delete;

    [[nodiscard]] bool isListening() const { return m_port > 0; }
    [[nodiscard]] QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    [[nodiscard]] QUrl baseUrl() const { return QUrl(origin() + QStringLiteral("/api/v1")); }

    void answer(const Route &route)
    {
        std::lock_guard lock(m_mutex);
        m_routes[route.method + ' ' + route.path] = route;
    }

    // The request `method path` gets `variant`; `normal` is its usual answer body, from which
    // the truncated one is cut; `wrongShape` is JSON of another shape.
    void makeHostile(const std::string &method, const std::string &path, Variant variant, std::string normal,
                     std::string wrongShape, QString foreignOrigin)
    {
        std::lock_guard lock(m_mutex);
        m_hostileKey = method + ' ' + path;
        m_variant = variant;
        m_normal = std::move(normal);
        m_wrongShape = std::move(wrongShape);
        m_foreignOrigin = foreignOrigin.toStdString();
        m_released = false;
    }

    // Ends every answer that is being held back, so no server thread outlives the row.
    void release() { m_released = true; }

    // Whether the 50 MB answer has begun, and how much of it the connection has taken.
    [[nodiscard]] bool hugeBodyStarted() const { return m_hugeBodyStarted; }
    [[nodiscard]] size_t hugeBodyWritten() const { return m_hugeBodyWritten; }
    static constexpr size_t kHugeBodyBytes = 50u * 1000 * 1000;

    [[nodiscard]] int requestCount() const
    {
        std::lock_guard lock(m_mutex);
        return int(m_seen.size());
    }

    // Everything that arrived, for the search of secrets: request lines, headers and bodies.
    [[nodiscard]] QByteArray everythingSeen() const
    {
        std::lock_guard lock(m_mutex);
        QByteArray all;
        for (const std::string &request : m_seen)
            all += QByteArray::fromStdString(request) + '\n';
        return all;
    }

private:
    void serve(const httplib::Request &request, httplib::Response &response)
    {
        std::string path = request.path;
        if (path.rfind("/api/v1", 0) == 0)
            path = path.substr(7);
        const std::string key = request.method + ' ' + path;
        std::string seen = request.method + ' ' + request.target + '\n';
        for (const auto &[name, value] : request.headers)
            seen += name + ": " + value + '\n';
        seen += request.body;
        for (const auto &[name, value] : request.params)
            seen += '\n' + name + '=' + value;

        Route route;
        bool hostile = false;
        {
            std::lock_guard lock(m_mutex);
            m_seen.push_back(seen);
            hostile = key == m_hostileKey;
            const auto found = m_routes.find(key);
            if (!hostile && found == m_routes.end()) {
                response.status = 404;
                response.set_content(R"({"detail":"Not Found"})", "application/json");
                return;
            }
            if (!hostile)
                route = found->second;
        }
        if (!hostile) {
            response.status = route.status;
            response.set_content(route.body, "application/json");
            return;
        }
        serveHostile(request, response);
    }

    void serveHostile(const httplib::Request &request, httplib::Response &response)
    {
        static const std::string kHtml =
            "<!DOCTYPE html><html><head><title>Sign in to the network</title></head>"
            "<body><form method=\"post\"><input name=\"user\"><input type=\"password\"></form></body></html>";
        switch (m_variant) {
        case Variant::HtmlPage:
            response.status = 200;
            response.set_content(kHtml, "text/html; charset=utf-8");
            return;
        case Variant::EmptyBody:
            response.status = 200;
            response.set_content("", "application/json");
            return;
        case Variant::TruncatedJson:
            response.status = 200;
            response.set_content(m_normal.substr(0, std::max<size_t>(1, m_normal.size() / 2)), "application/json");
            return;
        case Variant::WrongShape:
            response.status = 200;
            response.set_content(m_wrongShape, "application/json");
            return;
        case Variant::HugeBody: {
            // Valid JSON, so that a client reading it whole also parses it whole.
            constexpr size_t kSize = kHugeBodyBytes;
            response.status = 200;
            response.set_content_provider(kSize, "application/json", [this](size_t offset, size_t length, httplib::DataSink &sink) {
                if (m_released)
                    return false;
                m_hugeBodyStarted = true;
                static const std::string kHead = R"({"detail":")";
                std::string chunk(std::min<size_t>(length, 64 * 1024), 'x');
                for (size_t i = 0; i < chunk.size() && offset + i < kHead.size(); ++i)
                    chunk[i] = kHead[offset + i];
                if (offset + chunk.size() == kSize)
                    chunk.replace(chunk.size() - 2, 2, "\"}");
                if (!sink.write(chunk.data(), chunk.size()))
                    return false;
                m_hugeBodyWritten += chunk.size();
                return true;
            });
            return;
        }
        case Variant::Trickle:
            response.status = 200;
            response.set_content_provider(4096, "application/json", [this](size_t offset, size_t, httplib::DataSink &sink) {
                for (int i = 0; i < 20; ++i) {
                    if (m_released)
                        return false;
                    std::this_thread::sleep_for(50ms);
                }
                const char byte = offset == 0 ? '[' : ' ';
                return sink.write(&byte, 1);
            });
            return;
        case Variant::ForeignRedirect:
            response.set_redirect(m_foreignOrigin + request.target, 307);
            return;
        case Variant::ServerErrorHtml:
            response.status = 500;
            response.set_content("<html><body><h1>500 Internal Server Error</h1><hr>nginx</body></html>", "text/html");
            return;
        case Variant::EndlessUnauthorized:
            response.status = 401;
            response.set_content_provider(1000, "application/json", [this](size_t, size_t, httplib::DataSink &) {
                // Nothing is ever written; the connection is dropped when the row ends.
                for (int i = 0; i < 1200 && !m_released; ++i)
                    std::this_thread::sleep_for(50ms);
                return false;
            });
            return;
        }
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = -1;

    mutable std::mutex m_mutex;
    std::map<std::string, Route> m_routes;
    std::vector<std::string> m_seen;
    std::string m_hostileKey;
    Variant m_variant = Variant::HtmlPage;
    std::string m_normal;
    std::string m_wrongShape;
    std::string m_foreignOrigin;
    std::atomic<bool> m_released{false};
    std::atomic<bool> m_hugeBodyStarted{false};
    std::atomic<size_t> m_hugeBodyWritten{0};
};

std::string compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// The normal answers of the session's requests.
const std::string kLoginAnswer = compact({{QStringLiteral("access_token"), QStringLiteral("fresh-access")},
                                          {QStringLiteral("refresh_token"), QStringLiteral("fresh-refresh")},
                                          {QStringLiteral("token_type"), QStringLiteral("bearer")}});
const std::string kMeAnswer = compact({{QStringLiteral("id"), 1},
                                       {QStringLiteral("username"), QStringLiteral("admin")},
                                       {QStringLiteral("is_super"), true},
                                       {QStringLiteral("permissions"), QJsonObject{}},
                                       {QStringLiteral("status"), QStringLiteral("active")}});
const std::string kSearchAnswer =
    R"({"items":[{"id":7,"f_name":"أحمد","s_name":"علي","status":"active","phones":[],"cards":[]}],"total":1,"page":1,"size":50})";
const std::string kVersionAnswer = R"({"version":"9.9.9+1","release_notes":"notes","download_url":"https://example.org/x"})";
const std::string kUploadAnswer = R"({"detail":"ok"})";
const std::string kMemberAnswer =
    R"({"id":7,"f_name":"أحمد","s_name":"علي","status":"active","phones":[],"cards":[],"identity_files_count":1})";
const std::string kCardsAnswer =
    R"({"items":[{"id":9,"card_number":"4100123456","status":"active","frozen":false}],"total":1,"page":1,"size":200})";
const std::string kChangeAnswer = R"({"detail":"ok"})";
const std::string kPrintDataAnswer =
    R"({"user_id":7,"f_name":"أحمد","s_name":"علي","power":3,"renewal_date":"2026-06-30","group_hierarchy":[],)"
    R"("cards":[{"id":9,"card_number":"4100123456","status":"active","frozen":false}],"cards_total":1})";
// Never served whole in these rows (the photo address is the hostile one where it is asked for).
const std::string kPhotoAnswer = "\xff\xd8\xff\xe0";

// ---------------------------------------------------------------------------------------------
// The requests, each driven through the part of the program that makes it.

struct Session
{
    std::shared_ptr<MemoryStore> store;
    std::unique_ptr<ApiClient> api;
};

// What the admin ends up with: whether the operation counted as done, and the message shown.
struct Observed
{
    bool succeeded = false;
    QString message;
};

QCoro::Task<Observed> runLogin(Session &session)
{
    AuthController auth(*session.api, ToastCenter::instance(), nullptr);
    const bool ok = co_await auth.login(QStringLiteral("admin"), kPassword);
    co_return Observed{ok, auth.error()};
}

QCoro::Task<Observed> runRefresh(Session &session)
{
    const bool ok = co_await session.api->refreshAccessToken(kRefreshToken);
    co_return Observed{ok, {}};
}

QCoro::Task<Observed> runMe(Session &session);

QCoro::Task<Observed> runSearch(Session &session)
{
    MemberSearchController search(*session.api);
    co_await search.search(QStringLiteral("ahmed"));
    co_return Observed{!search.members().isEmpty(), search.error()};
}

QCoro::Task<Observed> runVersion(Session &session)
{
    VersionCheckController version(*session.api, ToastCenter::instance(), VersionCheckController::VersionInfo{QStringLiteral("1.0.0"), QStringLiteral("0")});
    co_await version.checkForUpdate();
    co_return Observed{!version.latestVersion().isEmpty() || version.hasUpdate(), {}};
}

QCoro::Task<Observed> runPhotoUpload(Session &session)
{
    const QByteArray jpeg = QByteArrayLiteral("\xff\xd8\xff\xe0 not really a photo");
    const bool ok = co_await session.api->uploadPhoto(7, jpeg, QStringLiteral("photo.jpg"));
    co_return Observed{ok, {}};
}

MemberModel searchedMember()
{
    return MemberModel::fromJson(QJsonDocument::fromJson(QByteArray::fromStdString(kSearchAnswer))
                                     .object()
                                     .value(QStringLiteral("items"))
                                     .toArray()
                                     .first()
                                     .toObject());
}

QCoro::Task<Observed> runFullRecord(Session &session)
{
    CardController cards(*session.api);
    MemberDetailController detail(*session.api, cards, ToastCenter::instance());
    const MemberModel shown = searchedMember();
    co_await detail.load(shown);
    // The quiet fallback: the search's record stays on screen.
    co_return Observed{!(detail.member() == shown), {}};
}

QCoro::Task<Observed> runFetchCards(Session &session)
{
    CardController cards(*session.api);
    co_await cards.fetchCards(7);
    co_return Observed{!cards.cards().isEmpty(), cards.error()};
}

QCoro::Task<Observed> runAddCard(Session &session)
{
    CardController cards(*session.api);
    const bool ok = co_await cards.addCard(QStringLiteral("4100123456"), 7);
    co_return Observed{ok, cards.error()};
}

// Deleting, disabling or reactivating card 9 of member 7.
template <QCoro::Task<bool> (CardController::*change)(qint64, qint64)>
QCoro::Task<Observed> runCardChange(Session &session)
{
    CardController cards(*session.api);
    const bool ok = co_await (cards.*change)(9, 7);
    co_return Observed{ok, cards.error()};
}

QCoro::Task<Observed> runPrintData(Session &session)
{
    CardController cards(*session.api);
    const std::optional<CardPrintDataModel> data = co_await cards.fetchPrintData(7);
    co_return Observed{data.has_value(), cards.error()};
}

// The print preview's photo: a card is made only from a photo that arrived and reads.
QCoro::Task<Observed> runPhotoDownload(Session &session)
{
    PrintSettingsController settings(SettingsStore::instance(), ToastCenter::instance());
    settings.onInit();
    const CardPrintDataModel data =
        CardPrintDataModel::fromJson(QJsonDocument::fromJson(QByteArray::fromStdString(kPrintDataAnswer)).object());
    CardPrintPreviewController preview(data, QStringLiteral("4100123456"), std::nullopt, *session.api, settings,
                                       ToastCenter::instance());
    preview.photo().setReceiveTimeout(kReceiveTimeout);
    preview.onInit();
    while (preview.isLoading())
        co_await qCoro(&preview, &CardPrintPreviewController::isLoadingChanged);
    // A photo that arrived is drawn (or refused) right after; give that its moment.
    for (int i = 0; i < 100 && preview.hasPhoto() && preview.document().revision() == 0 && preview.document().error().isEmpty(); ++i)
        co_await QCoro::sleepFor(50ms);
    co_return Observed{preview.hasPhoto() && !preview.document().pdf().isEmpty(), preview.document().error()};
}

// A result row's round thumbnail, through the image provider the screens use. The quiet
// fallback is the plain disc: no picture.
QCoro::Task<Observed> runThumbnail(Session &session)
{
    MemberThumbnailProvider::clearCache();
    MemberThumbnailProvider provider(*session.api);
    // What the engine's image loader hands the provider: everything after "image://member-thumbnail/".
    const QString id = MemberThumbnailProvider::address(7, kAccessToken)
                           .toString(QUrl::RemoveScheme | QUrl::RemoveAuthority)
                           .mid(1);
    std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id, QSize(40, 40)));
    co_await qCoro(response.get(), &QQuickImageResponse::finished);
    co_return Observed{response->errorString().isEmpty(), {}};
}

// How a request's outcome is judged.
enum class Flow {
    Message, // a failure ends in ErrorHandler's message on the screen
    Login,   // the login's own two messages
    Quiet,   // a failure changes nothing and says nothing (the record stays, no update notice, no
             // message in place of the card list)
    Ack,     // the answer's body is not used: any 2xx answer is success, anything else failure
    Change,  // as Ack, and a failure ends in ErrorHandler's message
    Picture, // never a card from it; at most the Arabic reason the photo cannot be used
};

struct RequestCase
{
    const char *name;
    const char *method;
    const char *path;
    std::string normal;
    std::string wrongShape;
    Flow flow;
    QCoro::Task<Observed> (*run)(Session &);
};

// One line per request.
const QList<RequestCase> &requestCases()
{
    static const QList<RequestCase> cases = {
        {"login", "POST", "/admin/auth/login", kLoginAnswer, R"({"access_token":12345})", Flow::Login, runLogin},
        {"refresh", "POST", "/admin/auth/refresh", kLoginAnswer, R"({"access_token":null})", Flow::Quiet, runRefresh},
        {"me", "GET", "/admin/auth/me", kMeAnswer, R"({"id":"1","is_super":"yes"})", Flow::Quiet, runMe},
        {"search", "GET", "/users", kSearchAnswer, R"({"items":{"id":7}})", Flow::Message, runSearch},
        {"full record", "GET", "/users/7", kMemberAnswer, R"({"id":"7"})", Flow::Quiet, runFullRecord},
        {"thumbnail", "GET", "/users/7/photo", kPhotoAnswer, "[]", Flow::Quiet, runThumbnail},
        {"photo", "GET", "/users/7/photo", kPhotoAnswer, "[]", Flow::Picture, runPhotoDownload},
        {"cards", "GET", "/cards", kCardsAnswer, R"({"items":{"id":1}})", Flow::Message, runFetchCards},
        {"add card", "POST", "/cards", kChangeAnswer, "[]", Flow::Change, runAddCard},
        {"delete card", "DELETE", "/cards/9", kChangeAnswer, "[]", Flow::Change, runCardChange<&CardController::deleteCard>},
        {"disable card", "PUT", "/cards/9/disable", kChangeAnswer, "[]", Flow::Change, runCardChange<&CardController::disableCard>},
        {"reactivate card", "PUT", "/cards/9/reactivate", kChangeAnswer, "[]", Flow::Change, runCardChange<&CardController::reactivateCard>},
        // Told by the fixed toast of the print control; the card list and its message stay.
        {"print data", "GET", "/cards/print/7", kPrintDataAnswer, R"({"power":"7"})", Flow::Quiet, runPrintData},
        {"version", "GET", "/settings/card-printer-version", kVersionAnswer, R"({"version":3})", Flow::Quiet, runVersion},
        {"photo upload", "POST", "/users/7/photo", kUploadAnswer, "[]", Flow::Ack, runPhotoUpload},
    };
    return cases;
}

// Whether a hostile answer still counts as a 2xx answer whose body the program does not need.
bool isAcceptedStatus(Variant variant)
{
    switch (variant) {
    case Variant::HtmlPage:
    case Variant::EmptyBody:
    case Variant::TruncatedJson:
    case Variant::WrongShape:
        return true;
    default:
        return false;
    }
}

// The messages a row may end with; empty for a quiet failure.
QString expectedMessages(Flow flow, Variant variant, const Observed &seen)
{
    switch (flow) {
    case Flow::Quiet:
    case Flow::Ack:
        return {};
    case Flow::Login:
        if (variant == Variant::EndlessUnauthorized && seen.message == kWrongCredentials)
            return kWrongCredentials;
        return kLoginFailed;
    case Flow::Picture:
        return seen.message.isEmpty() || seen.message.at(0).script() == QChar::Script_Arabic
            ? seen.message
            : QStringLiteral("(nothing, or Arabic)");
    case Flow::Change:
        if (isAcceptedStatus(variant))
            return {};
        break;
    case Flow::Message:
        break;
    }
    switch (variant) {
    case Variant::HtmlPage:
    case Variant::EmptyBody:
    case Variant::TruncatedJson:
    case Variant::WrongShape:
        return seen.message.startsWith(kParseFailurePrefix) ? seen.message : kParseFailurePrefix + QStringLiteral("...");
    case Variant::HugeBody:
        // Whatever the client calls an answer over its cap, in Arabic.
        return !seen.message.isEmpty() && seen.message.at(0).script() == QChar::Script_Arabic ? seen.message
                                                                                                : QStringLiteral("(Arabic)");
    case Variant::Trickle:
    case Variant::EndlessUnauthorized:
        return kTimeoutMessage;
    case Variant::ForeignRedirect:
        return kConnectionMessage;
    case Variant::ServerErrorHtml:
        return kServerErrorMessage;
    }
    return {};
}

bool expectedSuccess(Flow flow, Variant variant)
{
    return (flow == Flow::Ack || flow == Flow::Change) && isAcceptedStatus(variant);
}

// The longest the event loop was kept from its 20 ms timer by work of its own thread, counted
// in that thread's processor time between two ticks: a busy machine that leaves the thread
// waiting for a processor does not count, an answer handled in one long piece does.
class StallMeter
{
public:
    StallMeter()
        : m_atTick(threadProcessorMs())
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = threadProcessorMs();
            m_longest = std::max(m_longest, now - m_atTick);
            m_atTick = now;
        });
        m_timer.start();
    }
    [[nodiscard]] qint64 longestMs() const { return std::max(m_longest, threadProcessorMs() - m_atTick); }

private:
    static qint64 threadProcessorMs()
    {
        timespec spent{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
        return qint64(spent.tv_sec) * 1000 + spent.tv_nsec / 1000000;
    }

    QTimer m_timer;
    qint64 m_atTick;
    qint64 m_longest = 0;
};

struct RowResult
{
    std::optional<Observed> observed;
    qint64 elapsedMs = 0;
    bool withinDeadline = false;
};

// Runs one request to its end. When it is still pending at the deadline (plus slack), the
// server lets go of what it holds, so the request ends and nothing is left running.
RowResult runWithinDeadline(const RequestCase &request, Session &session, ScriptedServer &server)
{
    RowResult result;
    QEventLoop loop;
    QObject context;
    std::optional<Observed> observed;
    QElapsedTimer clock;
    clock.start();
    QCoro::connect(request.run(session), &context, [&](Observed value) {
        observed = value;
        loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The interface thread loses the processor just as a huge answer begins, as on a busy
    // machine, while the network thread runs on: until the server has sent all it can, or for
    // two seconds if the client stops taking it. What the client holds must stay within its cap
    // however far the network thread gets meanwhile. (Sleeping costs the event loop no processor
    // time, which is what the stall meter counts.)
    QTimer busyMachine;
    QObject::connect(&busyMachine, &QTimer::timeout, &context, [&] {
        if (!server.hugeBodyStarted())
            return;
        busyMachine.stop();
        QElapsedTimer asleep;
        asleep.start();
        while (server.hugeBodyWritten() < ScriptedServer::kHugeBodyBytes && asleep.elapsed() < 2000)
            std::this_thread::sleep_for(5ms);
    });
    busyMachine.start(1ms);
    if (!observed) {
        limit.start(kDeadline + kDeadlineSlack);
        loop.exec();
    }
    result.elapsedMs = clock.elapsed();
    result.withinDeadline = observed.has_value();
    if (!observed) {
        server.release();
        limit.start(30s);
        loop.exec();
    }
    result.observed = observed;
    return result;
}

Session newSession(const QUrl &baseUrl)
{
    Session session;
    session.store = std::make_shared<MemoryStore>();
    session.store->values.insert(QString::fromLatin1(ApiClient::kAccessTokenKey), kAccessToken);
    session.store->values.insert(QString::fromLatin1(ApiClient::kRefreshTokenKey), kRefreshToken);
    session.api = std::make_unique<ApiClient>(session.store);
    ServerConfig config;
    config.apiBaseUrl = baseUrl;
    QCoro::waitFor(session.api->init(config, kConnectTimeout, kReceiveTimeout, kDeadlineMargin));
    return session;
}

void answerNormally(ScriptedServer &server)
{
    for (const RequestCase &request : requestCases())
        server.answer({request.method, request.path, 200, request.normal});
}

} // namespace

class TestHostileAnswers : public QObject
{
    Q_OBJECT

public:
    // The record fetch is private to the login controller; this test class is its friend.
    static QCoro::Task<Observed> fetchMe(Session &session)
    {
        AuthController auth(*session.api, ToastCenter::instance(), nullptr);
        co_await auth.fetchMe();
        co_return Observed{auth.isAuthenticated() || auth.admin().has_value(), {}};
    }

private:
    QTemporaryDir m_settingsDir;

private Q_SLOTS:
    void initTestCase();
    void hostileAnswer_data();
    void hostileAnswer();
    void trickleEndsByDeadline();
};

namespace {
QCoro::Task<Observed> runMe(Session &session)
{
    return TestHostileAnswers::fetchMe(session);
}
} // namespace

void TestHostileAnswers::initTestCase()
{
    // The request logger writes a line per request; the rows would drown the output.
    QLoggingCategory::setFilterRules(QStringLiteral("tessel.*.debug=false\ntessel.*.info=false"));
    // The print preview reads the layout from the settings store: a file of this test's own.
    QVERIFY(m_settingsDir.isValid());
    SettingsStore::useFile(m_settingsDir.filePath(QStringLiteral("settings.ini")));
}

void TestHostileAnswers::hostileAnswer_data()
{
    QTest::addColumn<int>("requestIndex");
    QTest::addColumn<int>("variant");
    const QList<Variant> variants = {Variant::HtmlPage,        Variant::EmptyBody,       Variant::TruncatedJson,
                                     Variant::WrongShape,      Variant::HugeBody,        Variant::ForeignRedirect,
                                     Variant::ServerErrorHtml, Variant::EndlessUnauthorized};
    // Variant::Trickle takes the whole deadline; its rows run side by side in trickleEndsByDeadline.
    for (qsizetype r = 0; r < requestCases().size(); ++r) {
        for (const Variant variant : variants)
            QTest::addRow("%s: %s", requestCases().at(r).name, nameOf(variant)) << int(r) << int(variant);
    }
}

void TestHostileAnswers::hostileAnswer()
{
    QFETCH(int, requestIndex);
    QFETCH(int, variant);
    const RequestCase &request = requestCases().at(requestIndex);
    const auto hostile = Variant(variant);

    ScriptedServer server;
    ScriptedServer foreign; // another origin: nothing may ever arrive here
    QVERIFY(server.isListening() && foreign.isListening());
    answerNormally(server);
    server.makeHostile(request.method, request.path, hostile, request.normal, request.wrongShape, foreign.origin());
    Session session = newSession(server.baseUrl());

    const bool canMeasureMemory = resetPeakResident();
    const qint64 residentBefore = residentBytes();
    StallMeter stalls;
    const RowResult result = runWithinDeadline(request, session, server);
    const qint64 growth = peakResidentBytes() - residentBefore;

    QVERIFY2(result.withinDeadline, qPrintable(QStringLiteral("still pending after %1 ms").arg(result.elapsedMs)));
    QVERIFY(result.observed);
    QVERIFY2(foreign.requestCount() == 0, foreign.everythingSeen().left(600).constData());
    if (canMeasureMemory) {
        QVERIFY2(growth <= kMemoryBoundBytes, qPrintable(QStringLiteral("grew by %1 MiB").arg(growth / (1024 * 1024))));
    }
    QVERIFY2(stalls.longestMs() <= kLongestStall.count(),
             qPrintable(QStringLiteral("the event loop was kept busy for %1 ms").arg(stalls.longestMs())));

    const Observed &seen = *result.observed;
    QCOMPARE(seen.succeeded, expectedSuccess(request.flow, hostile));
    QCOMPARE(seen.message, expectedMessages(request.flow, hostile, seen));
    if (request.flow == Flow::Login || (request.flow == Flow::Quiet && std::string(request.name) == "refresh")) {
        // A failed login stores nothing; a failed refresh ends the stored session.
        const auto stored = session.store->value(QString::fromLatin1(ApiClient::kAccessTokenKey));
        QVERIFY2(!stored || *stored == kAccessToken, qPrintable(stored.value_or(QString())));
        if (std::string(request.name) == "refresh")
            QVERIFY(!stored);
    }
}

void TestHostileAnswers::trickleEndsByDeadline()
{
    // Every request at once, each on its own server and client, so the whole table waits out
    // one deadline instead of one per request.
    struct Row
    {
        const RequestCase *request;
        std::unique_ptr<ScriptedServer> server;
        Session session;
        std::optional<Observed> observed;
        qint64 elapsedMs = -1;
    };
    std::vector<Row> rows;
    for (const RequestCase &request : requestCases()) {
        Row row{&request, std::make_unique<ScriptedServer>(), {}, {}, -1};
        QVERIFY(row.server->isListening());
        answerNormally(*row.server);
        row.server->makeHostile(request.method, request.path, Variant::Trickle, request.normal, request.wrongShape, {});
        row.session = newSession(row.server->baseUrl());
        rows.push_back(std::move(row));
    }

    QEventLoop loop;
    QObject context;
    QElapsedTimer clock;
    clock.start();
    int pending = int(rows.size());
    StallMeter stalls;
    for (Row &row : rows) {
        QCoro::connect(row.request->run(row.session), &context, [&, rowPtr = &row](Observed value) {
            rowPtr->observed = value;
            rowPtr->elapsedMs = clock.elapsed();
            if (--pending == 0)
                loop.quit();
        });
    }
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (pending > 0) {
        limit.start(kDeadline + kDeadlineSlack);
        loop.exec();
    }
    const bool allEnded = pending == 0;
    const qint64 longestStall = stalls.longestMs();
    if (!allEnded) {
        // Let go of the held answers so every request ends before the rows are torn down.
        for (Row &row : rows)
            row.server->release();
        limit.start(30s);
        loop.exec();
    }
    QStringList late;
    for (const Row &row : rows) {
        if (row.elapsedMs < 0 || row.elapsedMs > (kDeadline + kDeadlineSlack).count() * 1000)
            late << QString::fromLatin1(row.request->name);
    }
    QVERIFY2(allEnded && late.isEmpty(), qPrintable(QStringLiteral("past the deadline: ") + late.join(QStringLiteral(", "))));
    QVERIFY2(longestStall <= kLongestStall.count(), qPrintable(QString::number(longestStall)));
    for (const Row &row : rows) {
        QVERIFY(row.observed);
        const Observed &seen = *row.observed;
        QCOMPARE(seen.succeeded, expectedSuccess(row.request->flow, Variant::Trickle));
        QCOMPARE(seen.message, expectedMessages(row.request->flow, Variant::Trickle, seen));
    }
}

QTEST_GUILESS_MAIN(TestHostileAnswers)
#include "test_hostile_answers.moc"
