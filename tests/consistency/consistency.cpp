// Consistency, shown by what every process reads. Built once per protocol
// module that keeps the copies of a variable equal.
// Store buffering (sequentially consistent protocols only): every process
// writes its own cell and then reads every other cell; of any two processes,
// at least one sees the other's write.
// Program order: each process writes data then flag, 1, 2, ..., while it reads
// every other process's flag and then data; a flag never goes back and the
// data is never older than the flag. Contention: all processes write z at
// once; once each has seen every writer's next write, every copy of z holds
// the same value, one of those written.
#include <cstddef>
#include <vector>

#include "eventually.h"
#include "protocol_under_test.h"
#include "scenario.h"

namespace {

const int writes = 60;
const int rounds = 40;

}  // namespace

int main(int argc, char** argv) {
    {
        factory_under_test f(argc, argv);
        const int me = f.rank, n = f.numprocs;
        auto* cell = f.create_shared_array(n);
        auto* data = f.create_shared_array(n);
        auto* flag = f.create_shared_array(n);
        auto* z = f.create_shared_variable();
        auto* seen = f.create_shared_array(n);  // the round each process has finished writing
        f.initialize_memory();

        for (int round = 1; is_sequentially_consistent && round <= rounds; ++round) {
            MPI_Barrier(MPI_COMM_WORLD);
            cell->at(me)->write(round);
            std::vector<int> saw(n);  // saw[q]: this round's write of q was visible
            for (int q = 0; q < n; ++q) saw[q] = cell->at(q)->read() == round;
            std::vector<int> all(static_cast<std::size_t>(n) * n);
            MPI_Allgather(saw.data(), n, MPI_INT, all.data(), n, MPI_INT, MPI_COMM_WORLD);
            for (int p = 0; p < n; ++p)
                for (int q = p + 1; q < n; ++q) CHECK(all[p * n + q] || all[q * n + p]);
        }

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
        for (int q = 0; q < n; ++q) {
            CHECK(eventually([&] { return flag->at(q)->read() == writes; }));
            CHECK_EQ(data->at(q)->read(), writes);
        }

        for (int round = 1; round <= rounds; ++round) {
            MPI_Barrier(MPI_COMM_WORLD);
            z->write(1000 * round + me);
            seen->at(me)->write(round);
            // Each writer's z write comes before its `seen` write everywhere.
            for (int q = 0; q < n; ++q)
                CHECK(eventually([&] { return seen->at(q)->read() == round; }));
            const int v = z->read();
            CHECK(v >= 1000 * round && v < 1000 * round + n);
            CHECK_EQ(scenario::reduce(v, MPI_MIN), scenario::reduce(v, MPI_MAX));
        }
    }
    return scenario::exit_status();
}
