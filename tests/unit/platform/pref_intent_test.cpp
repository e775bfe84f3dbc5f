// The commit log on its own: records come back whole and in order, a torn or foreign record is
// never replayed, nothing after a lost record is, and the ring reuses only room made durable.
#include "platform/detail/pref_store_intent.h"

#include "platform/detail/pref_store_db.h"

#include "test_world.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using platform::prefdb::IntentChange;
using platform::prefdb::IntentLog;
using platform::prefdb::IntentRecord;
using Kind = platform::prefdb::IntentChange::Kind;

namespace {

constexpr std::uint64_t kStore = 0x5eed1234abcdull;

// A purchase: the wallet, the car, a text and a delete, as one record.
std::vector<IntentChange> purchase(int n, const std::string& text) {
    return {{Kind::Int, "TotalCoins", 1000 - n, {}},
            {Kind::Int, n % 2 ? "car1" : "car2", 1, {}},
            {Kind::Text, "Name", 0, text},
            {Kind::Erase, "Offer", 0, {}}};
}

// What a record says, as one comparable text.
std::string describe(const IntentRecord& r) {
    std::string out = std::to_string(r.seq) + ":";
    for (const IntentChange& c : r.changes) {
        out += std::string(c.key) + "=";
        out += c.kind == Kind::Int    ? std::to_string(c.number)
               : c.kind == Kind::Text ? "'" + std::string(c.text) + "'"
                                      : std::string("gone");
        out += ";";
    }
    return out;
}

std::string expected(std::uint64_t seq, int n, const std::string& text) {
    IntentRecord r;
    r.seq = seq;
    r.changes = purchase(n, text);
    return describe(r);
}

class IntentLogTest : public ::testing::Test {
  protected:
    std::filesystem::path file() const { return m_dir.path() / "prefs.db-intent"; }
    // Opens the log as the store does after a kill: what it would replay after applied.
    std::vector<std::string> replayAfter(std::uint64_t applied, std::uint64_t store = kStore) {
        IntentLog log;
        std::vector<IntentRecord> replay;
        std::string error;
        EXPECT_TRUE(log.open(file(), store, applied, replay, error)) << error;
        std::vector<std::string> out;
        for (const IntentRecord& r : replay) {
            out.push_back(describe(r));
        }
        return out;
    }
    std::string bytes() const {
        std::ifstream in(file(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void writeBytes(const std::string& b) const {
        int fd = ::open(file().c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, b.data(), b.size(), 0), static_cast<ssize_t>(b.size()));
        ::close(fd);
    }
    testsupport::TempDir m_dir;
};

TEST_F(IntentLogTest, RecordsComeBackWholeAndInOrderAfterTheStoresLast) {
    std::vector<std::string> written;
    {
        IntentLog log;
        std::vector<IntentRecord> replay;
        std::string error;
        ASSERT_TRUE(log.open(file(), kStore, 0, replay, error)) << error;
        EXPECT_TRUE(replay.empty());
        EXPECT_EQ(std::filesystem::file_size(file()), IntentLog::kBytes);
        for (int n = 1; n <= 5; ++n) {
            const std::string text(static_cast<size_t>(n * 17), static_cast<char>('a' + n));
            ASSERT_TRUE(log.append(purchase(n, text)));
            written.push_back(expected(static_cast<std::uint64_t>(n), n, text));
        }
        // The store's thread reads them as they come.
        IntentRecord r;
        for (const std::string& want : written) {
            ASSERT_TRUE(log.next(r));
            EXPECT_EQ(describe(r), want);
        }
        EXPECT_FALSE(log.next(r));
    } // no durable(): as a kill leaves it
    EXPECT_EQ(replayAfter(0), written);
    EXPECT_EQ(replayAfter(3), std::vector<std::string>(written.begin() + 3, written.end()));
    EXPECT_TRUE(replayAfter(5).empty());
    EXPECT_TRUE(replayAfter(0, kStore + 1).empty()) << "another store's records must not count";
}

TEST_F(IntentLogTest, ARecordCutAnywhereIsNeverReplayedAndNothingAfterALostOneIs) {
    {
        IntentLog log;
        std::vector<IntentRecord> replay;
        std::string error;
        ASSERT_TRUE(log.open(file(), kStore, 0, replay, error)) << error;
        for (int n = 1; n <= 3; ++n) {
            ASSERT_TRUE(log.append(purchase(n, std::string(80, 'x'))));
        }
    }
    const std::string whole = bytes();
    // Each record here takes three blocks: a 32-byte head, 79 bytes of keys and change heads,
    // and the 80-byte text.
    const size_t second = 3 * IntentLog::kAlign;
    ASSERT_EQ(replayAfter(0).size(), 3u);
    const std::string first = replayAfter(0)[0];
    // The second record cut at every byte (the rest as zeros, or as the next byte changed):
    // the first stays, the second and the whole third go.
    const size_t used = 32 + 79 + 80; // the last block's final byte is padding, zero already
    for (size_t cut = second; cut < second + used; ++cut) {
        for (bool zeros : {true, false}) {
            std::string damaged = whole;
            if (zeros) {
                std::fill(damaged.begin() + static_cast<long>(cut),
                          damaged.begin() + static_cast<long>(second + 3 * IntentLog::kAlign),
                          '\0');
            } else {
                damaged[cut] = static_cast<char>(damaged[cut] ^ 0x40);
            }
            writeBytes(damaged);
            std::vector<std::string> got = replayAfter(0);
            ASSERT_EQ(got, std::vector<std::string>{first})
                << "cut at " << cut << (zeros ? " (zeros)" : " (changed byte)");
        }
    }
}

TEST_F(IntentLogTest, TheRingReusesOnlyRoomMadeDurableAndReplaysAcrossItsWrap) {
    IntentLog log;
    std::vector<IntentRecord> replay;
    std::string error;
    ASSERT_TRUE(log.open(file(), kStore, 0, replay, error)) << error;
    const std::string text(300, 't');
    // Fill it: the writer refuses once the reader has not made room durable.
    int appended = 0;
    while (log.append(purchase(appended + 1, text))) {
        ++appended;
        ASSERT_LT(appended, 100000);
    }
    EXPECT_GT(appended, 100);
    IntentRecord r;
    // Read everything, make half of it durable: room for about half again.
    for (int n = 1; n <= appended; ++n) {
        ASSERT_TRUE(log.next(r));
        ASSERT_EQ(r.seq, static_cast<std::uint64_t>(n));
    }
    const auto half = static_cast<std::uint64_t>(appended / 2);
    log.durable(half);
    EXPECT_EQ(log.durableSeq(), half);
    int more = 0;
    while (log.append(purchase(appended + more + 1, text))) {
        ++more;
    }
    EXPECT_GE(more, appended / 2 - 2);
    EXPECT_LE(more, appended / 2 + 1);
    // Read across the wrap, in order.
    for (int n = appended + 1; n <= appended + more; ++n) {
        ASSERT_TRUE(log.next(r)) << n;
        EXPECT_EQ(describe(r), expected(static_cast<std::uint64_t>(n), n, text));
    }
    EXPECT_FALSE(log.next(r));
    log.close();
    // After a kill, the store holding everything up to half: the rest, in order, whole.
    std::vector<std::string> got = replayAfter(half);
    ASSERT_EQ(got.size(), static_cast<size_t>(appended + more) - half);
    for (size_t i = 0; i < got.size(); ++i) {
        const int n = static_cast<int>(half) + 1 + static_cast<int>(i);
        EXPECT_EQ(got[i], expected(static_cast<std::uint64_t>(n), n, text));
    }
}

TEST_F(IntentLogTest, RecordsReadSinceAMarkAreReadAgainAfterARewind) {
    IntentLog log;
    std::vector<IntentRecord> replay;
    std::string error;
    ASSERT_TRUE(log.open(file(), kStore, 0, replay, error)) << error;
    ASSERT_TRUE(log.append(purchase(1, "a")));
    ASSERT_TRUE(log.append(purchase(2, "b")));
    ASSERT_TRUE(log.append(purchase(3, "c")));
    IntentRecord r;
    ASSERT_TRUE(log.next(r));
    const IntentLog::ReadMark mark = log.mark();
    ASSERT_TRUE(log.next(r));
    ASSERT_TRUE(log.next(r));
    log.rewind(mark); // the store could not take the second and third in
    ASSERT_TRUE(log.next(r));
    EXPECT_EQ(describe(r), expected(2, 2, "b"));
    log.durable(2); // and room is handed back only as far as the store holds
    ASSERT_TRUE(log.next(r));
    EXPECT_EQ(describe(r), expected(3, 3, "c"));
    EXPECT_FALSE(log.next(r));
}

TEST_F(IntentLogTest, AKeyOrTextLargerThanTheStoreReadsBackIsLeftToSQLite) {
    IntentLog log;
    std::vector<IntentRecord> replay;
    std::string error;
    ASSERT_TRUE(log.open(file(), kStore, 0, replay, error)) << error;
    const std::string bigText(platform::prefdb::kMaxTextBytes + 1, 't');
    const std::string bigKey(platform::prefdb::kMaxKeyBytes + 1, 'k');
    EXPECT_FALSE(log.append(std::vector<IntentChange>{{Kind::Text, "Name", 0, bigText}}));
    EXPECT_FALSE(log.append(std::vector<IntentChange>{{Kind::Int, bigKey, 1, {}}}));
    EXPECT_EQ(log.lastSeq(), 0u);
    // Right at the limits is taken, and read back.
    const std::string text(platform::prefdb::kMaxTextBytes, 't');
    ASSERT_TRUE(log.append(std::vector<IntentChange>{{Kind::Text, "Name", 0, text}}));
    IntentRecord r;
    ASSERT_TRUE(log.next(r));
    EXPECT_EQ(r.changes.at(0).text.size(), text.size());
}

TEST_F(IntentLogTest, ALinkInItsPlaceIsRefused) {
    const auto target = m_dir.path() / "elsewhere";
    std::ofstream(target) << "x";
    std::filesystem::create_symlink(target, file());
    IntentLog log;
    std::vector<IntentRecord> replay;
    std::string error;
    EXPECT_FALSE(log.open(file(), kStore, 0, replay, error));
    EXPECT_NE(error.find(file().string()), std::string::npos) << error;
    EXPECT_EQ(std::filesystem::file_size(target), 1u) << "a link's target must not be written";
}

} // namespace
