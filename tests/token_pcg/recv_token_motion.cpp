// Receive-driven form, while nobody writes: before its first receive rank 0
// passes the tokens of variables 0, 1 and 2 to its successor, in that order,
// by non-blocking sends; every process passes each token it receives on
// before its next receive; and a send buffer is reused only after its last
// send completed. restrict_writer() changes nothing: variable 2 has a token.
#include <chrono>
#include <thread>
#include <vector>

#include "call_log.h"
#include "scenario.h"
#include "token_pcg_recv.h"

int main(int argc, char** argv) {
    {
        token_pcg_factory f(argc, argv);
        const int shared = 3;
        f.create_shared_array(shared);
        f.variables.at(2)->restrict_writer(0);
        recorder::start();
        f.initialize_memory();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        MPI_Barrier(MPI_COMM_WORLD);

        const auto calls = call_log::dsm_calls();
        for (const auto& c : calls) {
            if (c.kind != call_log::call::send) continue;
            CHECK_EQ(c.tag, TOKEN_PCG_TOKEN);
            CHECK_EQ(c.dest, f.next());
            CHECK(!c.blocking);
            CHECK(c.count == 3 && c.data[0] == c.data[1] && c.data[0] >= 0 && c.data[0] < shared);
        }
        if (f.rank == 0) {
            const bool first_three = calls.size() >= 3 && call_log::is_send(calls[0], 0, 0) &&
                                     call_log::is_send(calls[1], 0, 1) &&
                                     call_log::is_send(calls[2], 0, 2);
            CHECK(first_three);
        }
        // Between a token's arrival and the next receive: that token leaves,
        // and nothing else does. The last receive may not be answered yet.
        std::size_t tokens_seen = 0;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].kind != call_log::call::receive) continue;
            const std::size_t next_receive = call_log::find(
                calls, i + 1, [](const auto& c) { return c.kind == call_log::call::receive; });
            if (next_receive == calls.size()) break;
            CHECK_EQ(calls[i].tag, TOKEN_PCG_TOKEN);
            ++tokens_seen;
            std::vector<int> passed;
            for (std::size_t k = i + 1; k < next_receive; ++k)
                if (calls[k].kind == call_log::call::send) passed.push_back(calls[k].data[0]);
            CHECK(passed == std::vector<int>{calls[i].data[0]});
        }
        CHECK(tokens_seen >= static_cast<std::size_t>(shared));
        CHECK(call_log::buffers_reused_only_after_completion(recorder::calls()));
    }
    return scenario::exit_status();
}
