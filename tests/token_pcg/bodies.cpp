// Starts one of the alternative thread bodies (argv[1]: flooder or olda) in
// place of the DSM thread, on three variables, and hands it two records with
// tags 3 and 4 from its own rank. The body never ends: the job runs with
// every send and receive of the body printed, is stopped from outside, and
// the checker replays what each process did.
#include <pthread.h>

#include <cstring>

#include "mpi_recorder.h"
#include "token_pcg_poll.h"

int main(int argc, char** argv) {
    auto* factory = new token_pcg_factory(argc, argv);  // never destroyed: the body never ends
    factory->create_shared_array(3);
    factory->numvars = 3;  // what initialize_memory() would fix
    recorder::start();
    recorder::print_calls();
    const bool flooder = argc > 1 && std::strcmp(argv[1], "flooder") == 0;
    pthread_t body;
    pthread_create(&body, nullptr,
                   flooder ? token_pcg_dsm_thread_flooder : token_pcg_dsm_thread_olda, factory);
    for (int tag : {TOKEN_PCG_DONETHREAD, TOKEN_PCG_LOCAL_WRITE}) {
        int record[3] = {tag, tag, tag};
        MPI::COMM_WORLD.Send(record, 3, MPI::INT, factory->rank, tag);
    }
    pthread_join(body, nullptr);
    return 0;
}
