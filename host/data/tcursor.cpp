#include "host/data/tcursor.h"

namespace host::data {

TCursor::~TCursor() { close(); }

TCursor::TCursor(TCursor&& o) noexcept
    : cursor_(std::move(o.cursor_)),
      editing_(o.editing_),
      pendingNew_(o.pendingNew_),
      dirty_(o.dirty_),
      buffer_(std::move(o.buffer_)),
      lastError_(std::move(o.lastError_)) {
    o.editing_ = o.pendingNew_ = o.dirty_ = false;
}

TCursor& TCursor::operator=(TCursor&& o) noexcept {
    if (this != &o) {
        close();
        cursor_ = std::move(o.cursor_);
        editing_ = o.editing_;
        pendingNew_ = o.pendingNew_;
        dirty_ = o.dirty_;
        buffer_ = std::move(o.buffer_);
        lastError_ = std::move(o.lastError_);
        o.editing_ = o.pendingNew_ = o.dirty_ = false;
    }
    return *this;
}

bool TCursor::fail(std::string why) {
    lastError_ = std::move(why);
    return false;
}

bool TCursor::open(const std::filesystem::path& tableFile, std::string* reason) {
    close();
    auto c = openTable(tableFile);
    if (!c) {
        if (reason) *reason = c.reason();
        return fail(c.reason());
    }
    cursor_ = std::move(c.value());
    lastError_.clear();
    return true;
}

bool TCursor::attach(const TableAccess& other, std::string* reason) {
    close();
    auto c = other.reopen();
    if (!c) {
        if (reason) *reason = c.reason();
        return fail(c.reason());
    }
    cursor_ = std::move(c.value());
    lastError_.clear();
    return true;
}

void TCursor::close() {
    if (cursor_) post();
    cursor_.reset();
    editing_ = pendingNew_ = dirty_ = false;
    buffer_.clear();
}

long TCursor::nRecords() const { return cursor_ ? cursor_->nRecords() : 0; }

long TCursor::recNo() const {
    if (!cursor_) return 0;
    if (pendingNew_) return cursor_->recNo() + 1;  // the place the new record will take
    return cursor_->recNo();
}

// Every move writes the pending record first; a write that fails keeps the
// cursor where it is.
bool TCursor::postFirst() {
    if (!cursor_) return fail("the cursor is not open");
    return static_cast<bool>(post());
}

bool TCursor::home() { return postFirst() && cursor_->home(); }
bool TCursor::end() { return postFirst() && cursor_->end(); }
bool TCursor::next() { return postFirst() && cursor_->next(); }
bool TCursor::moveToRecNo(long n) { return postFirst() && cursor_->moveToRecNo(n); }

bool TCursor::locate(const std::string& field, const Value& v) {
    if (!postFirst()) return false;
    if (!cursor_->structure().fieldIndex(field)) return fail("the table has no field " + field);
    return cursor_->locate(field, v);
}

bool TCursor::locatePattern(const std::string& field, const std::string& pattern) {
    if (!postFirst()) return false;
    if (!cursor_->structure().fieldIndex(field)) return fail("the table has no field " + field);
    return cursor_->locatePattern(field, pattern);
}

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

bool TCursor::edit() {
    if (!cursor_) return fail("the cursor is not open");
    editing_ = true;
    return true;
}

WriteResult TCursor::endEdit() {
    if (!cursor_) return WriteResult::failure("the cursor is not open");
    WriteResult r = post();
    if (r) editing_ = false;
    return r;
}

bool TCursor::insertAfterRecord() {
    if (!cursor_) return fail("the cursor is not open");
    if (!editing_) return fail("the cursor is not in edit mode");
    if (!post()) return false;
    pendingNew_ = true;
    dirty_ = false;
    buffer_ = Record(cursor_->structure().fields.size());
    return true;
}

WriteResult TCursor::deleteRecord() {
    if (!cursor_) return WriteResult::failure("the cursor is not open");
    if (!editing_) {
        lastError_ = "the cursor is not in edit mode";
        return WriteResult::failure(lastError_);
    }
    if (pendingNew_) {
        // The new record was never written: dropping it is all there is to do.
        pendingNew_ = dirty_ = false;
        deletedInVisit_ = true;
        deletedHadSuccessor_ = cursor_->hasRecord();
        return {};
    }
    dirty_ = false;
    if (scanning_) deletedHadSuccessor_ = cursor_->recNo() < cursor_->nRecords();
    WriteResult r = toWriteResult(cursor_->deleteRecord());
    if (r)
        deletedInVisit_ = true;
    else
        lastError_ = r.reason;
    return r;
}

WriteResult TCursor::post() {
    if (!cursor_) return WriteResult::failure("the cursor is not open");
    WriteResult r;
    if (pendingNew_) {
        r = toWriteResult(cursor_->insertRecord(buffer_));
        if (r) pendingNew_ = dirty_ = false;
    } else if (dirty_) {
        r = toWriteResult(cursor_->updateRecord(buffer_));
        if (r) dirty_ = false;
    }
    if (!r) lastError_ = r.reason;
    return r;
}

std::optional<Value> TCursor::field(const std::string& name) const {
    if (!cursor_) return std::nullopt;
    auto idx = cursor_->structure().fieldIndex(name);
    if (!idx) return std::nullopt;
    if (pendingNew_ || dirty_) return buffer_[*idx];
    auto rec = cursor_->record();
    if (!rec) return Value();
    return (*rec)[*idx];
}

bool TCursor::setField(const std::string& name, const Value& v, std::string* reason) {
    auto failWith = [&](std::string why) {
        if (reason) *reason = why;
        return fail(std::move(why));
    };
    if (!cursor_) return failWith("the cursor is not open");
    const Structure& s = cursor_->structure();
    auto idx = s.fieldIndex(name);
    if (!idx) return failWith("the table has no field " + name);
    if (!editing_) return failWith("the cursor is not in edit mode");
    if (auto why = cursor_->readOnlyReason(*idx)) return failWith(*why);
    const FieldDef& def = s.fields[*idx];
    auto coerced = coerceTo(def, v);
    if (!coerced) return failWith("the value \"" + plainText(v) + "\" does not fit the field " + def.name);
    if (auto why = checkFits(def, *coerced)) return failWith(*why);
    if (!pendingNew_ && !dirty_) {
        auto rec = cursor_->record();
        if (!rec) return failWith("there is no record to change");
        buffer_ = std::move(*rec);
    }
    buffer_[*idx] = std::move(*coerced);
    dirty_ = true;
    return true;
}

}  // namespace host::data
