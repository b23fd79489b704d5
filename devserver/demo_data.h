#pragma once

struct ServerOptions;
class Database;

// Fills an empty database with a deterministic demo club of `memberCount` members (the same
// members, cards and photos on every machine). Returns false when there were members already.
// Caller holds the database lock.
bool seedDemoDataIfEmpty(Database &db, int memberCount);

// Creates the three demo admins when missing and sets their passwords from the options, so the
// configured passwords always hold. An admin whose password changes loses every token he holds.
void setDemoAdminPasswords(Database &db, const ServerOptions &options);
