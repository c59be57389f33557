// The dBASE reader on any bytes: the input is a .dbf file, and when it holds
// the marker "\n--dbt--\n" the bytes after it are its memo file. Opening must fail with
// a reason or give a table whose every record reads (or fails) without a
// crash or a hang, in pages and in a scan; a record written back as it was
// read must read back the same.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "host/data/dbase/dbase_table.h"
#include "host/data/dbase/dbf_file.h"

namespace {

namespace fs = std::filesystem;

const fs::path& folder() {
    static const fs::path dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "zorbel-fuzz-dbase-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        fs::path d = tmpl;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(folder(), ec);
        });
        return d;
    }();
    return dir;
}

void writeFile(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace host::data;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::string_view marker = "\n--dbt--\n";
    const auto cut = in.find(marker);
    const fs::path dbf = folder() / "t.dbf", dbt = folder() / "t.dbt";
    std::error_code ec;
    fs::remove(dbt, ec);
    writeFile(dbf, in.substr(0, cut));
    if (cut != std::string_view::npos) writeFile(dbt, in.substr(cut + marker.size()));

    auto file = dbase::DbfFile::open(dbf);
    if (!file) {
        if (file.reason().empty()) std::abort();  // a failure always says why
        return 0;
    }
    file->setSync(false);
    const std::uint32_t n = std::min<std::uint32_t>(file->recordCount(), 200);
    for (std::uint32_t i = 0; i < n; ++i) {
        auto rec = file->read(i);
        if (!rec) continue;
        if (file->write(i, *rec)) {
            auto back = file->read(i);
            if (!back || *back != *rec) std::abort();  // written as read, read back the same
        }
    }
    auto table = dbase::DbaseTable::open(dbf);
    if (table) {
        (void)(*table)->records(1, 200);
        (void)(*table)->locatePattern((*table)->structure().fields[0].name, "a..");
        // A scan, as a script's steps it: through the read window, every field.
        TableAccess& t = **table;
        const int fields = static_cast<int>(t.structure().fields.size());
        int steps = 0;
        for (bool more = t.home(); more && steps < 200; more = t.next(), ++steps)
            for (int k = 0; k < fields; ++k) (void)t.fieldValue(k);
    }
    return 0;
}
