/*
 * Brings an SQLite database to the layout the server's queries rely on, by running one script of
 * CREATE statements, after dropping the old tables if asked. Every statement says IF NOT EXISTS,
 * so a filled database keeps its rows, but also its old table definitions: a column changed here
 * reaches an existing file only through a reset. Tokens hang off admins, members off groups, and
 * phones, cards and photos off members.
 */
#include "schema.h"

#include "database.h"

void createSchema(Database &db, bool reset)
{
    if (reset) {
        db.exec("PRAGMA foreign_keys = OFF");
        db.exec("DROP TABLE IF EXISTS photos; DROP TABLE IF EXISTS cards; DROP TABLE IF EXISTS phones;"
                "DROP TABLE IF EXISTS members; DROP TABLE IF EXISTS groups; DROP TABLE IF EXISTS tokens;"
                "DROP TABLE IF EXISTS admins;");
        // The cascades below work only while enforcement is on for the connection.
        db.exec("PRAGMA foreign_keys = ON");
    }
    // Deleting a member takes its phones, cards and photo along, and deleting an admin its tokens.
    // Groups have no cascade: one that still has members or child groups cannot be deleted while
    // enforcement is on. The primary key on photos.member_id keeps one photo per member, which the
    // upload's INSERT OR REPLACE and the demo photo's INSERT OR IGNORE depend on.
    db.exec(R"sql(
CREATE TABLE IF NOT EXISTS admins (
    id              INTEGER PRIMARY KEY,
    username        TEXT NOT NULL UNIQUE,
    f_name          TEXT NOT NULL,
    s_name          TEXT NOT NULL,
    is_super        INTEGER NOT NULL DEFAULT 0,
    permissions     TEXT NOT NULL DEFAULT '',      -- space-separated granted permission names
    status          TEXT NOT NULL DEFAULT 'active',
    password_hash   TEXT NOT NULL                  -- pbkdf2-sha256$iterations$salt$hash
);

-- Only SHA-256 digests of tokens are kept: a copy of the database grants no access.
CREATE TABLE IF NOT EXISTS tokens (
    token_hash      TEXT PRIMARY KEY,
    kind            TEXT NOT NULL CHECK (kind IN ('access', 'refresh')),
    admin_id        INTEGER NOT NULL REFERENCES admins(id) ON DELETE CASCADE,
    expires_at_ms   INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS groups (
    id              INTEGER PRIMARY KEY,
    parent_id       INTEGER REFERENCES groups(id),
    type            TEXT NOT NULL,                 -- default, category, membership
    name            TEXT NOT NULL,
    name_ar         TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS members (
    id                      INTEGER PRIMARY KEY,
    national_id             TEXT,
    identity                TEXT,
    id_expiry               TEXT,
    birth_date              TEXT,
    nationality             TEXT,
    f_name                  TEXT,
    s_name                  TEXT,
    f_name_en               TEXT,
    s_name_en               TEXT,
    status                  TEXT NOT NULL DEFAULT 'active',
    group_id                INTEGER REFERENCES groups(id),
    power                   INTEGER,
    member_status           TEXT,
    renewal_date            TEXT,
    gender                  TEXT,
    religion                TEXT,
    address                 TEXT,
    education               TEXT,
    identity_files_count    INTEGER NOT NULL DEFAULT 0,
    membership_files_count  INTEGER NOT NULL DEFAULT 0,
    installment_files_count INTEGER NOT NULL DEFAULT 0,
    photo_orientation       INTEGER NOT NULL DEFAULT 0,   -- 0: no photo; else EXIF orientation of the demo photo
    search_text             TEXT NOT NULL DEFAULT ''      -- normalised names and national id for "q"
);

CREATE TABLE IF NOT EXISTS phones (
    id              INTEGER PRIMARY KEY,
    member_id       INTEGER NOT NULL REFERENCES members(id) ON DELETE CASCADE,
    phone           TEXT NOT NULL,
    status          TEXT NOT NULL DEFAULT 'active'
);
CREATE INDEX IF NOT EXISTS phones_member ON phones(member_id);

CREATE TABLE IF NOT EXISTS cards (
    id              INTEGER PRIMARY KEY,
    member_id       INTEGER NOT NULL REFERENCES members(id) ON DELETE CASCADE,
    card_number     TEXT NOT NULL UNIQUE,
    status          TEXT NOT NULL DEFAULT 'active',
    frozen          INTEGER NOT NULL DEFAULT 0,
    create_date     TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS cards_member ON cards(member_id);

-- Photos are drawn on first request and kept here; uploads replace them.
CREATE TABLE IF NOT EXISTS photos (
    member_id       INTEGER PRIMARY KEY REFERENCES members(id) ON DELETE CASCADE,
    image           BLOB NOT NULL,
    thumbnail       BLOB NOT NULL
);
)sql");
}
