// A member's cards and his print data.
#include "current_admin.h"
#include "http_helpers.h"
#include "member_json.h"
#include "server_context.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

const QString kMemberNotFound = QStringLiteral("العضو غير موجود");
const QString kCardNotFound = QStringLiteral("الكرت غير موجود");

// The caller holds the database lock. addCard and setCardStatus call this after their commit, so
// the answer shows the row as it is stored and not as it was requested.
QJsonObject cardById(Database &db, std::int64_t cardId, bool masked)
{
    Query query(db, "SELECT id, member_id, card_number, status, frozen, create_date FROM cards WHERE id = ?", {cardId});
    if (!query.next())
        throw HttpError(404, kCardNotFound);
    // The column numbers follow the order of the SELECT list, so a column added in the middle
    // shifts the ones below.
    const QString number = query.text(2);
    return QJsonObject{{QStringLiteral("id"), qint64(query.integer(0))},
                       {QStringLiteral("user_id"), qint64(query.integer(1))},
                       {QStringLiteral("card_number"), masked ? maskCardNumber(number) : number},
                       {QStringLiteral("status"), query.text(3)},
                       {QStringLiteral("frozen"), query.integer(4) != 0},
                       {QStringLiteral("create_date"), query.text(5)}};
}

void listCards(ServerContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    // Both parameters are checked before anything is thrown, so one answer can report user_id and
    // size together.
    ValidationErrors errors;
    if (!req.has_param("user_id"))
        errors.add(QJsonArray{QStringLiteral("query"), QStringLiteral("user_id")}, QStringLiteral("الحقل مطلوب"),
                   QStringLiteral("value_error.missing"));
    // The fallback 0 lies below the minimum of 1, but it does not reach the database: a missing
    // user_id has already added an error, and throwIfAny ends the request.
    const std::int64_t userId = queryInteger(req, "user_id", 0, 1, std::numeric_limits<qint64>::max(), errors);
    // The upper bound of 500 also keeps the later cast to int within range.
    const std::int64_t size = queryInteger(req, "size", 50, 1, 500, errors);
    errors.throwIfAny();
    auto lock = ctx.db.lock();
    requireAdmin(ctx, req);
    // This tells an unknown member (404) from a member without cards, who gets an empty list and a
    // total of 0.
    if (!memberExists(ctx.db, userId))
        throw HttpError(404, kMemberNotFound);
    const QJsonArray items = cardsJson(ctx.db, userId, true, int(size));
    // The total ignores size, so a member with 60 cards and the default size of 50 gets a total of
    // 60. COUNT(*) yields exactly one row even when nothing matches, which is why the result of
    // next() is not tested.
    Query total(ctx.db, "SELECT COUNT(*) FROM cards WHERE member_id = ?", {userId});
    total.next();
    sendJson(res, 200,
             QJsonObject{{QStringLiteral("items"), items},
                         {QStringLiteral("total"), qint64(total.integer(0))},
                         {QStringLiteral("page"), 1},
                         {QStringLiteral("size"), qint64(size)}});
}

void addCard(ServerContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    {
        // The permission is checked before the body is parsed, so an admin without it gets no
        // field errors. The lock ends with this block and is not held during validation.
        auto lock = ctx.db.lock();
        requirePermission(requireAdmin(ctx, req), QStringLiteral("cards_add"));
    }
    const QJsonObject body = jsonObjectBody(req);
    ValidationErrors errors;
    const QJsonValue userId = body.value(QStringLiteral("user_id"));
    const QJsonValue number = body.value(QStringLiteral("card_number"));
    // The number must be whole and at least 1. For 12.5 toInteger falls back to 0, which differs
    // from 12.5, so it is refused; 12.0 passes as 12. The text "12" is refused because it is not a
    // JSON number.
    if (userId.isUndefined() || userId.isNull())
        errors.add(QJsonArray{QStringLiteral("body"), QStringLiteral("user_id")}, QStringLiteral("الحقل مطلوب"),
                   QStringLiteral("value_error.missing"));
    else if (!userId.isDouble() || userId.toDouble() != double(userId.toInteger()) || userId.toInteger() < 1)
        errors.add(QJsonArray{QStringLiteral("body"), QStringLiteral("user_id")},
                   QStringLiteral("يجب أن يكون رقم العضو عددًا صحيحًا موجبًا"), QStringLiteral("type_error.integer"));
    // Card numbers are handled as text, so leading zeros survive. The anchors make the pattern
    // cover the whole text, and 5 or 33 digits fail. Spaces around the number are allowed here
    // because the stored value is trimmed in the same way.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{6,32}$"));
    if (number.isUndefined() || number.isNull())
        errors.add(QJsonArray{QStringLiteral("body"), QStringLiteral("card_number")}, QStringLiteral("الحقل مطلوب"),
                   QStringLiteral("value_error.missing"));
    else if (!number.isString())
        errors.add(QJsonArray{QStringLiteral("body"), QStringLiteral("card_number")},
                   QStringLiteral("يجب أن يكون رقم الكرت نصًا"), QStringLiteral("type_error.str"));
    else if (!digits.match(number.toString().trimmed()).hasMatch())
        errors.add(QJsonArray{QStringLiteral("body"), QStringLiteral("card_number")},
                   QStringLiteral("رقم الكرت يجب أن يتكون من 6 إلى 32 رقمًا"), QStringLiteral("value_error.card_number"));
    errors.throwIfAny();

    // Past throwIfAny both values are known to have the right type and range, so these conversions
    // cannot fall back to defaults.
    const std::int64_t memberId = userId.toInteger();
    const QString cardNumber = number.toString().trimmed();
    // The member check, the duplicate check and the insert share one lock and one transaction. If
    // the lock were released in between, another request could add the same number after the
    // check.
    auto lock = ctx.db.lock();
    Transaction transaction(ctx.db);
    if (!memberExists(ctx.db, memberId))
        throw HttpError(404, kMemberNotFound);
    {
        // The search covers the cards of all members, so a number can be refused because someone
        // else holds it. The inner block ends the query before the insert starts.
        Query duplicate(ctx.db, "SELECT 1 FROM cards WHERE card_number = ?", {cardNumber});
        if (duplicate.next())
            throw HttpError(409, QStringLiteral("رقم الكرت %1 مسجل بالفعل").arg(cardNumber));
    }
    // A new card starts active and not frozen. The creation time is the server's local time as ISO
    // text, without a zone.
    Query(ctx.db, "INSERT INTO cards (member_id, card_number, status, frozen, create_date) VALUES (?, ?, 'active', 0, ?)",
          {memberId, cardNumber, QDateTime::currentDateTime().toString(Qt::ISODate)})
        .run();
    // Read before any other statement runs, since a further insert would change it.
    const std::int64_t cardId = ctx.db.lastInsertId();
    transaction.commit();
    // The full number goes back here, unlike in the list: the client has just sent it.
    sendJson(res, 201, cardById(ctx.db, cardId, false));
}

// Runs `statement` on the card the path names, for an admin with `permission`: its values are
// `valuesBeforeId`, then the card's id. A card that is not there answers 404. Gives the card's
// id; the caller holds the database's lock.
std::int64_t changeCardOfPath(ServerContext &ctx, const httplib::Request &req, const QString &permission,
                              const char *statement, std::initializer_list<SqlValue> valuesBeforeId = {})
{
    requirePermission(requireAdmin(ctx, req), permission);
    const std::int64_t cardId = pathId(req, 1, kCardNotFound);
    Transaction transaction(ctx.db);
    Query query(ctx.db, statement);
    int index = 1;
    for (const SqlValue &value : valuesBeforeId)
        query.bind(index++, value);
    query.bind(index, cardId).run();
    if (ctx.db.changes() == 0)
        throw HttpError(404, kCardNotFound);
    transaction.commit();
    return cardId;
}

void deleteCard(ServerContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    auto lock = ctx.db.lock();
    const std::int64_t cardId =
        changeCardOfPath(ctx, req, QStringLiteral("cards_delete"), "DELETE FROM cards WHERE id = ?");
    sendJson(res, 200, QJsonObject{{QStringLiteral("detail"), QStringLiteral("تم حذف الكرت")},
                                   {QStringLiteral("id"), qint64(cardId)}});
}

// Disabling a disabled card (or reactivating an active one) succeeds and changes nothing.
void setCardStatus(ServerContext &ctx, const httplib::Request &req, httplib::Response &res, const QString &permission,
                   const QString &status)
{
    auto lock = ctx.db.lock();
    const std::int64_t cardId =
        changeCardOfPath(ctx, req, permission, "UPDATE cards SET status = ? WHERE id = ?", {status});
    sendJson(res, 200, cardById(ctx.db, cardId, true));
}

void printData(ServerContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    auto lock = ctx.db.lock();
    requirePermission(requireAdmin(ctx, req), QStringLiteral("cards_print"));
    const std::int64_t memberId = pathId(req, 1, kMemberNotFound);
    // The photo count is a subquery, so a member without photos still yields his row, with a 0 in
    // column 8.
    Query member(ctx.db,
                 "SELECT m.id, m.f_name, m.s_name, m.national_id, m.power, m.renewal_date, m.group_id, "
                 "m.photo_orientation, (SELECT COUNT(*) FROM photos p WHERE p.member_id = m.id) "
                 "FROM members m WHERE m.id = ?",
                 {memberId});
    if (!member.next())
        throw HttpError(404, kMemberNotFound);
    // Called without a limit and unmasked, so cards_total below can be taken from the array's
    // size.
    const QJsonArray cards = cardsJson(ctx.db, memberId, false);
    // Either a non-zero photo_orientation or a row in photos is enough. With neither, both paths
    // are null.
    const bool hasPhoto = member.integer(7) != 0 || member.integer(8) != 0;
    // The path has no /api/v1 prefix, unlike the routes registered below.
    const QString photoPath = QStringLiteral("/users/%1/photo").arg(memberId);
    sendJson(res, 200,
             QJsonObject{
                 {QStringLiteral("user_id"), qint64(member.integer(0))},
                 {QStringLiteral("f_name"), member.text(1)},
                 {QStringLiteral("s_name"), member.text(2)},
                 {QStringLiteral("national_id"), member.text(3)},
                 {QStringLiteral("power"), qint64(member.integer(4))},
                 {QStringLiteral("renewal_date"),
                  member.isNull(5) ? QJsonValue(QJsonValue::Null) : QJsonValue(member.text(5))},
                 {QStringLiteral("group_hierarchy"),
                  groupHierarchyJson(ctx.db, member.isNull(6) ? std::nullopt
                                                              : std::optional<std::int64_t>(member.integer(6)))},
                 {QStringLiteral("cards"), cards},
                 {QStringLiteral("cards_total"), qint64(cards.size())},
                 {QStringLiteral("photo_path"), hasPhoto ? QJsonValue(photoPath) : QJsonValue(QJsonValue::Null)},
                 {QStringLiteral("thumbnail_path"),
                  hasPhoto ? QJsonValue(photoPath + QStringLiteral("?thumbnail=true")) : QJsonValue(QJsonValue::Null)},
             });
}

} // namespace

// The routes that change data go through bodyRoute, including DELETE and PUT, whose handlers read
// no body themselves. The handlers keep a reference to ctx, so it has to outlive the server.
void registerCardRoutes(httplib::Server &server, ServerContext &ctx)
{
    server.Get("/api/v1/cards", apiRoute(ctx, [&ctx](const auto &req, auto &res) { listCards(ctx, req, res); }));
    server.Post("/api/v1/cards", bodyRoute(apiRoute(ctx, [&ctx](const auto &req, auto &res) { addCard(ctx, req, res); })));
    server.Delete(R"(/api/v1/cards/(\d+))",
                  bodyRoute(apiRoute(ctx, [&ctx](const auto &req, auto &res) { deleteCard(ctx, req, res); })));
    // Disable and reactivate share one handler and differ only in the permission they ask for and
    // the status they write.
    server.Put(R"(/api/v1/cards/(\d+)/disable)", bodyRoute(apiRoute(ctx, [&ctx](const auto &req, auto &res) {
                   setCardStatus(ctx, req, res, QStringLiteral("cards_disable"), QStringLiteral("disabled"));
               })));
    server.Put(R"(/api/v1/cards/(\d+)/reactivate)", bodyRoute(apiRoute(ctx, [&ctx](const auto &req, auto &res) {
                   setCardStatus(ctx, req, res, QStringLiteral("cards_reactivate"), QStringLiteral("active"));
               })));
    // The number in this path is a member's id, whereas in the other card paths it is a card's.
    server.Get(R"(/api/v1/cards/print/(\d+))",
               apiRoute(ctx, [&ctx](const auto &req, auto &res) { printData(ctx, req, res); }));
}
