// Token-ring message test, directly on MPI: numbered tokens circulate around
// the ring of processes, every arrival of a token is announced to every other
// process, and every announcement is answered. The program never ends by
// itself; it runs until the job is stopped from outside.
#include <mpi.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <vector>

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

// The ring's sends, made so that none of them waits for its receive.
// Neighbours send to each other at the same moment, and in a job of one
// process the ring successor is the process itself. A blocking standard-mode
// send may wait until its receive is posted (MPICH's send to the own rank
// does), and the ring would then stop for good. So every send copies the
// record into a slot of its own and starts a non-blocking send from there, in
// the order in which the ring makes its sends; a slot is taken again once its
// send has completed.
//
// How many slots are busy is how many of this process's messages the MPI
// library has not yet handed over. The ring has at most T = 2N tokens in
// flight; each arrival of a token makes N - 1 announcements, each of which
// draws one answer; and a token comes back to a process only after every
// other process has taken it in. So while the processes take their messages
// about in the order they come, one process's unreceived messages are those
// of at most one round of every token: T tokens, T(N - 1) announcements and
// T(N - 1) answers, T(2N - 1) in all, the slots made at the start. The ring
// has no flow control, though: where some processes get far less time than
// others (more busy threads than cores), their messages pile up at the
// senders, thousands at 8 processes. The slots then grow, up to 256 times
// T(2N - 1) (61440 at 8 processes, 12 bytes each); a process that has every
// one of those busy ends the job with one line on standard error rather than
// writing past them.
class ring_sends {
  public:
    ring_sends(int rank, int numprocs) : rank_(rank) {
        const auto n = static_cast<std::size_t>(numprocs);
        const std::size_t one_round = 2 * n * (2 * n - 1);
        limit_ = 256 * one_round;
        add_slots(one_round);
    }

    void send(const int* record, int dest, int tag) {
        if (free_.empty()) make_room();
        const auto slot = static_cast<std::size_t>(free_.back());
        free_.pop_back();
        records_[slot] = {record[0], record[1], record[2]};
        requests_[slot] = MPI::COMM_WORLD.Isend(records_[slot].data(), 3, MPI::INT, dest, tag);
    }

  private:
    // Every slot is busy: takes back those whose sends have completed, and
    // adds as many slots again (up to the limit) when fewer than half came
    // free, so that a long backlog does not make every send test them all.
    void make_room() {
        completed_.resize(requests_.size());
        const int done = MPI::Request::Testsome(static_cast<int>(requests_.size()),
                                                requests_.data(), completed_.data());
        for (int i = 0; i < done; ++i) free_.push_back(completed_[static_cast<std::size_t>(i)]);
        const std::size_t slots = requests_.size();
        if (2 * static_cast<std::size_t>(done) < slots) add_slots(std::min(slots, limit_ - slots));
        if (!free_.empty()) return;
        std::fprintf(stderr,
                     "rank %d: %zu ring messages sent and not yet taken in by MPI, the most "
                     "that a process keeps; aborting the job\n",
                     rank_, slots);
        MPI::COMM_WORLD.Abort(1);
    }

    void add_slots(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            free_.push_back(static_cast<int>(requests_.size()));
            records_.emplace_back();
            requests_.emplace_back();
        }
    }

    int rank_;
    std::size_t limit_ = 0;
    std::deque<std::array<int, 3>> records_;  // send buffers; a deque never moves them
    std::vector<MPI::Request> requests_;      // the last send from each slot
    std::vector<int> free_;                   // slots whose send has completed
    std::vector<int> completed_;              // filled by Testsome
};

}  // namespace

// The ring loop: one receive per turn. All tokens start at rank 0.
[[noreturn]] void token_pcg_thread(int tokens, int rank, int numprocs) {
    char* held = new char[static_cast<unsigned>(tokens)];
    for (int i = 0; i < tokens; ++i) held[i] = rank == 0;
    // The one buffer of every send and receive; words 1 and 2 carry nothing,
    // and start zeroed so that nothing indeterminate goes out.
    int record[3] = {};
    ring_sends sends(rank, numprocs);
    MPI::Status status;
    for (;;) {
        std::printf("%d\n", rank);
        for (int i = 0; i < tokens; ++i) {
            if (!held[i]) continue;
            record[0] = i;
            sends.send(record, next(rank, numprocs), TOKEN_RING_TOKEN);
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
                    if (d != rank) sends.send(record, d, TOKEN_RING_BROADCAST);
                break;
            case TOKEN_RING_BROADCAST:
                sends.send(record, status.Get_source(), TOKEN_RING_REPLY);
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
