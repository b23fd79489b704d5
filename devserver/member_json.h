#pragma once

#include <QJsonArray>
#include <QJsonObject>

#include <cstdint>
#include <optional>

class Database;

enum class MemberDetail {
    SearchResult, // no file counts, no cards: the program loads the full record when it opens one
    Full,
};

// Caller holds the database lock.
std::optional<QJsonObject> memberJson(Database &db, std::int64_t memberId, MemberDetail detail);

// Card numbers are listed with their middle hidden; only the print data carries them in full.
QString maskCardNumber(const QString &number);
QJsonArray cardsJson(Database &db, std::int64_t memberId, bool masked, int limit = -1);
// Levels from the top: default, category, membership.
QJsonArray groupHierarchyJson(Database &db, std::optional<std::int64_t> groupId);
[[nodiscard]] bool memberExists(Database &db, std::int64_t memberId);
