// Token-ring message test, directly on MPI: numbered tokens circulate around
// the ring of processes, every arrival of a token is announced to every other
// process, and every announcement is answered. The program never ends by
// itself; it runs until the job is stopped from outside.
#include <mpi.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>

#include "ring_successor.h"

// The ring's own tag numbers; the record holds no kind field.
enum {
    TOKEN_RING_TOKEN = 0,
    TOKEN_RING_BROADCAST = 2,
    TOKEN_RING_REPLY = 3,
};

namespace {

// Starts `entry` as a joinable thread whose argument is a heap int holding
// `value`; the thread reads it once and nobody frees it.
pthread_t start_with_int(void* (*entry)(void*), int value) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
    pthread_t thread;
    pthread_create(&thread, &attr, entry, new int(value));
    pthread_attr_destroy(&attr);
    return thread;
}

}  // namespace

// The ring loop: one receive per turn. All tokens start at rank 0.
[[noreturn]] void token_pcg_thread(int tokens, int rank, int numprocs) {
    char* held = new char[static_cast<unsigned>(tokens)];
    for (int i = 0; i < tokens; ++i) held[i] = rank == 0;
    // The one buffer of every send and receive; words 1 and 2 carry nothing,
    // and start zeroed so that nothing indeterminate goes out.
    int record[3] = {};
    MPI::Status status;
    for (;;) {
        std::printf("%d\n", rank);
        for (int i = 0; i < tokens; ++i) {
            if (!held[i]) continue;
            record[0] = i;
            MPI::COMM_WORLD.Send(record, 3, MPI::INT, next(rank, numprocs), TOKEN_RING_TOKEN);
            held[i] = 0;
        }
        MPI::COMM_WORLD.Recv(record, 3, MPI::INT, MPI::ANY_SOURCE, MPI::ANY_TAG, status);
        switch (status.Get_tag()) {
            case TOKEN_RING_TOKEN:
                // A token number outside the table would write past it.
                if (record[0] < 0 || record[0] >= tokens) {
                    std::fprintf(stderr,
                                 "rank %d: token %d from rank %d, but there are %d tokens; "
                                 "aborting the job\n",
                                 rank, record[0], status.Get_source(), tokens);
                    MPI::COMM_WORLD.Abort(1);
                }
                held[record[0]] = 1;
                for (int d = 0; d < numprocs; ++d)
                    if (d != rank)
                        MPI::COMM_WORLD.Send(record, 3, MPI::INT, d, TOKEN_RING_BROADCAST);
                break;
            case TOKEN_RING_BROADCAST:
                MPI::COMM_WORLD.Send(record, 3, MPI::INT, status.Get_source(), TOKEN_RING_REPLY);
                break;
            default:  // a reply, or any other tag, changes nothing
                break;
        }
    }
}

extern "C" void* token_thread(void* arg) {
    const int rank = *static_cast<int*>(arg);
    const int numprocs = MPI::COMM_WORLD.Get_size();
    std::printf("Rank %d, size %d \n", rank, numprocs);
    token_pcg_thread(2 * numprocs, rank, numprocs);
}

// A periodic sender to rank n; only start_thread starts it, and nothing calls that.
extern "C" void* oneoff_thread(void* arg) {
    const int n = *static_cast<int*>(arg);
    std::printf("Thread started! %d \n", n);
    for (;;) {
        std::printf("Message\n");
        int record[3] = {};
        MPI::COMM_WORLD.Send(record, 3, MPI::INT, n, TOKEN_RING_BROADCAST);
        sleep(5);
    }
}

void run_token_thread(int rank) {
    pthread_t thread = start_with_int(token_thread, rank);
    pthread_join(thread, nullptr);
    std::printf("JOINED!!\n");
}

// Starts the periodic sender for rank n and returns at once; the thread is
// neither joined nor detached.
void start_thread(int n) { start_with_int(oneoff_thread, n); }

void token_pcg_wrapper(void*) {}

int main(int, char**) {
    // Line-buffered: the job is only ever stopped from outside, and every
    // line printed before that must reach the launcher.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int provided = 0;
    MPI_Init_thread(nullptr, nullptr, MPI_THREAD_MULTIPLE, &provided);
    run_token_thread(MPI::COMM_WORLD.Get_rank());
    MPI::Finalize();  // never reached: the ring thread does not end
    return 0;
}
