// While nobody writes, the tokens keep moving: every token record {v, v, 0}
// goes to the ring successor by a blocking send, rank 0 starts by passing the
// tokens in cursor order, and a single-writer variable never has a token.
#include <chrono>
#include <thread>

#include "mpi_recorder.h"
#include "scenario.h"
#include "token_pcg_poll.h"

int main(int argc, char** argv) {
    {
        token_pcg_factory f(argc, argv);
        const int shared = 3;
        f.create_shared_array(shared);
        f.create_shared_variable()->restrict_writer(0);  // id 3: single writer, no token
        recorder::start();
        f.initialize_memory();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        MPI_Barrier(MPI_COMM_WORLD);

        const auto tokens = recorder::sends_with_tag(TOKEN_PCG_TOKEN);
        for (const auto& m : tokens) {
            CHECK_EQ(m.dest, f.next());
            CHECK(m.blocking);
            CHECK(m.from_dsm_thread);
            CHECK(m.count == 3 && m.data[0] == m.data[1] && m.data[2] == TOKEN_PCG_TOKEN);
            CHECK(m.data[0] >= 0 && m.data[0] < shared);
        }
        CHECK(tokens.size() >= static_cast<std::size_t>(shared));
        if (f.rank == 0 && tokens.size() >= 3) {
            CHECK(tokens[0].data[0] == 0 && tokens[1].data[0] == 1 && tokens[2].data[0] == 2);
        }
        CHECK(recorder::sends_with_tag(TOKEN_PCG_WRITE).empty());
    }
    return scenario::exit_status();
}
