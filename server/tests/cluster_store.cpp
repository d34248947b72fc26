// The cluster store seen from the tests: the test's own PostgreSQL schema, made on first use,
// and what it and the test's Redis prefix hold, and SQL run on either store. Linked into the
// server's HTTP tests only.
#include <hiredis/hiredis.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>

#include "server_process.hpp"

namespace gv::test {
namespace {

// Makes the test's schema unless it is there (a restart in the same directory keeps it).
void ensureClusterDatabase(const std::string& dir) {
    PGconn* c = PQconnectdb(clusterStore()->conninfo.c_str());
    if (PQstatus(c) == CONNECTION_OK) {
        std::string sql = "CREATE SCHEMA IF NOT EXISTS " + clusterDatabaseOf(dir);
        PQclear(PQexec(c, sql.c_str()));
    }
    // Needed even after a failed connect, because libpq hands back a connection object that holds
    // memory either way.
    PQfinish(c);
}

// The initializer runs during static initialization, so linking this source is enough to install
// the hook, with no call from a test.
const bool kHooked = [] {
    clusterPrepareHook() = ensureClusterDatabase;
    return true;
}();

}  // namespace

// Returns the first column of each row as text. A failed connection, a failed statement and one
// that yields no rows all give an empty vector, and an SQL NULL becomes an empty string.
std::vector<std::string> clusterQuery(const std::string& dir, const std::string& sql) {
    std::vector<std::string> out;
    PGconn* c = PQconnectdb(clusterConninfoOf(dir).c_str());
    if (PQstatus(c) == CONNECTION_OK) {
        PGresult* r = PQexec(c, sql.c_str());
        if (PQresultStatus(r) == PGRES_TUPLES_OK) {
            for (int i = 0; i < PQntuples(r); ++i) out.emplace_back(PQgetvalue(r, i, 0), PQgetlength(r, i, 0));
        }
        PQclear(r);
    }
    PQfinish(c);
    return out;
}

std::string storedBytes(const std::string& dir) {
    std::string bytes;
    if (!clusterStore()) {
        // In WAL mode a fresh commit may sit only in the -wal file until a checkpoint, so both are
        // read. A file that is absent adds nothing.
        for (const std::string& path : {dir + "/gravanta.db", dir + "/gravanta.db-wal"}) {
            std::ifstream in(path, std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            bytes += s.str();
        }
        return bytes;
    }
    for (const char* table : {"accounts", "tokens", "scores", "guests"}) {
        // Casting the whole row to text takes in every column without naming it.
        for (const std::string& row : clusterQuery(dir, std::string("SELECT t::text FROM ") + table + " t")) bytes += row + "\n";
    }
    redisContext* r = redisConnect(clusterStore()->redisHost.c_str(), clusterStore()->redisPort);
    if (r && !r->err && !clusterStore()->redisPassword.empty()) {
        freeReplyObject(redisCommand(r, "AUTH %s", clusterStore()->redisPassword.c_str()));
    }
    if (r && !r->err) {
        std::string pattern = clusterDatabaseOf(dir) + ":*";
        auto* keys = static_cast<redisReply*>(redisCommand(r, "KEYS %s", pattern.c_str()));
        for (std::size_t i = 0; keys && i < keys->elements; ++i) {
            std::string key(keys->element[i]->str, keys->element[i]->len);
            bytes += key + "\n";
            // The key's type is not asked for: each read command is tried, and Redis answers a
            // mismatch with an error reply, which neither branch below takes. A hash thus adds its
            // fields and values through HGETALL and nothing from the other three.
            for (const char* dumpCmd : {"HGETALL %s", "ZRANGE %s 0 -1 WITHSCORES", "SMEMBERS %s", "GET %s"}) {
                auto* v = static_cast<redisReply*>(redisCommand(r, dumpCmd, key.c_str()));
                if (v && v->type == REDIS_REPLY_ARRAY) {
                    for (std::size_t k = 0; k < v->elements; ++k) bytes += std::string(v->element[k]->str, v->element[k]->len) + " ";
                } else if (v && v->type == REDIS_REPLY_STRING) {
                    bytes += std::string(v->str, v->len);
                }
                if (v) freeReplyObject(v);
            }
            bytes += "\n";
        }
        if (keys) freeReplyObject(keys);
    }
    if (r) redisFree(r);
    return bytes;
}

// The cluster ignores dbPath and SQLite ignores dir. On SQLite a failed statement appends an
// "error: " entry after the rows already read, and a NULL reads "NULL".
std::vector<std::string> storeSql(const std::string& dir, const std::string& dbPath, const std::string& sql) {
    if (clusterStore()) return clusterQuery(dir, sql);
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    // Without the CREATE flag a missing database fails to open, giving an empty result instead of
    // a new file.
    if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        char* error = nullptr;
        sqlite3_exec(db, sql.c_str(), [](void* rows, int, char** values, char**) {
            static_cast<std::vector<std::string>*>(rows)->emplace_back(values[0] ? values[0] : "NULL");
            return 0;
        }, &out, &error);
        if (error) out.push_back(std::string("error: ") + error);
        sqlite3_free(error);
    }
    sqlite3_close(db);
    return out;
}

}  // namespace gv::test
