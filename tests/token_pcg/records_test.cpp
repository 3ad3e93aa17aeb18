// The token PC-G records, the local-write signal and the ring successor need
// no second process.
#include <gtest/gtest.h>

#include <string>

#include "token_pcg_poll.h"

using record = token_pcg_factory::message;

// Copies the three ints in record order, variable id, value, tag, so one comparison covers the
// whole record and a failure prints all of it.
static std::vector<int> fields(const record& m) { return {m.fields[0], m.fields[1], m.fields[2]}; }

TEST(TokenPcgRecords, BuildersFillVariableValueAndTag) {
    record token, write, ack;
    // A token has no value of its own, so the id fills both of the first two fields: 7 gives 7, 7
    // and the tag.
    token.prep_token(7);
    EXPECT_EQ(fields(token), (std::vector<int>{7, 7, TOKEN_PCG_TOKEN}));
    write.prep_write(3, 42);
    EXPECT_EQ(fields(write), (std::vector<int>{3, 42, TOKEN_PCG_WRITE}));
    ack.prep_ack(write);  // echoes the acknowledged write
    EXPECT_EQ(fields(ack), (std::vector<int>{3, 42, TOKEN_PCG_WRITEACK}));
    EXPECT_EQ(ack.variableid(), 3);
    EXPECT_EQ(ack.value(), 42);
}

TEST(TokenPcgRecords, TagNamesAndTagsOutsideTheTable) {
    // The position in this array is the tag number, so the order must follow the tag constants.
    const char* names[] = {"token", "write", "writeack", "donethread", "local_write"};
    record m;
    for (int tag = 0; tag < 5; ++tag) {
        m.fields[2] = tag;
        EXPECT_STREQ(m.tag_string(), names[tag]);
    }
    // -1 and 5 sit just outside the valid range 0 to 4, so a bounds check that is off by one at
    // either end fails here.
    for (int tag : {-1, 5, 7, 1 << 20}) {
        m.fields[2] = tag;
        EXPECT_STREQ(m.tag_string(), "unknown") << "tag " << tag;
    }
}

TEST(TokenPcgRecords, ImmediateMessageWaitWithoutSendIsANoOp) {
    token_pcg_factory::immediate_message slot;
    EXPECT_FALSE(slot.pending);
    slot.wait();  // MPI is not even initialised here: no MPI call may happen
    slot.wait();
    EXPECT_FALSE(slot.pending);
}

TEST(TokenPcgRecords, LocalWriteSignalKeepsItsValuesWhenReset) {
    token_pcg_factory::local_write_signal s;
    EXPECT_FALSE(s.pending);
    // -1 is an ordinary value to write; only the pending flag tells whether a write is posted.
    s.post_write(5, -1);
    EXPECT_TRUE(s.pending);
    s.reset_signal();
    EXPECT_FALSE(s.pending);
    EXPECT_EQ(s.variableid, 5);
    EXPECT_EQ(s.value, -1);
}

TEST(TokenPcgRecords, RingSuccessor) {
    // The last rank wraps to 0, as in 2 of 3, and a process alone is its own successor.
    struct {
        int rank, procs, successor;
    } cases[] = {{0, 3, 1}, {1, 3, 2}, {2, 3, 0}, {0, 1, 0}, {3, 4, 0}};
    for (const auto& c : cases) EXPECT_EQ(next(c.rank, c.procs), c.successor);
}
