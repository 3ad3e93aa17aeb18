// The write-timing shape, in both forms: a variable declared single-writer and
// left alone, and one variable that every process writes many times.
// Afterwards the first reads 0 and the second some process's rank, on every
// process.
#include "protocol_under_test.h"
#include "scenario.h"

int main(int argc, char** argv) {
    {
        token_pcg_factory f(argc, argv);
        auto* alone = f.create_shared_variable();
        auto* contended = f.create_shared_variable();
        alone->restrict_writer(0);
        f.initialize_memory();
        for (int i = 0; i < 300; ++i) {
            contended->write(f.rank);
            const int seen = contended->read();
            CHECK(seen >= 0 && seen < f.numprocs);
        }
        MPI_Barrier(MPI_COMM_WORLD);
        CHECK_EQ(alone->read(), 0);
        const int last = contended->read();
        CHECK(last >= 0 && last < f.numprocs);
    }
    return scenario::exit_status();
}
