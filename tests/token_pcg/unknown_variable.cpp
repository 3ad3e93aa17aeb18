// Rank 1 sends rank 0's DSM thread a record of the kind given as argument
// (write, writeack or token) for a variable that no process created. Rank 0
// must say so and end the job; the test passes on that message.
#include <cstdlib>

#include "protocol_under_test.h"

int main(int argc, char** argv) {
    const int tag = argc > 1 ? std::atoi(argv[1]) : TOKEN_PCG_WRITE;
    token_pcg_factory f(argc, argv);
    auto* x = f.create_shared_variable();
    f.initialize_memory();
    if (f.rank == 1) {
        int record[3] = {99, 5, tag};
        MPI_Send(record, 3, MPI_INT, 0, tag, MPI_COMM_WORLD);
        // The write record follows the bad one to rank 0, so this write can
        // complete only if rank 0 went on past the bad record.
        x->write(1);
    }
    return 0;
}
