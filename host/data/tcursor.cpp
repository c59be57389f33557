// TCursor for scripts: moves, reads and edits of one table of any kind through
// an edit buffer, each operation giving its Result.
#include "host/data/tcursor.h"

namespace host::data {

TCursor::~TCursor() { close().discard(); }

TCursor::TCursor(TCursor&& o) noexcept
    : cursor_(std::move(o.cursor_)), editing_(o.editing_), edit_(std::move(o.edit_)), names_(std::move(o.names_)) {
    o.editing_ = false;
    o.edit_.clear();
}

TCursor& TCursor::operator=(TCursor&& o) noexcept {
    if (this != &o) {
        close().discard();
        cursor_ = std::move(o.cursor_);
        editing_ = o.editing_;
        edit_ = std::move(o.edit_);
        names_ = std::move(o.names_);
        o.editing_ = false;
        o.edit_.clear();
    }
    return *this;
}

Result<> TCursor::opened() const {
    if (!cursor_) return fail("the cursor is not open");
    return {};
}

Result<> TCursor::open(const std::filesystem::path& tableFile) {
    close().discard();
    auto c = openTable(tableFile);
    HOST_TRY(c);
    cursor_ = std::move(c).value();
    names_.clear();
    return {};
}

Result<> TCursor::attach(const TableAccess& other) {
    close().discard();
    auto c = other.reopen();
    HOST_TRY(c);
    cursor_ = std::move(c).value();
    names_.clear();
    return {};
}

Result<> TCursor::close() {
    // A record that cannot be written when the cursor closes is dropped.
    Result<> posted;
    if (cursor_) posted = post();
    cursor_.reset();
    editing_ = false;
    edit_.clear();
    return posted;
}

long TCursor::nRecords() const { return cursor_ ? cursor_->nRecords() : 0; }

long TCursor::recNo() const {
    if (!cursor_) return 0;
    // With the cursor on record 3, an unposted new record reports 4.
    if (edit_.isNew()) return cursor_->recNo() + 1;  // the place the new record will take
    return cursor_->recNo();
}

Result<> TCursor::postFirst() {
    HOST_TRY(opened());
    if (!edit_.pending()) {
        // Nothing to write: only the record noted as read is let go of, as
        // a post would (a scan's every move takes this way).
        edit_.forgetRead();
        return {};
    }
    return post();
}

Result<> TCursor::moved(bool found, const char* none) {
    if (!found) return fail(none);
    return {};
}

Result<> TCursor::home() {
    HOST_TRY(postFirst());
    return moved(cursor_->home(), "the table has no records");
}

Result<> TCursor::end() {
    HOST_TRY(postFirst());
    return moved(cursor_->end(), "the table has no records");
}

Result<> TCursor::next() {
    HOST_TRY(postFirst());
    return moved(cursor_->next(), "there is no next record");
}

Result<> TCursor::moveToRecNo(long n) {
    HOST_TRY(postFirst());
    return moved(cursor_->moveToRecNo(n), "there is no such record");
}

Result<> TCursor::locate(const std::string& field, const Value& v) {
    HOST_TRY(postFirst());
    if (!cursor_->structure().fieldIndex(field)) return fail("the table has no field " + field);
    auto found = cursor_->locate(field, v);
    HOST_TRY(found);
    return moved(*found, "no record matches");
}

Result<> TCursor::locatePattern(const std::string& field, const std::string& pattern) {
    HOST_TRY(postFirst());
    if (!cursor_->structure().fieldIndex(field)) return fail("the table has no field " + field);
    auto found = cursor_->locatePattern(field, pattern);
    HOST_TRY(found);
    return moved(*found, "no record matches");
}

// Visits the records from the first until `visit` returns false, closes the cursor, or no record
// is left. Nothing is returned, so a failed post ends the scan just as the end of the table does.
void TCursor::scan(const std::function<bool(TCursor&)>& visit) {
    if (!postFirst() || !cursor_->home()) return;
    ++scanning_;
    while (true) {
        deletedInVisit_ = false;
        bool go = visit(*this);
        if (!go || !cursor_) break;
        if (deletedInVisit_) {
            // The record that took the deleted one's place has not been seen yet.
            if (!deletedHadSuccessor_ || !postFirst()) break;
            continue;
        }
        if (!next()) break;
    }
    --scanning_;
}

Result<> TCursor::edit() {
    HOST_TRY(opened());
    editing_ = true;
    return {};
}

Result<> TCursor::endEdit() {
    HOST_TRY(opened());
    HOST_TRY(post());
    // Reached only when the post succeeded: after a failure the cursor stays in edit mode with the
    // error returned.
    editing_ = false;
    return {};
}

Result<> TCursor::insertAfterRecord() {
    HOST_TRY(opened());
    if (!editing_) return fail("the cursor is not in edit mode");
    HOST_TRY(post());
    edit_.startNew(cursor_->structure());
    return {};
}

Result<> TCursor::deleteRecord() {
    HOST_TRY(opened());
    if (!editing_) return fail("the cursor is not in edit mode");
    if (edit_.isNew()) {
        // The new record was never written: dropping it is all there is to do.
        edit_.clear();
        deletedInVisit_ = true;
        deletedHadSuccessor_ = cursor_->hasRecord();
        return {};
    }
    edit_.clear();
    // Must be worked out before the deletion changes the count. Of 5 records, deleting the 3rd
    // gives 3 < 5, so the scan stays in place for the next one; deleting the 5th gives 5 < 5, and
    // the scan ends.
    if (scanning_) deletedHadSuccessor_ = cursor_->recNo() < cursor_->nRecords();
    HOST_TRY(cursor_->deleteRecord());
    // Set only after a successful deletion; after a failed one the scan steps on with next() as
    // usual.
    deletedInVisit_ = true;
    return {};
}

Result<> TCursor::post() {
    HOST_TRY(opened());
    Result<> r = edit_.post(*cursor_);
    // The change was made from a record that is not stored so any more: it
    // goes, and the cursor reads the record as it is now.
    if (!r && (r.kind() == FailureKind::ChangedByOther || r.kind() == FailureKind::DeletedByOther)) edit_.clear();
    return r;
}

std::optional<int> TCursor::indexOf(std::string_view name) const {
    for (const auto& [n, i] : names_)
        if (n == name) return i;
    std::string spelled(name);
    auto i = cursor_->structure().fieldIndex(spelled);
    if (i && names_.size() < kNamesKept) names_.emplace_back(std::move(spelled), *i);
    return i;
}

std::optional<Value> TCursor::field(std::string_view name) const {
    if (!cursor_) return std::nullopt;
    const std::optional<int> i = indexOf(name);
    if (!i) return std::nullopt;
    if (edit_.pending()) return edit_.values()[static_cast<std::size_t>(*i)];
    return cursor_->fieldValue(*i);
}

Value TCursor::fieldAt(int index) {
    if (editing_) return edit_.readField(*cursor_, index);
    if (edit_.pending()) return edit_.values()[index];
    return cursor_->fieldValue(index);
}

Result<> TCursor::setField(const std::string& name, const Value& v) {
    HOST_TRY(opened());
    if (!cursor_->structure().fieldIndex(name)) return fail("the table has no field " + name);
    if (!editing_) return fail("the cursor is not in edit mode");
    return edit_.setField(*cursor_, name, v);
}

}  // namespace host::data
