// The .dbt memo file: reading a memo of dBASE III or IV and appending a changed
// one past the end, so a kill never harms a memo a record points at.
#include "host/data/dbase/memo_file.h"

namespace host::data::dbase {

namespace {

constexpr std::size_t kMaxMemo = 16u << 20;  // a longer memo is taken for damage
constexpr char kEnd = 0x1A;
const std::string kDBase4Mark("\xFF\xFF\x08\x00", 4);

// Least significant byte first, whatever the machine's own order: 00 02 00 00 gives 512. The
// caller must make sure that four bytes exist at `at`.
std::uint32_t u32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(b[at + k]);
    return v;
}

std::string le32(std::uint32_t v) {
    std::string b(4, '\0');
    for (int k = 0; k < 4; ++k) b[k] = static_cast<char>((v >> (8 * k)) & 0xFF);
    return b;
}

}  // namespace

Result<MemoFile> MemoFile::open(const std::filesystem::path& file, bool dBase4, RawFile::Access access) {
    auto f = RawFile::open(file, access);
    if (!f) return fail("its memo file cannot be opened (" + f.reason() + ")");
    MemoFile m;
    m.file_ = std::move(*f);
    m.name_ = file.filename().string();
    m.dBase4_ = dBase4;
    auto head = m.file_.read(0, 512);
    if (!head) return head.failure();
    if (head->size() < 4) return fail("its memo file " + file.filename().string() + " is damaged");
    if (dBase4 && head->size() >= 22) {
        const std::uint32_t bs = static_cast<unsigned char>((*head)[20]) | static_cast<unsigned char>((*head)[21]) << 8;
        if (bs >= 64 && bs % 64 == 0) m.blockSize_ = bs;
    }
    return m;
}

Result<MemoFile> MemoFile::create(const std::filesystem::path& file, bool dBase4) {
    auto f = RawFile::create(file);
    if (!f) return f.failure();
    MemoFile m;
    m.file_ = std::move(*f);
    m.name_ = file.filename().string();
    m.dBase4_ = dBase4;
    HOST_TRY(m.clear());
    return m;
}

Result<> MemoFile::check(std::uint32_t block) const {
    const std::uint64_t at = std::uint64_t(block) * blockSize_;
    auto size = file_.size();
    if (!size) return size.failure();
    if (at >= *size) return fail("its memo is past the end of " + name_);
    if (!dBase4_) return {};
    auto head = file_.read(at, 8);
    if (!head) return head.failure();
    if (head->size() < 8 || head->substr(0, 4) != kDBase4Mark) return {};  // a dBASE III memo: read on
    const std::uint32_t len = u32(*head, 4);
    if (len < 8 || len - 8 > kMaxMemo) return fail("its memo at block " + std::to_string(block) + " is damaged");
    if (at + len > *size) return fail("its memo runs past the end of " + name_);
    return {};
}

Result<std::string> MemoFile::read(std::uint32_t block) const {
    HOST_TRY(check(block));
    const std::uint64_t at = std::uint64_t(block) * blockSize_;
    if (dBase4_) {
        auto head = file_.read(at, 8);
        if (!head) return head.failure();
        if (head->size() == 8 && head->substr(0, 4) == kDBase4Mark) {
            const std::uint32_t len = u32(*head, 4);
            auto body = file_.read(at + 8, len - 8);
            if (!body) return body.failure();
            if (body->size() != len - 8) return fail("its memo runs past the end of " + name_);
            return std::move(*body);
        }
        // Some writers put dBASE III memos into dBASE IV files: read on.
    }
    std::string text, chunk;
    for (std::uint64_t pos = at;; pos += blockSize_) {
        HOST_TRY(file_.readInto(pos, blockSize_, chunk));
        const auto end = chunk.find(kEnd);
        if (end != std::string::npos) {
            text.append(chunk, 0, end);
            return text;
        }
        text += chunk;
        if (chunk.size() < blockSize_) return text;  // no end mark: the memo runs to the end of the file
        if (text.size() > kMaxMemo) return fail("its memo at block " + std::to_string(block) + " is damaged");
    }
}

Result<std::uint32_t> MemoFile::append(const std::string& bytes, bool sync) {
    if (!dBase4_ && bytes.find(kEnd) != std::string::npos)
        return fail("a dBASE III memo cannot hold the character 0x1A");
    auto head = file_.read(0, 4);
    if (!head) return head.failure();
    auto size = file_.size();
    if (!size) return size.failure();
    // Past the last block in use, whatever the header says: a write killed
    // before it updated the header left its blocks, and a record may point
    // at them.
    std::uint64_t block = (*size + blockSize_ - 1) / blockSize_;
    // The size is rounded up to whole blocks: 1300 bytes in blocks of 512 give block 3, at byte
    // 1536. A header that says 5 moves the memo on to block 5.
    if (head->size() == 4 && u32(*head, 0) > block) block = u32(*head, 0);
    // Block 0 is the header, and a memo pointer of 0 stands for no memo.
    if (block == 0) block = 1;
    std::string data = dBase4_ ? kDBase4Mark + le32(static_cast<std::uint32_t>(bytes.size() + 8)) + bytes
                               : bytes + std::string(2, kEnd);
    // Zeros fill the last block: 600 bytes of dBASE III text and two end marks make 602, padded to
    // 1024, so `next` is two blocks on.
    data.resize((data.size() + blockSize_ - 1) / blockSize_ * blockSize_, '\0');
    const std::uint64_t next = block + data.size() / blockSize_;
    if (next > 0xFFFFFFFFu) return fail("the memo file is full");
    HOST_TRY(file_.write(block * blockSize_, data));
    HOST_TRY(file_.write(0, le32(static_cast<std::uint32_t>(next))));
    if (sync) HOST_TRY(file_.sync());
    return static_cast<std::uint32_t>(block);
}

Result<> MemoFile::clear() {
    std::string head(blockSize_, '\0');
    head.replace(0, 4, le32(1));
    if (dBase4_) {
        head[20] = static_cast<char>(blockSize_ & 0xFF);
        head[21] = static_cast<char>(blockSize_ >> 8);
    } else {
        head[16] = 0x03;
    }
    HOST_TRY(file_.write(0, head));
    // Cut only once the new header is written. If this step fails, the old blocks remain and
    // append still starts behind them, because it goes by the file's size too.
    HOST_TRY(file_.truncate(blockSize_));
    return file_.sync();
}

}  // namespace host::data::dbase
