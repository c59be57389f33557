// A table on a PostgreSQL server as the query engine sees it: its columns
// and key for a statement on the server (pg_query.h), and the query table
// interface for the host's evaluators (a query mixing a server's tables with
// files, or one SQL can't say): records read in the host's key order in
// batches of a cursor, writes named by the key of the record read, all in
// the one server transaction that begin() opens and commit() ends.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/data/server/server_catalog.h"
#include "host/data/server/server_link.h"
#include "host/query/query_table.h"

namespace host::query {

class ServerQueryTable final : public QueryTable {
public:
    static Result<std::unique_ptr<ServerQueryTable>> open(const std::filesystem::path& file);
    ~ServerQueryTable() override;

    data::server::Link& link() const { return *link_; }
    // The relation, quoted with its schema.
    const std::string& table() const { return table_; }
    const std::vector<data::server::Column>& columns() const { return shape_.columns; }
    const std::vector<int>& key() const { return shape_.key; }
    // The path views of this table count their changes by.
    const std::filesystem::path& path() const { return path_; }
    // Why the query may not write the table (a view, no primary key).
    const std::optional<std::string>& readOnly() const { return readOnly_; }
    // A view has no row identity (ctid) to tell two equal rows apart.
    bool isView() const { return rel_.isView; }

    const data::Structure& structure() const override { return structure_; }
    Result<std::vector<data::Record>> readAll(const std::vector<int>& fields, const std::vector<Equality>& equal) override;
    Result<> scan(const std::vector<int>& fields, const Visit& visit) override;
    std::uintmax_t sizeHint() const override;

    Result<> begin() override;
    Result<> commit() override;
    Result<> checkValue(int field, const Value& v) override;
    Result<> remove(std::size_t position, const data::Record& asRead) override;
    Result<> update(std::size_t position, const data::Record& record, const data::Record& asRead) override;
    Result<> insert(const data::Record& record) override;

private:
    ServerQueryTable(data::server::Link& link, data::server::Relation rel, data::server::Shape shape,
                     std::filesystem::path path);
    // Reads the records in the host's order, `batch` rows a fetch, each with
    // its key texts when `keys`.
    Result<> read(const std::vector<int>& fields, bool keys,
                  const std::function<Result<>(const data::Record&, std::vector<data::server::Param>)>& row);
    std::string keyTest(int firstParam) const;
    Result<> wrote(const data::server::Rows& done);

    data::server::Link* link_;
    data::server::Relation rel_;
    data::server::Shape shape_;
    std::string table_;
    std::filesystem::path path_;
    data::Structure structure_;
    std::optional<std::string> readOnly_;
    std::vector<std::vector<data::server::Param>> keys_;  // of each position of the last read that names them
    bool writing_ = false;  // the query writes the table (its reads name its records)
    bool began_ = false;    // this table opened the server transaction
    bool changed_ = false;  // written inside it
};

}  // namespace host::query
