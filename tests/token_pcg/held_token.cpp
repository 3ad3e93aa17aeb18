// Polling form, one variable (so every poll's token step looks at its token):
// a write armed while its token is here is not broadcast until the token has
// been around the ring and back; and after a broadcast the token leaves at
// its next cursor visit, while the acknowledgements are still outstanding.
#include <cstddef>

#include "call_log.h"
#include "scenario.h"
#include "token_pcg_poll.h"

using call_log::call;

int main(int argc, char** argv) {
    {
        token_pcg_factory f(argc, argv);
        auto* x = f.create_shared_variable();
        const int xid = 0;
        recorder::start();
        if (f.rank == 0) {
            // write() of 7, handed over before the DSM thread's first poll:
            // the lock is held from before the thread starts, so that poll
            // finds the write posted while rank 0 still holds the token.
            mutex_guard guard(f.lock);
            f.initialize_memory();
            f.write_signal.post_write(xid, 7);
            f.await_own_write();
        } else {
            f.initialize_memory();
        }
        if (f.rank == 0) {
            const auto calls = call_log::dsm_calls();
            const std::size_t first_send =
                call_log::find(calls, 0, [](const call& c) { return c.kind == call::send; });
            const std::size_t back = call_log::find(calls, first_send, [&](const call& c) {
                return call_log::is_receive(c, TOKEN_PCG_TOKEN, xid);
            });
            const std::size_t broadcast = call_log::find(calls, 0, [&](const call& c) {
                return call_log::is_send(c, TOKEN_PCG_WRITE, xid);
            });
            CHECK(first_send < calls.size() &&
                  call_log::is_send(calls[first_send], TOKEN_PCG_TOKEN, xid));
            CHECK(back < broadcast && broadcast < calls.size());
        }
        MPI_Barrier(MPI_COMM_WORLD);
        CHECK_EQ(x->read(), 7);
        MPI_Barrier(MPI_COMM_WORLD);

        // Every acknowledgement now comes 300 ms late.
        recorder::delay_blocking_sends(TOKEN_PCG_WRITEACK, 300);
        recorder::start();
        MPI_Barrier(MPI_COMM_WORLD);
        const int writer = f.numprocs - 1;
        if (f.rank == writer) {
            CHECK_EQ(x->write(8), 0);
            const auto calls = call_log::dsm_calls();
            const std::size_t broadcast = call_log::find(calls, 0, [&](const call& c) {
                return call_log::is_send(c, TOKEN_PCG_WRITE, xid);
            });
            const std::size_t token_left = call_log::find(calls, broadcast, [&](const call& c) {
                return call_log::is_send(c, TOKEN_PCG_TOKEN, xid);
            });
            const std::size_t first_ack = call_log::find(calls, broadcast, [&](const call& c) {
                return c.kind == call::receive && c.tag == TOKEN_PCG_WRITEACK;
            });
            CHECK(broadcast < token_left && token_left < first_ack && first_ack < calls.size());
        }
        MPI_Barrier(MPI_COMM_WORLD);
        CHECK_EQ(x->read(), 8);
    }
    return scenario::exit_status();
}
