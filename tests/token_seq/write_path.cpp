// One write, seen from every side. Each process in turn writes x: its DSM
// thread sends {id, value} to every other rank in ascending order by blocking
// sends, every other process stores it and sends the record back once, and
// when write() returns the last acknowledgement is in and every copy holds
// the value. Then rank 1 holds its factory lock, so that its DSM thread can
// neither store nor acknowledge rank 0's next write: until it lets go, that
// write has not returned, rank 0's own copy holds the old value, rank 0 keeps
// the token, and every other process already holds the new value.
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "eventually.h"
#include "mpi_recorder.h"
#include "scenario.h"
#include "token_seq.h"

namespace {

int acks_received() {
    int acks = 0;
    for (const auto& e : recorder::other_thread_events())
        acks += e.receive && e.tag == TOKEN_SEQ_WRITEACK;
    return acks;
}

// Whether the DSM thread sent the token on after its first write record.
bool passed_after_broadcast() {
    bool broadcast = false;
    for (const auto& e : recorder::other_thread_events()) {
        if (!e.receive && e.tag == TOKEN_SEQ_WRITE) broadcast = true;
        if (broadcast && !e.receive && e.tag == TOKEN_SEQ_TOKEN) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    {
        token_seq_factory f(argc, argv);
        auto* x = f.create_shared_variable();
        f.create_shared_array(2);
        const int xid = 0;
        f.initialize_memory();
        const int me = f.rank, n = f.numprocs;

        for (int round = 0; round < 3; ++round) {
            for (int writer = 0; writer < n; ++writer) {
                // In the second round every writer writes 100: from the second
                // writer on, the value x already holds.
                const int v = round == 1 ? 100 : 100 * round + writer;
                MPI_Barrier(MPI_COMM_WORLD);
                recorder::start();
                MPI_Barrier(MPI_COMM_WORLD);
                if (me == writer) {
                    CHECK_EQ(x->write(v), 0);
                    CHECK_EQ(acks_received(), n - 1);
                    CHECK_EQ(x->read(), v);
                    std::vector<int> dests;
                    for (const auto& m : recorder::sends_with_tag(TOKEN_SEQ_WRITE)) {
                        dests.push_back(m.dest);
                        CHECK(m.blocking && m.from_dsm_thread);
                        CHECK(m.count == 2 && m.data[0] == xid && m.data[1] == v);
                    }
                    CHECK(dests == scenario::others(me, n));
                }
                MPI_Barrier(MPI_COMM_WORLD);  // the write has returned on the writer
                CHECK_EQ(x->read(), v);
                int acks = 0;
                for (const auto& m : recorder::sends_with_tag(TOKEN_SEQ_WRITEACK)) {
                    CHECK_EQ(m.dest, writer);
                    CHECK(m.blocking && m.from_dsm_thread);
                    CHECK(m.count == 2 && m.data[0] == xid && m.data[1] == v);
                    ++acks;
                }
                CHECK_EQ(acks, me == writer ? 0 : 1);
                MPI_Barrier(MPI_COMM_WORLD);  // every read is done before the next writer writes
            }
        }

        if (n >= 2) {
            const int writer = 0, holdout = 1, old = x->read(), v = 999;
            if (me == holdout) f.lock.acquire();
            MPI_Barrier(MPI_COMM_WORLD);
            if (me == writer) {
                recorder::start();
                std::atomic<bool> returned{false};
                std::thread write_thread([&] {
                    x->write(v);
                    returned = true;
                });
                CHECK(eventually([&] {
                    return recorder::sends_with_tag(TOKEN_SEQ_WRITE).size() ==
                               static_cast<std::size_t>(n - 1) &&
                           acks_received() == n - 2;
                }));
                CHECK(!returned);
                CHECK_EQ(x->read(), old);
                CHECK(!passed_after_broadcast());
                MPI_Barrier(MPI_COMM_WORLD);
                write_thread.join();
                CHECK_EQ(x->read(), v);
            } else if (me == holdout) {
                MPI_Barrier(MPI_COMM_WORLD);
                f.lock.release();
            } else {
                CHECK(eventually([&] { return x->read() == v; }));
                MPI_Barrier(MPI_COMM_WORLD);
            }
            MPI_Barrier(MPI_COMM_WORLD);
            CHECK_EQ(x->read(), v);
            MPI_Barrier(MPI_COMM_WORLD);
        }
    }
    return scenario::exit_status();
}
