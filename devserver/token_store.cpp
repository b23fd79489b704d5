/*
 * Creates random access and refresh tokens for admins and looks them up by digest, so the plain
 * text exists only in the returned pair. Both kinds share one table, told apart by the kind column
 * and an absolute expiry in milliseconds. Rotation trades a live refresh token for a new pair
 * through the same issuing path.
 */
#include "token_store.h"

#include "database.h"
#include "password_hash.h"

#include <chrono>

namespace {

QString newToken()
{
    // 32 bytes encode to 43 characters once the padding is dropped.
    return QString::fromLatin1(randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString digest(const QString &token)
{
    return QString::fromLatin1(sha256Hex(token.toUtf8()));
}

} // namespace

// Widening before multiplying avoids int overflow: 2592000 s (30 days) becomes 2592000000 ms,
// above 2147483647.
TokenStore::TokenStore(Database &db, int accessTtlSeconds, int refreshTtlSeconds)
    : m_db(db)
    , m_accessTtlMs(std::int64_t(accessTtlSeconds) * 1000)
    , m_refreshTtlMs(std::int64_t(refreshTtlSeconds) * 1000)
{
}

std::int64_t TokenStore::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TokenPair TokenStore::issue(std::int64_t adminId)
{
    const std::int64_t now = nowMs();
    // Keep the table small: expired rows are worthless.
    Query(m_db, "DELETE FROM tokens WHERE expires_at_ms <= ?", {now}).run();
    TokenPair pair{newToken(), newToken()};
    const char *insert = "INSERT INTO tokens (token_hash, kind, admin_id, expires_at_ms) VALUES (?, ?, ?, ?)";
    Query(m_db, insert, {digest(pair.accessToken), QStringLiteral("access"), adminId, now + m_accessTtlMs}).run();
    Query(m_db, insert, {digest(pair.refreshToken), QStringLiteral("refresh"), adminId, now + m_refreshTtlMs}).run();
    return pair;
}

std::optional<std::int64_t> TokenStore::adminForAccessToken(const QString &token)
{
    if (token.isEmpty())
        return std::nullopt;
    // The comparison is strict, matching the purge in issue(): a row expiring at 5000 passes at
    // 4999 and fails at 5000.
    Query query(m_db, "SELECT admin_id FROM tokens WHERE token_hash = ? AND kind = 'access' AND expires_at_ms > ?",
                {digest(token), nowMs()});
    if (!query.next())
        return std::nullopt;
    return query.integer(0);
}

std::optional<TokenPair> TokenStore::rotate(const QString &refreshToken)
{
    if (refreshToken.isEmpty())
        return std::nullopt;
    Transaction transaction(m_db);
    const QString hash = digest(refreshToken);
    std::int64_t adminId = 0;
    {
        // The join refuses rotation when the admin is gone or not active. The inner block destroys
        // this query before the writes below.
        Query query(m_db,
                    "SELECT t.admin_id FROM tokens t JOIN admins a ON a.id = t.admin_id "
                    "WHERE t.token_hash = ? AND t.kind = 'refresh' AND t.expires_at_ms > ? AND a.status = 'active'",
                    {hash, nowMs()});
        if (!query.next())
            return std::nullopt;
        adminId = query.integer(0);
    }
    // issue() purges only expired rows, so this still-valid one must be deleted explicitly.
    Query(m_db, "DELETE FROM tokens WHERE token_hash = ?", {hash}).run();
    TokenPair pair = issue(adminId);
    transaction.commit();
    return pair;
}

void TokenStore::expireAllAccessTokens()
{
    // Rows stay until the next issue() purges them.
    Query(m_db, "UPDATE tokens SET expires_at_ms = ? WHERE kind = 'access'", {nowMs() - 1}).run();
}
