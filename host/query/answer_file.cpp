// Writing a query's answer file beside the old one and renaming it into
// place (see answer_file.h). Nobody else opens the new file while it is
// written, so it needs no journal and one sync at its end.
#include "host/query/answer_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "host/data/connection.h"
#include "host/data/table.h"
#include "host/data/table_file.h"

namespace host::query {

namespace {

namespace fs = std::filesystem;
namespace tf = data::tablefile;

// True when every value of the record is blank or of its field's own kind,
// and text within its field's width.
bool storedAsTheyAre(const data::Structure& s, const data::Record& r) {
    if (r.size() != s.fields.size()) return false;
    for (std::size_t f = 0; f < r.size(); ++f) {
        const Value& v = r[f];
        if (v.isBlank()) continue;
        Value::Kind want;
        switch (s.fields[f].type.code) {
            case 'A':
                if (!v.isString() || v.asString().empty() ||
                    v.asString().size() > static_cast<std::size_t>(s.fields[f].type.width))
                    return false;  // bytes within the width are characters within it too
                continue;
            case 'N': want = Value::Kind::Number; break;
            case 'S': want = Value::Kind::SmallInt; break;
            case 'I': want = Value::Kind::LongInt; break;
            case 'D': want = Value::Kind::Date; break;
            case 'T': want = Value::Kind::Time; break;
            case 'L': want = Value::Kind::Logical; break;
            default: return false;
        }
        if (v.kind() != want || (want == Value::Kind::Number && !std::isfinite(v.asNumber()))) return false;
    }
    return true;
}

}  // namespace

AnswerFile::AnswerFile(std::filesystem::path target)
    : target_(std::move(target)),
      aside_(target_.parent_path() / (target_.filename().string() + ".writing-" + std::to_string(::getpid()))) {}

AnswerFile::~AnswerFile() {
    if (made_) drop();
}

void AnswerFile::drop() {
    std::error_code ec;
    for (const char* side : {"", "-journal", "-wal", "-shm"}) fs::remove(aside_.string() + side, ec);
    made_ = false;
}

Result<> AnswerFile::create(const data::Structure& structure) {
    auto table = make(structure);
    HOST_TRY(table);
    return {};
}

Result<data::Table> AnswerFile::make(const data::Structure& structure) {
    std::error_code ec;
    if (fs::is_directory(target_, ec))
        return fail("the answer could not take its place " + target_.string() + ": a folder has its name");
    drop();
    made_ = true;
    auto table = data::Table::create(aside_, structure.fields);
    HOST_TRY(table);
    HOST_TRY(table->connection().exec("PRAGMA journal_mode=OFF"));
    return table;
}

Result<> AnswerFile::write(const data::Structure& structure, const std::vector<data::Record>& records) {
    auto table = make(structure);
    HOST_TRY(table);
    data::Connection& c = table->connection();
    HOST_TRY(c.exec("PRAGMA synchronous=OFF"));
    const tf::Layout layout(structure, c.tableFormat());
    data::Transaction tx(c);
    HOST_TRY(tx.begun());
    std::string row = "(";
    for (std::size_t i = 0; i <= structure.fields.size(); ++i) row += i ? ", ?" : "?";
    row += ")";
    tf::RowInserts inserts(c, "INSERT INTO records(" + layout.columns + ", seq) VALUES ", row);
    HOST_TRY(inserts.prepared());
    std::int64_t seq = 0;
    std::vector<data::Record> converted(inserts.batch());
    for (std::size_t from = 0, rows = 0; from < records.size(); from += rows) {
        data::Stmt& q = inserts.next(records.size() - from, &rows);
        int p = 1;
        for (std::size_t k = 0; k < rows; ++k) {
            // An answer's values come from fields of the same types, so
            // they are stored as they are; only one of another kind is
            // converted.
            const data::Record* r = &records[from + k];
            if (!storedAsTheyAre(structure, *r)) {
                auto prepared = tf::prepareRecord(structure, *r);
                HOST_TRY(prepared);
                converted[k] = std::move(prepared).value();
                r = &converted[k];
            }
            for (std::size_t f = 0; f < r->size(); ++f) tf::bindValue(q, p++, structure.fields[f].type, (*r)[f], false);
            q.bindInt(p++, seq += tf::kSeqGap);
        }
        if (auto done = q.step(); !done)
            return tf::writeFailure(done.failure(), structure, rows == 1 ? &records[from] : nullptr);
        q.reset();
    }
    HOST_TRY(tx.commit());
    return finish();
}

Result<> AnswerFile::finish() {
    int fd = ::open(aside_.c_str(), O_RDONLY);
    Result<> synced;
    if (fd < 0 || ::fsync(fd) != 0) synced = fail("the answer could not be written: " + std::string(std::strerror(errno)));
    if (fd >= 0) ::close(fd);
    return synced;
}

Result<> AnswerFile::place() {
    std::error_code ec;
    fs::rename(aside_, target_, ec);
    if (ec) {
        drop();
        return fail("the answer could not take its place " + target_.string() + ": " + ec.message());
    }
    made_ = false;
    data::stampCounterFor(target_)->fetch_add(1);  // handles on the old answer read the new one
    return {};
}

Result<> writeAnswerTable(const std::filesystem::path& file, const data::Structure& structure,
                          const std::vector<data::Record>& records) {
    AnswerFile answer(file);
    HOST_TRY(answer.write(structure, records));
    return answer.place();
}

}  // namespace host::query
