#pragma once

#include <QByteArray>
#include <QString>

// Salted PBKDF2-HMAC-SHA256, stored as "pbkdf2-sha256$<iterations>$<salt b64>$<hash b64>".
QString hashPassword(const QString &password);
[[nodiscard]] bool verifyPassword(const QString &password, const QString &stored);

// Cryptographically strong random bytes (OpenSSL RAND_bytes); throws when the generator fails.
QByteArray randomBytes(int count);
QByteArray sha256Hex(const QByteArray &data);
