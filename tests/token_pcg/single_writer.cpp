// Single-writer variables have no token at all, yet their writes complete:
// each is broadcast at once. Every process writes its own variable many times.
#include "mpi_recorder.h"
#include "scenario.h"
#include "token_pcg_poll.h"

int main(int argc, char** argv) {
    {
        token_pcg_factory f(argc, argv);
        auto* own = f.create_shared_array(f.numprocs);
        for (int i = 0; i < f.numprocs; ++i) own->at(i)->restrict_writer(i);
        recorder::start();
        f.initialize_memory();

        const int writes = 50;
        for (int k = 1; k <= writes; ++k) CHECK_EQ(own->at(f.rank)->write(k), 0);
        MPI_Barrier(MPI_COMM_WORLD);

        for (int i = 0; i < f.numprocs; ++i) CHECK_EQ(own->at(i)->read(), writes);
        CHECK(recorder::sends_with_tag(TOKEN_PCG_TOKEN).empty());
        const auto broadcasts = recorder::sends_with_tag(TOKEN_PCG_WRITE);
        CHECK_EQ(broadcasts.size(), static_cast<std::size_t>(writes * (f.numprocs - 1)));
        for (const auto& m : broadcasts) CHECK_EQ(m.data[0], f.rank);
    }
    return scenario::exit_status();
}
