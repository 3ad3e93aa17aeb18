// Receive-driven form, one write at a time, each process writing in turn: the
// writer's DSM thread receives its local-write record from its own rank,
// broadcasts right after the variable's token arrives (before its next
// receive, to every other rank in ascending order, non-blocking), keeps that
// token while acknowledgements are outstanding and passes it on right after
// the last one. restrict_writer(0) changes nothing: the restricted variable's
// writes wait for its token too.
#include <cstddef>
#include <vector>

#include "call_log.h"
#include "scenario.h"
#include "token_pcg_recv.h"

namespace {

using call_log::call;

bool is_receive(const call& c) { return c.kind == call::receive; }

// Re-reads the DSM thread's calls until pred holds of them (at most 20 s).
template <class Pred>
std::vector<call> calls_once(Pred pred) {
    const double deadline = MPI_Wtime() + 20.0;
    std::vector<call> calls = call_log::dsm_calls();
    while (!pred(calls) && MPI_Wtime() < deadline) calls = call_log::dsm_calls();
    return calls;
}

// Checks the road of the write of v to variable id on the writer, whose
// write() has returned.
void check_road(token_pcg_factory& f, int id, int v) {
    const int acks_due = f.numprocs - 1;
    // The index after the last acknowledgement of the write, from `from` on.
    auto after_acks = [&](const std::vector<call>& calls, std::size_t from) {
        int seen = 0;
        for (std::size_t k = from; k < calls.size(); ++k)
            if (is_receive(calls[k]) && calls[k].tag == TOKEN_PCG_WRITEACK && ++seen == acks_due)
                return k + 1;
        return calls.size();
    };
    // Wait until the DSM thread has gone on to its next receive after the
    // last acknowledgement: the token must have left by then.
    const auto calls = calls_once([&](const std::vector<call>& c) {
        return call_log::find(c, after_acks(c, 0), is_receive) < c.size();
    });

    const std::size_t armed = call_log::find(calls, 0, [&](const call& c) {
        return call_log::is_receive(c, TOKEN_PCG_LOCAL_WRITE, id) && c.source == f.rank &&
               c.data[1] == v;
    });
    const std::size_t token = call_log::find(
        calls, armed, [&](const call& c) { return call_log::is_receive(c, TOKEN_PCG_TOKEN, id); });
    const std::size_t next_receive = call_log::find(calls, token + 1, is_receive);
    const std::size_t acked = after_acks(calls, token);
    const std::size_t passed = call_log::find(calls, acked, is_receive);
    if (!CHECK(armed < token && passed < calls.size())) return;

    std::vector<int> dests;
    for (std::size_t k = 0; k < calls.size(); ++k) {
        const call& c = calls[k];
        if (c.kind != call::send) continue;
        if (c.tag == TOKEN_PCG_WRITE) {
            // Only right after the token's arrival.
            CHECK(k > token && k < next_receive);
            CHECK(!c.blocking && c.data[0] == id && c.data[1] == v);
            dests.push_back(c.dest);
        }
        // The token stays from its arrival until the write is complete.
        if (call_log::is_send(c, TOKEN_PCG_TOKEN, id)) CHECK(k < token || k > acked);
    }
    CHECK(dests == scenario::others(f.rank, f.numprocs));
    // ... and leaves before the next receive after the last acknowledgement.
    bool left = false;
    for (std::size_t k = acked; k < passed; ++k)
        left = left || (call_log::is_send(calls[k], TOKEN_PCG_TOKEN, id) &&
                        calls[k].dest == f.next() && !calls[k].blocking);
    CHECK(left);
    // Every other token that arrives, also during the write, leaves before the
    // next receive.
    for (std::size_t k = 0; k < passed; ++k) {
        if (k == token || !call_log::is_receive(calls[k], TOKEN_PCG_TOKEN, calls[k].data[0]))
            continue;
        bool on = false;
        for (std::size_t j = k + 1; j < calls.size() && !is_receive(calls[j]); ++j)
            on = on || call_log::is_send(calls[j], TOKEN_PCG_TOKEN, calls[k].data[0]);
        CHECK(on);
    }
    CHECK(call_log::buffers_reused_only_after_completion(recorder::calls()));
}

}  // namespace

int main(int argc, char** argv) {
    {
        token_pcg_factory f(argc, argv);
        auto* x = f.create_shared_variable();
        auto* y = f.create_shared_variable();
        y->restrict_writer(0);
        f.create_shared_array(2);  // more tokens on the ring
        f.initialize_memory();

        for (auto* var : {x, y}) {
            const int id = var == x ? 0 : 1;
            for (int writer = 0; writer < f.numprocs; ++writer) {
                const int v = 100 * id + 10 + writer;
                MPI_Barrier(MPI_COMM_WORLD);
                recorder::start();
                MPI_Barrier(MPI_COMM_WORLD);
                if (f.rank == writer) {
                    CHECK_EQ(var->write(v), 0);
                    CHECK_EQ(var->read(), v);
                    check_road(f, id, v);
                }
                MPI_Barrier(MPI_COMM_WORLD);
                CHECK_EQ(var->read(), v);
                MPI_Barrier(MPI_COMM_WORLD);  // every read is done before the next write
            }
        }
    }
    return scenario::exit_status();
}
