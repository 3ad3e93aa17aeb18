// A record with an unknown tag reaches the DSM thread, which reports it once
// and goes on serving writes. Run under the output checker.
#include "protocol_under_test.h"
#include "scenario.h"

int main(int argc, char** argv) {
    {
        token_pcg_factory f(argc, argv);
        auto* x = f.create_shared_variable();
        f.initialize_memory();
        int record[3] = {0, 0, 7};
        MPI::COMM_WORLD.Send(record, 3, MPI::INT, f.rank, 7);  // to the own DSM thread
        for (int writer = 0; writer < f.numprocs; ++writer) {
            if (f.rank == writer) CHECK_EQ(x->write(writer + 1), 0);
            MPI_Barrier(MPI_COMM_WORLD);
            CHECK_EQ(x->read(), writer + 1);
            MPI_Barrier(MPI_COMM_WORLD);  // every read is done before the next writer writes
        }
    }
    return scenario::exit_status();
}
