// The order in which writes are applied: stability, the own clock, the heap
// of pending writes. These functions read only rank and numprocs of a
// factory, and a factory cannot exist without MPI, so the binary runs as a
// one-process job around one real factory whose DSM thread is never started;
// each case gives it the rank and process count it needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "attiyawelch_seq.h"

namespace {

using message = attiyawelch_seq_factory::message;

attiyawelch_seq_factory* the_factory = nullptr;

message write_record(int timestamp, int source) {
    message m;
    m.fields[0] = ATTIYAWELCH_SEQ_WRITE;
    m.fields[1] = 0;
    m.fields[2] = 0;
    m.fields[3] = source;
    m.fields[4] = timestamp;
    return m;
}

class Ordering : public testing::Test {
  protected:
    attiyawelch_seq_factory& as(int rank, int numprocs) {
        the_factory->rank = rank;
        the_factory->numprocs = numprocs;
        return *the_factory;
    }
    void SetUp() override {
        saved_rank = the_factory->rank;
        saved_numprocs = the_factory->numprocs;
    }
    void TearDown() override { as(saved_rank, saved_numprocs); }

  private:
    int saved_rank = 0;
    int saved_numprocs = 0;
};

TEST_F(Ordering, BeforeNeedsEveryEntryAtLeastTheTimestamp) {
    struct row {
        int numprocs;
        std::vector<int> ts;
        bool stable;
    };
    // The write is stamped 5.
    const row rows[] = {
        {4, {5, 5, 5, 5}, true},  {4, {6, 7, 5, 9}, true},  {4, {4, 5, 5, 5}, false},
        {4, {5, 4, 5, 5}, false}, {4, {5, 5, 4, 5}, false}, {4, {5, 5, 5, 4}, false},
        {2, {5, 5, 0, 0}, true},  // entries past numprocs are not looked at
        {1, {5, 0}, true},        // one process: the own entry alone
    };
    for (const row& r : rows) {
        auto& f = as(0, r.numprocs);
        std::vector<int> ts = r.ts;
        EXPECT_EQ(before(write_record(5, 0), ts.data(), f), r.stable)
            << "numprocs " << r.numprocs << ", ts " << testing::PrintToString(r.ts);
    }
}

TEST_F(Ordering, SecondUpdateRaisesOnlyALowerOwnClock) {
    struct row {
        int timestamp;
        bool raised;
        std::vector<int> after;
    };
    // Rank 2 of 4, own clock 5; other entries must never move.
    const row rows[] = {
        {4, false, {1, 8, 5, 3}},
        {5, false, {1, 8, 5, 3}},
        {6, true, {1, 8, 6, 3}},
        {9, true, {1, 8, 9, 3}},
    };
    for (const row& r : rows) {
        auto& f = as(2, 4);
        std::vector<int> ts = {1, 8, 5, 3};
        EXPECT_EQ(second_update(write_record(r.timestamp, 1), ts.data(), f), r.raised)
            << "timestamp " << r.timestamp;
        EXPECT_EQ(ts, r.after) << "timestamp " << r.timestamp;
    }
}

TEST_F(Ordering, LessRecentTimestampOrdersByTimestampThenSource) {
    struct row {
        std::array<int, 2> a, b;  // (timestamp, source)
        bool a_more_recent, b_more_recent;
    };
    const row rows[] = {
        {{3, 1}, {2, 5}, true, false},
        {{2, 1}, {2, 0}, true, false},
        {{2, 1}, {2, 1}, false, false},
    };
    for (const row& r : rows) {
        const message a = write_record(r.a[0], r.a[1]);
        const message b = write_record(r.b[0], r.b[1]);
        EXPECT_EQ(lessRecentTimestamp(a, b), r.a_more_recent);
        EXPECT_EQ(lessRecentTimestamp(b, a), r.b_more_recent);
    }
}

TEST_F(Ordering, QueueGivesUpLeastRecentFirstWhateverTheInsertionOrder) {
    std::array<std::array<int, 2>, 3> order = {{{2, 0}, {2, 5}, {3, 1}}};
    const auto expected = order;
    do {
        attiyawelch_queue q;
        for (const auto& w : order) queue_write(q, write_record(w[0], w[1]));
        for (const auto& want : expected) {
            ASSERT_FALSE(q.empty());
            const message front = q.front();
            const message taken = take_front(q);
            EXPECT_EQ(taken.timestamp(), front.timestamp());
            EXPECT_EQ(taken.source(), front.source());
            EXPECT_EQ(taken.timestamp(), want[0]);
            EXPECT_EQ(taken.source(), want[1]);
        }
        EXPECT_TRUE(q.empty());
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(Ordering, PrintqueueListsStorageOrderWithTheOwnRank) {
    struct row {
        std::vector<std::array<int, 2>> records;
        std::string line;
    };
    const row rows[] = {
        {{}, "\n"},
        {{{4, 0}, {3, 2}}, "[q](1,4,0) [q](1,3,2) \n"},
    };
    for (const row& r : rows) {
        attiyawelch_queue q;
        for (const auto& w : r.records) q.push_back(write_record(w[0], w[1]));
        testing::internal::CaptureStdout();
        printqueue(q, as(1, 3), "q");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.line);
    }
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        attiyawelch_seq_factory factory(argc, argv);
        the_factory = &factory;
        result = RUN_ALL_TESTS();
    }
    return result;
}
