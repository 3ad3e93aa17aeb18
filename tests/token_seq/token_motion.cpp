// The one token's motion, checked against the token rules on every process:
// while nobody writes it visits 0, 1, 2, 0, ... by blocking sends; rank 0's
// first write, handed over at once, waits for the token to come back around;
// a process that writes twice in a row waits for a full circuit in between,
// a variable declared single-writer included, and a record of unknown kind
// changes nothing.
#include <chrono>
#include <thread>

#include "eventually.h"
#include "mpi_recorder.h"
#include "scenario.h"
#include "token_rules.h"
#include "token_seq.h"

int main(int argc, char** argv) {
    {
        token_seq_factory f(argc, argv);
        auto* x = f.create_shared_variable();
        auto* y = f.create_shared_variable();
        y->restrict_writer(0);  // this protocol has no single-writer variables
        recorder::start();
        f.initialize_memory();
        const int me = f.rank, n = f.numprocs;

        if (me == 0) CHECK_EQ(x->write(1), 0);
        // While nobody writes, the token keeps coming round.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        CHECK(eventually([] { return recorder::sends_with_tag(TOKEN_SEQ_TOKEN).size() >= 3; }));
        for (const auto& m : recorder::sends_with_tag(TOKEN_SEQ_TOKEN))
            CHECK(m.blocking && m.from_dsm_thread && m.count == 2);

        MPI_Barrier(MPI_COMM_WORLD);
        int unknown[2] = {0, 0};
        MPI_Send(unknown, 2, MPI_INT, me, 7, MPI_COMM_WORLD);  // to the own DSM thread
        CHECK_EQ(y->write(10 * me + 1), 0);
        CHECK_EQ(y->write(10 * me + 2), 0);
        MPI_Barrier(MPI_COMM_WORLD);

        const token_traffic all = check_token_rules(recorder::other_thread_events(), me, n);
        CHECK_EQ(all.own_writes, me == 0 ? 3 : 2);
        CHECK(!y->restricted_writes());
        CHECK_EQ(x->read(), 1);
        MPI_Barrier(MPI_COMM_WORLD);
    }
    return scenario::exit_status();
}
