// Rank 1 sends rank 0's DSM thread a write to a variable that no process
// created. Rank 0 must say so and end the job rather than go on or stall; the
// test passes on that message, and the timeout catches a hang.
#include "attiyawelch_seq.h"

int main(int argc, char** argv) {
    attiyawelch_seq_factory f(argc, argv);
    auto* x = f.create_shared_variable();
    f.initialize_memory();
    if (f.rank == 1) {
        int record[5] = {ATTIYAWELCH_SEQ_WRITE, 99, 5, 1, 1};
        MPI_Send(record, 5, MPI_INT, 0, ATTIYAWELCH_SEQ_WRITE, MPI_COMM_WORLD);
    }
    MPI_Barrier(MPI_COMM_WORLD);
    // This write is stable at rank 0 only after rank 1 has announced clock 1,
    // which it does after the bad record, so rank 0 meets that record first.
    if (f.rank == 0) x->write(1);
    return 0;
}
