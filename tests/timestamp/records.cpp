// What the protocol sends, seen through the recorder.
// Every process writes x once, in rank order: the writer's application thread
// sends only the local-write record, to its own rank; its DSM thread sends the
// stamped write to every other rank in ascending order; every other process,
// whose clock that write raises, announces the new clock to every other rank.
// Then rank 1 hands rank 0's DSM thread a record of unknown kind and a write
// stamped exactly rank 0's clock: rank 0 sends nothing for either, and only
// the write is applied.
#include <array>
#include <cstddef>
#include <initializer_list>

#include "attiyawelch_seq.h"
#include "eventually.h"
#include "mpi_recorder.h"
#include "scenario.h"

namespace {

// Whether the record's first ints are `head`.
bool starts_with(const recorder::sent_message& m, std::initializer_list<int> head) {
    std::size_t i = 0;
    for (int v : head)
        if (m.data[i++] != v) return false;
    return m.count == 5;
}

}  // namespace

int main(int argc, char** argv) {
    {
        attiyawelch_seq_factory f(argc, argv);
        auto* x = f.create_shared_variable();
        auto* y = f.create_shared_variable();
        const int xid = 0, yid = 1;
        f.initialize_memory();
        const int me = f.rank, n = f.numprocs;
        recorder::start();

        for (int writer = 0; writer < n; ++writer) {
            MPI_Barrier(MPI_COMM_WORLD);
            if (me != writer) continue;
            const std::size_t first = recorder::sends().size();
            const int v = 100 + writer;
            CHECK_EQ(x->write(v), 0);
            CHECK_EQ(x->read(), v);
            // Every earlier write raised this clock by one; the write adds one.
            const int stamp = writer + 1;
            int handed_over = 0;
            std::vector<int> dests;
            const auto sent = recorder::sends();
            for (std::size_t i = first; i < sent.size(); ++i) {
                const auto& m = sent[i];
                if (!m.from_dsm_thread) {
                    ++handed_over;
                    CHECK(!m.blocking && m.dest == me && m.tag == ATTIYAWELCH_SEQ_LOCAL_WRITE);
                    CHECK(starts_with(m, {ATTIYAWELCH_SEQ_LOCAL_WRITE, xid, v, me}));
                } else if (m.tag == ATTIYAWELCH_SEQ_WRITE) {
                    dests.push_back(m.dest);
                    CHECK(m.blocking);
                    CHECK(starts_with(m, {ATTIYAWELCH_SEQ_WRITE, xid, v, me, stamp}));
                } else {
                    // Only a late announcement of an earlier write may overlap.
                    CHECK(m.tag == ATTIYAWELCH_SEQ_TIMESTAMP_UPDATE && m.data[4] < stamp);
                }
            }
            // With one process the hand-off is the only record of the write.
            CHECK_EQ(handed_over, 1);
            CHECK(dests == scenario::others(me, n));
        }

        // Rank 0 writes again; that write is stable only once every process
        // has announced rank 0's new clock n + 1, so from then on rank 0 has
        // nothing left to send, and every clock it knows is n + 1.
        MPI_Barrier(MPI_COMM_WORLD);
        std::size_t quiet_from = 0;
        if (me == 0) {
            x->write(7);
            quiet_from = recorder::sends().size();
        }
        MPI_Barrier(MPI_COMM_WORLD);
        if (me == 1) {
            // Shaped like a write that would be stable at once.
            int unknown[5] = {7, xid, 99, 1, n + 1};
            MPI_Send(unknown, 5, MPI_INT, 0, 7, MPI_COMM_WORLD);
            int stamped[5] = {ATTIYAWELCH_SEQ_WRITE, yid, 55, 1, n + 1};
            MPI_Send(stamped, 5, MPI_INT, 0, ATTIYAWELCH_SEQ_WRITE, MPI_COMM_WORLD);
        }
        if (me == 0 && n > 1) {
            // Records of one sender arrive in order: once the write is
            // applied, the unknown record has been handled too.
            CHECK(eventually([&] { return y->read() == 55; }));
            CHECK_EQ(x->read(), 7);
            CHECK_EQ(recorder::sends().size(), quiet_from);
        }
        MPI_Barrier(MPI_COMM_WORLD);

        // The announcements of the first round, all sent before this process
        // announced n + 1: one per write of another process, to every other
        // rank, carrying that write's timestamp.
        std::vector<std::array<int, 2>> announced, expected;
        for (const auto& m : recorder::sends()) {
            if (m.tag != ATTIYAWELCH_SEQ_TIMESTAMP_UPDATE || m.data[4] > n) continue;
            CHECK(m.blocking && m.from_dsm_thread);
            CHECK(m.data[0] == ATTIYAWELCH_SEQ_TIMESTAMP_UPDATE && m.data[3] == me);
            announced.push_back({m.data[4], m.dest});
        }
        for (int writer : scenario::others(me, n))
            for (int dest : scenario::others(me, n)) expected.push_back({writer + 1, dest});
        CHECK(announced == expected);
    }
    return scenario::exit_status();
}
