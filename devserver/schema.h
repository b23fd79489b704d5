#pragma once

class Database;

// Creates the tables when they do not exist yet. `reset` drops every table first.
void createSchema(Database &db, bool reset);
