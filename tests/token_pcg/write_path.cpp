// Each process in turn writes one variable: the broadcast goes to every other
// rank in ascending order, every other process acknowledges exactly once, and
// when write() returns every copy already holds the value. Built for both forms.
#include "mpi_recorder.h"
#include "protocol_under_test.h"
#include "scenario.h"

int main(int argc, char** argv) {
    {
        token_pcg_factory f(argc, argv);
        auto* x = f.create_shared_variable();
        f.create_shared_array(3);  // more tokens on the ring
        const int xid = 0;
        f.initialize_memory();

        for (int round = 0; round < 3; ++round) {
            for (int writer = 0; writer < f.numprocs; ++writer) {
                const int v = 1000 * round + 100 + writer;
                MPI_Barrier(MPI_COMM_WORLD);
                recorder::start();
                MPI_Barrier(MPI_COMM_WORLD);
                if (f.rank == writer) {
                    CHECK_EQ(x->write(v), 0);
                    CHECK_EQ(x->read(), v);
                    std::vector<int> dests;
                    for (const auto& m : recorder::sends_with_tag(TOKEN_PCG_WRITE)) {
                        dests.push_back(m.dest);
                        CHECK(!m.blocking);
                        CHECK(m.from_dsm_thread);
                        CHECK(m.count == 3 && m.data[0] == xid && m.data[1] == v &&
                              m.data[2] == TOKEN_PCG_WRITE);
                    }
                    CHECK(dests == scenario::others(writer, f.numprocs));
                }
                MPI_Barrier(MPI_COMM_WORLD);  // the write has returned on the writer
                CHECK_EQ(x->read(), v);
                int acks = 0;
                for (const auto& m : recorder::sends_with_tag(TOKEN_PCG_WRITEACK)) {
                    CHECK_EQ(m.dest, writer);
                    CHECK(m.blocking);
                    CHECK(m.data[0] == xid && m.data[1] == v && m.data[2] == TOKEN_PCG_WRITEACK);
                    ++acks;
                }
                CHECK_EQ(acks, f.rank == writer ? 0 : 1);
                CHECK_EQ(scenario::reduce(acks, MPI_SUM), f.numprocs - 1);
            }
        }
    }
    return scenario::exit_status();
}
