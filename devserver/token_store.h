#pragma once

#include <QString>

#include <cstdint>
#include <optional>

class Database;

struct TokenPair {
    QString accessToken;
    QString refreshToken;
};

// Issues, checks and rotates bearer tokens. Tokens are 32 random bytes (base64url); only their
// SHA-256 digests reach the database.
class TokenStore {
public:
    TokenStore(Database &db, int accessTtlSeconds, int refreshTtlSeconds);

    // Caller holds the database lock.
    TokenPair issue(std::int64_t adminId);
    [[nodiscard]] std::optional<std::int64_t> adminForAccessToken(const QString &token);
    // Consumes the refresh token (it never works twice) and issues a new pair.
    [[nodiscard]] std::optional<TokenPair> rotate(const QString &refreshToken);
    // Every access token issued so far stops working now; refresh tokens stay valid.
    void expireAllAccessTokens();

    static std::int64_t nowMs();

private:
    Database &m_db;
    std::int64_t m_accessTtlMs;
    std::int64_t m_refreshTtlMs;
};
