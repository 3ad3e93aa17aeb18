// What the receive-driven form promises, shown by what every process reads.
// Program order: each process writes data then flag, 1, 2, ..., while it
// reads every other process's flag and then data; a flag never goes back and
// the data is never older than the flag. Coherence: every process writes z at
// once, round after round; once every write has returned, every copy of z
// holds the same value, one of those written. (The polling form lets a token
// move on before its write is acknowledged, and there copies can stay apart.)
#include <vector>

#include "scenario.h"
#include "token_pcg_recv.h"

int main(int argc, char** argv) {
    {
        token_pcg_factory f(argc, argv);
        const int me = f.rank, n = f.numprocs;
        auto* data = f.create_shared_array(n);
        auto* flag = f.create_shared_array(n);
        auto* z = f.create_shared_variable();
        f.initialize_memory();

        const int writes = 60;
        std::vector<int> last_flag(n, 0);
        for (int i = 1; i <= writes; ++i) {
            data->at(me)->write(i);
            flag->at(me)->write(i);
            for (int q : scenario::others(me, n)) {
                const int fl = flag->at(q)->read();
                const int d = data->at(q)->read();
                CHECK(fl >= last_flag[q]);
                CHECK(d >= fl);
                last_flag[q] = fl;
            }
        }
        // A write returns once every copy holds it.
        MPI_Barrier(MPI_COMM_WORLD);
        for (int q = 0; q < n; ++q)
            CHECK(flag->at(q)->read() == writes && data->at(q)->read() == writes);

        const int rounds = 60;
        int apart = 0;
        for (int round = 1; round <= rounds; ++round) {
            MPI_Barrier(MPI_COMM_WORLD);
            z->write(1000 * round + me);
            MPI_Barrier(MPI_COMM_WORLD);
            const int v = z->read();
            CHECK(v >= 1000 * round && v < 1000 * round + n);
            // Both reductions follow every read, so no write of the next
            // round can race them.
            if (scenario::reduce(v, MPI_MIN) != scenario::reduce(v, MPI_MAX)) ++apart;
        }
        CHECK_EQ(apart, 0);
    }
    return scenario::exit_status();
}
