// Rank 1 sends rank 0's DSM thread a write to a variable that no process
// created. Rank 0 must say so and end the job rather than throw or go on; the
// test passes on that message, and the timeout catches a hang.
#include "token_seq.h"

int main(int argc, char** argv) {
    token_seq_factory f(argc, argv);
    auto* x = f.create_shared_variable();
    f.initialize_memory();
    if (f.rank == 1) {
        int record[2] = {99, 5};
        MPI_Send(record, 2, MPI_INT, 0, TOKEN_SEQ_WRITE, MPI_COMM_WORLD);
        // The write record follows the bad one to rank 0, so this write can
        // complete only if rank 0 went on past the bad record; rank 0 meanwhile
        // waits in the closing barrier, so it cannot shut down first.
        x->write(1);
    }
    return 0;
}
