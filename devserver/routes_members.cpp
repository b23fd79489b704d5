// Member search, the full member record and member photos.
#include "current_admin.h"
#include "http_helpers.h"
#include "member_json.h"
#include "photos.h"
#include "pictures/picture_inspection.h"
#include "search_text.h"
#include "server_context.h"

namespace {

const QString kMemberNotFound = QStringLiteral("العضو غير موجود");

QString likePattern(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

void searchMembers(ServerContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    ValidationErrors errors;
    const std::int64_t page = queryInteger(req, "page", 1, 1, 1000000, errors);
    const std::int64_t size = queryInteger(req, "size", 50, 1, 200, errors);
    errors.throwIfAny();
    const QString q = queryText(req, "q").trimmed();

    auto lock = ctx.db.lock();
    requireAdmin(ctx, req);
    // Names (normalised), national id, phone numbers and card numbers; all values bound.
    const char *where = "(?1 = '' OR m.search_text LIKE ?2 ESCAPE '\\' "
                        "OR EXISTS (SELECT 1 FROM phones p WHERE p.member_id = m.id AND p.phone LIKE ?3 ESCAPE '\\') "
                        "OR EXISTS (SELECT 1 FROM cards c WHERE c.member_id = m.id AND c.card_number LIKE ?3 ESCAPE '\\'))";
    const QString normalised = likePattern(normaliseForSearch(q));
    const QString raw = likePattern(q);

    std::int64_t total = 0;
    {
        Query count(ctx.db, (QByteArray("SELECT COUNT(*) FROM members m WHERE ") + where).constData(),
                    {q, normalised, raw});
        if (count.next())
            total = count.integer(0);
    }
    std::vector<std::int64_t> ids;
    {
        Query select(ctx.db,
                     (QByteArray("SELECT m.id FROM members m WHERE ") + where + " ORDER BY m.id LIMIT ?4 OFFSET ?5")
                         .constData(),
                     {q, normalised, raw, size, (page - 1) * size});
        while (select.next())
            ids.push_back(select.integer(0));
    }
    QJsonArray items;
    for (const std::int64_t id : ids)
        if (const auto member = memberJson(ctx.db, id, MemberDetail::SearchResult))
            items.append(*member);
    sendJson(res, 200,
             QJsonObject{{QStringLiteral("items"), items},
                         {QStringLiteral("total"), qint64(total)},
                         {QStringLiteral("page"), qint64(page)},
                         {QStringLiteral("size"), qint64(size)}});
}

void getMember(ServerContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    auto lock = ctx.db.lock();
    requireAdmin(ctx, req);
    const std::int64_t id = pathId(req, 1, kMemberNotFound);
    const auto member = memberJson(ctx.db, id, MemberDetail::Full);
    if (!member)
        throw HttpError(404, kMemberNotFound);
    sendJson(res, 200, *member);
}

void getPhoto(ServerContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    const bool thumbnail = req.get_param_value("thumbnail") == "true";
    const std::int64_t id = pathId(req, 1, kMemberNotFound);
    int orientation = 0;
    QString initials;
    {
        auto lock = ctx.db.lock();
        // Image views cannot send headers, so the thumbnail (and only the thumbnail: the token in
        // an address ends up in caches and logs) also takes the token from the query.
        requireAdmin(ctx, req, thumbnail ? TokenSource::HeaderOrQuery : TokenSource::HeaderOnly);
        Query member(ctx.db, "SELECT photo_orientation, f_name_en, s_name_en FROM members WHERE id = ?", {id});
        if (!member.next())
            throw HttpError(404, kMemberNotFound);
        orientation = int(member.integer(0));
        initials = member.text(1).left(1) + member.text(2).left(1);
        Query stored(ctx.db, "SELECT image, thumbnail FROM photos WHERE member_id = ?", {id});
        if (stored.next()) {
            const QByteArray bytes = stored.blob(thumbnail ? 1 : 0);
            res.status = 200;
            res.set_content(bytes.constData(), size_t(bytes.size()), "image/jpeg");
            return;
        }
        if (orientation == 0)
            throw HttpError(404, QStringLiteral("لا توجد صورة لهذا العضو"));
    }
    // Demo photos are drawn on first request (outside the database lock) and cached.
    const QByteArray image = drawDemoPortrait(id, initials.toUpper(), orientation);
    const QByteArray small = makeThumbnail(image);
    {
        auto lock = ctx.db.lock();
        // An upload may have won the race meanwhile; keep it.
        Query(ctx.db, "INSERT OR IGNORE INTO photos (member_id, image, thumbnail) VALUES (?, ?, ?)", {id, image, small})
            .run();
    }
    const QByteArray &bytes = thumbnail ? small : image;
    res.status = 200;
    res.set_content(bytes.constData(), size_t(bytes.size()), "image/jpeg");
}

// Who may upload, told from the request's head alone: checked before any byte of the body is
// read, and again once it has been (the token may have gone meanwhile).
void authorizeUpload(ServerContext &ctx, const httplib::Request &req, httplib::Response &)
{
    const std::int64_t id = pathId(req, 1, kMemberNotFound);
    auto lock = ctx.db.lock();
    requirePermission(requireAdmin(ctx, req), QStringLiteral("members_photo"));
    if (!memberExists(ctx.db, id))
        throw HttpError(404, kMemberNotFound);
}

void uploadPhoto(ServerContext &ctx, const httplib::Request &req, httplib::Response &res)
{
    const std::int64_t id = pathId(req, 1, kMemberNotFound);
    authorizeUpload(ctx, req, res);
    if (!req.has_file("photo")) {
        ValidationErrors errors;
        errors.add(QJsonArray{QStringLiteral("body"), QStringLiteral("photo")},
                   QStringLiteral("مطلوب ملف صورة في الحقل photo (multipart/form-data)"),
                   QStringLiteral("value_error.missing"));
        errors.throwIfAny();
    }
    const httplib::MultipartFormData file = req.get_file_value("photo");
    if (qsizetype(file.content.size()) > kMaxPhotoBytes)
        throw HttpError(413, QStringLiteral("حجم الصورة أكبر من الحد المسموح به (10 ميجابايت)"));
    const QByteArray uploaded = QByteArray::fromStdString(file.content);
    // Checked by its structure before anything decodes it: a cut file would be stored as a half
    // picture, and a small file claiming a huge size would take the memory of that size.
    const PhotoInspection inspection = inspectPicture(uploaded);
    if (inspection.verdict == PhotoInspection::Verdict::Incomplete
        || inspection.verdict == PhotoInspection::Verdict::TooLarge) {
        ValidationErrors errors;
        if (inspection.verdict == PhotoInspection::Verdict::Incomplete)
            errors.add(QJsonArray{QStringLiteral("body"), QStringLiteral("photo")},
                       QStringLiteral("الصورة المرفوعة ناقصة: بيانات الملف غير مكتملة"),
                       QStringLiteral("value_error.image.incomplete"));
        else
            errors.add(QJsonArray{QStringLiteral("body"), QStringLiteral("photo")},
                       QStringLiteral("الصورة المرفوعة أكبر من المسموح: %1 × %2 بكسل، والحد %3 بكسل لكل ضلع و%4 ميغابكسل")
                           .arg(inspection.storedSize.width())
                           .arg(inspection.storedSize.height())
                           .arg(kMaxPhotoSidePx)
                           .arg(kMaxPhotoPixels / 1'000'000),
                       QStringLiteral("value_error.image.too_large"));
        errors.throwIfAny();
    }
    const QByteArray stored = inspection.ok() ? storedPhotoFromUpload(uploaded) : QByteArray();
    const QByteArray small = stored.isEmpty() ? QByteArray() : makeThumbnail(stored);
    if (small.isEmpty()) {
        ValidationErrors errors;
        errors.add(QJsonArray{QStringLiteral("body"), QStringLiteral("photo")},
                   QStringLiteral("الملف المرفوع ليس صورة صالحة"), QStringLiteral("value_error.image"));
        errors.throwIfAny();
    }
    auto lock = ctx.db.lock();
    Transaction transaction(ctx.db);
    if (!memberExists(ctx.db, id))
        throw HttpError(404, kMemberNotFound);
    Query(ctx.db, "INSERT OR REPLACE INTO photos (member_id, image, thumbnail) VALUES (?, ?, ?)", {id, stored, small})
        .run();
    transaction.commit();
    sendJson(res, 200,
             QJsonObject{{QStringLiteral("detail"), QStringLiteral("تم تحديث صورة العضو")},
                         {QStringLiteral("photo_path"), QStringLiteral("/users/%1/photo").arg(id)}});
}

} // namespace

void registerMemberRoutes(httplib::Server &server, ServerContext &ctx)
{
    server.Get("/api/v1/users", apiRoute(ctx, [&ctx](const auto &req, auto &res) { searchMembers(ctx, req, res); }));
    server.Get(R"(/api/v1/users/(\d+))", apiRoute(ctx, [&ctx](const auto &req, auto &res) { getMember(ctx, req, res); }));
    server.Get(R"(/api/v1/users/(\d+)/photo)",
               apiRoute(ctx, [&ctx](const auto &req, auto &res) { getPhoto(ctx, req, res); }));
    // The token is checked before the body is read: a stranger cannot make the server take in
    // megabytes. The request is counted (and delayed or failed by the control endpoint) then too.
    server.Post(R"(/api/v1/users/(\d+)/photo)",
                bodyRoute(guardedRoute([&ctx](const auto &req, auto &res) { uploadPhoto(ctx, req, res); }),
                          apiRoute(ctx, [&ctx](const auto &req, auto &res) { authorizeUpload(ctx, req, res); })));
}
