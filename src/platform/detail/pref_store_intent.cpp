#include "platform/detail/pref_store_intent.h"

#include "platform/detail/pref_store_db.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::prefdb {
namespace {

constexpr std::uint32_t kRecordMagic = 0x4c495043; // a record
constexpr std::uint32_t kWrapMagic = 0x57495043;   // the rest of the log is unused this lap

// The record's header; its changes follow, each a ChangeHead then the key's and the value's
// bytes, and the record is padded with zeros to kAlign.
struct Head {
    std::uint32_t magic;
    std::uint32_t bytes; // the whole record, padding included
    std::uint64_t seq;
    std::uint64_t sum; // of the store's identity and everything after this field
    std::uint32_t count;
    std::uint32_t zero;
};
struct ChangeHead {
    std::uint8_t kind;
    std::uint8_t zero[3];
    std::uint32_t keyBytes;
    std::uint32_t valueBytes; // 4 for an integer, 0 for a delete
};
static_assert(sizeof(Head) == 32 && sizeof(ChangeHead) == 12);

constexpr std::size_t kSumFrom = offsetof(Head, count);

std::size_t roundUp(std::size_t n) {
    return (n + IntentLog::kAlign - 1) / IntentLog::kAlign * IntentLog::kAlign;
}

std::uint64_t sumOf(std::uint64_t storeId, const char* record, std::size_t bytes) {
    return bytesSum(storeId, record + kSumFrom, bytes - kSumFrom);
}

// Parses a record already known whole (its checksum holds) into views of its bytes.
void parse(const char* record, IntentRecord& out) {
    Head head;
    std::memcpy(&head, record, sizeof head);
    out.seq = head.seq;
    out.changes.clear();
    const char* at = record + sizeof head;
    for (std::uint32_t i = 0; i < head.count; ++i) {
        ChangeHead ch;
        std::memcpy(&ch, at, sizeof ch);
        at += sizeof ch;
        IntentChange c;
        c.kind = static_cast<IntentChange::Kind>(ch.kind);
        c.key = std::string_view(at, ch.keyBytes);
        at += ch.keyBytes;
        if (c.kind == IntentChange::Kind::Int) {
            std::memcpy(&c.number, at, sizeof c.number);
        } else if (c.kind == IntentChange::Kind::Text) {
            c.text = std::string_view(at, ch.valueBytes);
        }
        at += ch.valueBytes;
        out.changes.push_back(c);
    }
}

// Whether the bytes at offset hold a whole record of this store: its sizes inside the log and
// its changes inside the record, and its checksum right.
bool wholeAt(const char* base, std::size_t offset, std::uint64_t storeId, Head& head) {
    std::memcpy(&head, base + offset, sizeof head);
    if (head.magic != kRecordMagic || head.bytes < sizeof head || head.bytes % IntentLog::kAlign ||
        head.bytes > IntentLog::kBytes - offset) {
        return false;
    }
    if (sumOf(storeId, base + offset, head.bytes) != head.sum) {
        return false;
    }
    // A record with the right checksum was written whole by this store; its changes are
    // still checked to lie inside it, so that no damage of ours can make a read run past it.
    std::size_t at = sizeof head;
    for (std::uint32_t i = 0; i < head.count; ++i) {
        ChangeHead ch;
        if (at + sizeof ch > head.bytes) {
            return false;
        }
        std::memcpy(&ch, base + offset + at, sizeof ch);
        bool sizeOk = ch.kind == 0   ? ch.valueBytes == sizeof(int)
                      : ch.kind == 1 ? ch.valueBytes <= kMaxTextBytes
                      : ch.kind == 2 ? ch.valueBytes == 0
                                     : false;
        at += sizeof ch + std::size_t{ch.keyBytes} + ch.valueBytes;
        if (!sizeOk || ch.keyBytes > kMaxKeyBytes || at > head.bytes) {
            return false;
        }
    }
    return true;
}

// The record's size, or 0 when a key or a text is larger than the store reads back (such a
// write goes straight into SQLite, which keeps it as it always has; a record the reader
// refused would stop every record after it).
std::size_t recordBytes(std::span<const IntentChange> changes) {
    std::size_t n = sizeof(Head);
    for (const IntentChange& c : changes) {
        if (c.key.size() > kMaxKeyBytes || c.text.size() > kMaxTextBytes) {
            return 0;
        }
        n += sizeof(ChangeHead) + c.key.size() +
             (c.kind == IntentChange::Kind::Int    ? sizeof(int)
              : c.kind == IntentChange::Kind::Text ? c.text.size()
                                                   : 0);
    }
    return roundUp(n);
}

bool writeZeros(int fd, std::size_t from, std::size_t to) {
    static const char zeros[16 * 1024] = {};
    while (from < to) {
        std::size_t n = std::min(sizeof zeros, to - from);
        ssize_t done = ::pwrite(fd, zeros, n, static_cast<off_t>(from));
        if (done <= 0) {
            return false;
        }
        from += static_cast<std::size_t>(done);
    }
    return true;
}

} // namespace

bool IntentLog::open(const std::filesystem::path& file, std::uint64_t storeId,
                     std::uint64_t applied, std::vector<IntentRecord>& replay,
                     std::string& error) {
    close();
    replay.clear();
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "cannot open " + file.string() + ": " +
                (fd >= 0 ? std::string("it is not a plain file") : std::strerror(errno));
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    // Every block written now, so that no copy into the mapping ever needs room on the disk.
    auto size = static_cast<std::size_t>(info.st_size);
    if ((size < kBytes && !writeZeros(fd, size, kBytes)) ||
        (size > kBytes && ::ftruncate(fd, static_cast<off_t>(kBytes)) != 0)) {
        error = "cannot make room for " + file.string() + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    void* p = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        error = "cannot map " + file.string() + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_base = static_cast<char*>(p);
    m_storeId = storeId;
    arm();

    // The records after the store's last, wherever they lie: the log is a ring, and a record
    // the store already holds may be left anywhere in it.
    std::vector<std::pair<std::uint64_t, std::size_t>> found;
    for (std::size_t at = 0; at + sizeof(Head) <= kBytes; at += kAlign) {
        Head head;
        if (wholeAt(m_base, at, storeId, head) && head.seq > applied) {
            found.emplace_back(head.seq, at);
        }
    }
    std::sort(found.begin(), found.end());
    std::uint64_t last = applied;
    for (const auto& [seq, at] : found) {
        if (seq != last + 1) {
            break; // a record lost before this one: nothing after it may be applied
        }
        Head head;
        std::memcpy(&head, m_base + at, sizeof head);
        IntentRecord r;
        r.owned.assign(m_base + at, m_base + at + head.bytes);
        parse(r.owned.data(), r);
        replay.push_back(std::move(r));
        last = seq;
    }
    // Writing starts at the log's beginning again once the caller has made the replay durable
    // (it calls durable(lastSeq()) before the first append).
    m_writePos = 0;
    m_readPos = 0;
    m_readEnds.clear();
    m_writtenSeq.store(last, std::memory_order_release);
    m_readSeq = last;
    m_freePos.store(0, std::memory_order_release);
    m_durableSeq.store(applied, std::memory_order_release);
    return true;
}

void IntentLog::arm() const {
    if (m_base) {
        ::madvise(m_base, kBytes, MADV_POPULATE_WRITE);
    }
}

bool IntentLog::sync() const {
    return m_fd >= 0 && ::fdatasync(m_fd) == 0;
}

void IntentLog::close() {
    if (m_base) {
        ::munmap(m_base, kBytes);
        m_base = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool IntentLog::append(std::span<const IntentChange> changes) {
    if (!m_base) {
        return false;
    }
    const std::size_t bytes = recordBytes(changes);
    std::size_t place = m_writePos % kBytes;
    std::size_t skip = place + bytes > kBytes ? kBytes - place : 0;
    std::uint64_t free = m_freePos.load(std::memory_order_acquire);
    if (bytes == 0 || bytes > kBytes || m_writePos + skip + bytes - free > kBytes) {
        return false;
    }
    if (skip > 0) {
        std::uint32_t wrap = kWrapMagic;
        std::memcpy(m_base + place, &wrap, sizeof wrap);
        m_writePos += skip;
        place = 0;
    }
    char* record = m_base + place;
    const std::uint64_t seq = m_writtenSeq.load(std::memory_order_relaxed) + 1;
    Head head{kRecordMagic, static_cast<std::uint32_t>(bytes), seq, 0,
              static_cast<std::uint32_t>(changes.size()), 0};
    std::memcpy(record, &head, sizeof head);
    char* at = record + sizeof head;
    for (const IntentChange& c : changes) {
        std::string_view value = c.kind == IntentChange::Kind::Text
                                     ? c.text
                                     : c.kind == IntentChange::Kind::Int
                                           ? std::string_view(
                                                 reinterpret_cast<const char*>(&c.number),
                                                 sizeof c.number)
                                           : std::string_view();
        ChangeHead ch{static_cast<std::uint8_t>(c.kind), {0, 0, 0},
                      static_cast<std::uint32_t>(c.key.size()),
                      static_cast<std::uint32_t>(value.size())};
        std::memcpy(at, &ch, sizeof ch);
        at += sizeof ch;
        // A view of nothing may have no address at all.
        if (!c.key.empty()) {
            std::memcpy(at, c.key.data(), c.key.size());
            at += c.key.size();
        }
        if (!value.empty()) {
            std::memcpy(at, value.data(), value.size());
            at += value.size();
        }
    }
    std::memset(at, 0, static_cast<std::size_t>(record + bytes - at));
    head.sum = sumOf(m_storeId, record, bytes);
    std::memcpy(record + offsetof(Head, sum), &head.sum, sizeof head.sum);
    m_writePos += bytes;
    m_writtenSeq.store(seq, std::memory_order_release);
    return true;
}

bool IntentLog::next(IntentRecord& out) {
    if (!m_base || m_readSeq == m_writtenSeq.load(std::memory_order_acquire)) {
        return false;
    }
    std::size_t place = m_readPos % kBytes;
    std::uint32_t magic = 0;
    std::memcpy(&magic, m_base + place, sizeof magic);
    if (magic == kWrapMagic) {
        m_readPos += kBytes - place;
        place = 0;
    }
    Head head;
    if (!wholeAt(m_base, place, m_storeId, head) || head.seq != m_readSeq + 1) {
        // Only this process writes the log, and it publishes whole records: something else
        // wrote into it. Nothing more is read from it; the store says so.
        return false;
    }
    parse(m_base + place, out);
    m_readPos += head.bytes;
    m_readSeq = head.seq;
    m_readEnds.emplace_back(head.seq, m_readPos);
    return true;
}

void IntentLog::rewind(const ReadMark& mark) {
    m_readPos = mark.pos;
    m_readSeq = mark.seq;
    m_readEnds.resize(std::min(mark.ends, m_readEnds.size()));
}

void IntentLog::durable(std::uint64_t seq) {
    std::uint64_t free = m_freePos.load(std::memory_order_relaxed);
    auto done = std::find_if(m_readEnds.begin(), m_readEnds.end(),
                             [&](const auto& end) { return end.first > seq; });
    if (done != m_readEnds.begin()) {
        free = std::prev(done)->second;
        m_readEnds.erase(m_readEnds.begin(), done);
    } else if (m_readEnds.empty() && seq >= m_readSeq) {
        free = m_readPos;
    }
    m_freePos.store(free, std::memory_order_release);
    m_durableSeq.store(std::max(seq, m_durableSeq.load(std::memory_order_relaxed)),
                       std::memory_order_release);
}

} // namespace platform::prefdb
