// Rank 1 sends rank 0's DSM thread a write to a variable that no process
// created. Rank 0 must say so and end the job rather than throw or go on; the
// test passes on that message, and the timeout catches a hang.
#include "token_seq.h"

int main(int argc, char** argv) {
    token_seq_factory f(argc, argv);
    f.create_shared_variable();
    f.initialize_memory();
    if (f.rank == 1) {
        int record[2] = {99, 5};
        MPI_Send(record, 2, MPI_INT, 0, TOKEN_SEQ_WRITE, MPI_COMM_WORLD);
    }
    MPI_Barrier(MPI_COMM_WORLD);
    return 0;
}
