// A throwaway PostgreSQL cluster for the tests of tables on a server: made
// with initdb in a temporary folder, listening only on a Unix socket there
// (no TCP port), run as the postgres user when the tests run as root, and
// stopped and removed when the test program ends, however it ends its tests
// (the benchmarks of server tables use it too).
// Without the server's binaries (initdb and pg_ctl under `pg_config
// --bindir`, which Debian keeps off PATH) a test skips, saying why.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/support/temp_dir.h"

class PgCluster {
public:
    // The cluster of this test program, started at the first call; nullptr
    // (with the reason in whyNot()) when it can't be had.
    static PgCluster* get() {
        static std::unique_ptr<PgCluster> cluster = start();
        return cluster && cluster->running_ ? cluster.get() : nullptr;
    }
    static std::string& whyNot() {
        static std::string why;
        return why;
    }

    ~PgCluster() { stop(); }

    // The alias path of a database of the cluster.
    std::string uri(const std::string& db = "shop") const {
        return "postgresql:///" + db + "?host=" + dir_.path.string() + "&user=postgres";
    }
    const std::filesystem::path& socketDir() const { return dir_.path; }

    // Runs SQL with psql (stopping at the first error); gives its output,
    // unaligned, tuples only, fields separated by "|".
    std::string psql(const std::string& sql, const std::string& db = "shop") const {
        // A file of its own for each call: two threads may run psql at once.
        static std::atomic<int> calls{0};
        const std::filesystem::path file = dir_.path / ("statement" + std::to_string(++calls) + ".sql");
        std::ofstream(file, std::ios::binary) << sql;
        std::string out = run(bin_ + "/psql -X -q -A -t -v ON_ERROR_STOP=1 -h " + dir_.path.string() +
                              " -U postgres -d " + db + " -f " + file.string() + " 2>&1");
        std::error_code ec;
        std::filesystem::remove(file, ec);
        return out;
    }

    // Makes a database anew (dropped first when it exists).
    void freshDatabase(const std::string& db = "shop") const {
        psql("DROP DATABASE IF EXISTS " + db + " WITH (FORCE)", "postgres");
        psql("CREATE DATABASE " + db, "postgres");
    }

    void stop() {
        if (!running_) return;
        run(asServer(bin_ + "/pg_ctl -D " + (dir_.path / "data").string() + " -m immediate -w stop") + " >/dev/null 2>&1");
        running_ = false;
    }
    // Starts the stopped cluster again (a test of a server that went away).
    bool restart() {
        if (running_) return true;
        running_ = std::system((asServer(bin_ + "/pg_ctl -D " + (dir_.path / "data").string() + " -w -l " +
                                         (dir_.path / "log").string() + " start") +
                                " >/dev/null 2>&1")
                                   .c_str()) == 0;
        return running_;
    }

private:
    PgCluster() : dir_("pg") {}

    static std::string run(const std::string& command) {
        std::string out;
        std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
        if (!p) return out;
        std::array<char, 4096> buf;
        while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p.get())) out.append(buf.data(), n);
        return out;
    }

    std::string asServer(const std::string& command) const {
        if (geteuid() != 0) return command;
        return "runuser -u postgres -- " + command;
    }

    static std::unique_ptr<PgCluster> start() {
        std::string bin = run("pg_config --bindir 2>/dev/null");
        while (!bin.empty() && (bin.back() == '\n' || bin.back() == ' ')) bin.pop_back();
        if (bin.empty() || !std::filesystem::exists(bin + "/initdb") || !std::filesystem::exists(bin + "/pg_ctl")) {
            whyNot() = "the PostgreSQL server's binaries (initdb, pg_ctl under pg_config --bindir) are not installed: "
                       "scripts/install-deps.sh brings postgresql and libpq-dev";
            return nullptr;
        }
        if (geteuid() == 0 && !getpwnam("postgres")) {
            whyNot() = "running as root, and there is no postgres user to run the server as";
            return nullptr;
        }
        std::unique_ptr<PgCluster> c(new PgCluster());
        c->bin_ = bin;
        if (geteuid() == 0) {
            const passwd* pw = getpwnam("postgres");
            if (chown(c->dir_.path.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
                whyNot() = "the cluster's folder can't be given to the postgres user";
                return nullptr;
            }
        }
        const std::string data = (c->dir_.path / "data").string();
        const std::string init = run(c->asServer(bin + "/initdb --no-sync -A trust -U postgres -E UTF8 --locale=C -D " +
                                                 data) +
                                     " 2>&1");
        {
            std::ofstream conf(c->dir_.path / "data" / "postgresql.conf", std::ios::app);
            conf << "listen_addresses = ''\nunix_socket_directories = '" << c->dir_.path.string()
                 << "'\nfsync = off\nmax_connections = 40\n";
        }
        if (!c->restart()) {
            whyNot() = "the test cluster did not start: " + init + run("cat " + (c->dir_.path / "log").string());
            return nullptr;
        }
        c->psql("CREATE DATABASE shop", "postgres");
        return c;
    }

    TempDir dir_;
    std::string bin_;
    bool running_ = false;
};
