// Builds a fresh SQLite database from SQL scripts: sqlscript <out.db> <script.sql>...
// The database is written beside and renamed into place when complete.
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: sqlscript <out.db> <script.sql>...\n");
    return 2;
  }
  std::string out = argv[1], tmp = out + ".tmp";
  ::unlink(tmp.c_str());
  sqlite3* db = nullptr;
  if (sqlite3_open(tmp.c_str(), &db) != SQLITE_OK) return 1;
  int rc = 0;
  for (int i = 2; i < argc && rc == 0; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    char* err = nullptr;
    if (!in || sqlite3_exec(db, ss.str().c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::fprintf(stderr, "%s: %s\n", argv[i], err ? err : "cannot read");
      sqlite3_free(err);
      rc = 1;
    }
  }
  sqlite3_close(db);
  if (rc == 0 && std::rename(tmp.c_str(), out.c_str()) != 0) rc = 1;
  if (rc != 0) ::unlink(tmp.c_str());
  return rc;
}
