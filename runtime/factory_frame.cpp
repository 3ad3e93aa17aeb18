#include "factory_frame.h"

#include <cstddef>
#include <cstdio>

factory_frame::factory_frame(const char* banner) {
    // Line-buffered, so that a process stopped from outside loses no line.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int provided = 0;
    MPI_Init_thread(nullptr, nullptr, MPI_THREAD_MULTIPLE, &provided);
    // The granted level, then the four levels' values (single to multiple).
    std::printf("provided %d %d %d %d %d \n", provided, 0, 1, 2, 3);
    // The application thread and the DSM thread call MPI at the same time;
    // below MPI_THREAD_MULTIPLE that is undefined behaviour in the library.
    if (provided < MPI_THREAD_MULTIPLE) {
        std::fprintf(stderr,
                     "MPI granted thread level %d, but this runtime requires "
                     "MPI_THREAD_MULTIPLE (%d); aborting the job\n",
                     provided, MPI_THREAD_MULTIPLE);
        MPI_Abort(MPI_COMM_WORLD, 1);
    }
    if (banner != nullptr) std::printf("%s", banner);
    rank = MPI::COMM_WORLD.Get_rank();
    numprocs = MPI::COMM_WORLD.Get_size();
}

void factory_frame::refuse_second_initialize() {
    if (!dsm_started) return;
    std::fprintf(stderr,
                 "rank %d: initialize_memory() called a second time; it runs once per factory "
                 "(the critical-section drivers call it themselves); aborting the job\n",
                 rank);
    MPI_Abort(MPI_COMM_WORLD, 1);
}

void factory_frame::start_dsm_thread(void* (*entry)(void*), void* protocol) {
    refuse_second_initialize();
    MPI::COMM_WORLD.Barrier();
    start_time = MPI::Wtime();
    pthread_cond_init(&write_done, nullptr);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
    pthread_create(&dsm_thread, &attr, entry, protocol);
    pthread_attr_destroy(&attr);
    dsm_started = true;
}

void factory_frame::shut_down(int done_count, int done_tag, const char* after_join_line) {
    MPI::COMM_WORLD.Barrier();
    if (rank == 0) {
        end_time = MPI::Wtime();
        std::printf("%d %f time_taken\n", numprocs, end_time - start_time);
    }
    std::printf("Sending done message %d \n", rank);
    if (dsm_started) {
        // Only the own DSM thread receives it; its contents carry nothing.
        int record[8] = {};
        MPI::COMM_WORLD.Send(record, done_count, MPI_INT, rank, done_tag);
    }
    std::printf("Waiting for join %d \n", rank);
    if (dsm_started) {
        pthread_join(dsm_thread, nullptr);
        if (after_join_line != nullptr) std::printf(after_join_line, rank);
        pthread_cond_destroy(&write_done);
    }
    MPI::Finalize();
    std::printf("Done finalize %d \n", rank);
}

void factory_frame::await_own_write() {
    // The caller handed the write over under the lock it still holds, so the
    // DSM thread cannot have completed it yet.
    own_write_applied = false;
    while (!own_write_applied) pthread_cond_wait(&write_done, lock.mutex_obj());
}

void factory_frame::complete_own_write() {
    own_write_applied = true;
    pthread_cond_signal(&write_done);
}

void factory_frame::hand_off_write(const int* record, int count, int tag) {
    mutex_guard guard(lock);
    MPI::Request request = MPI::COMM_WORLD.Isend(record, count, MPI_INT, rank, tag);
    await_own_write();
    request.Wait();  // the record belongs to the caller until the send completes
}

void factory_frame::require_known_variable(int id, int source, const char* record_kind) {
    if (id >= 0 && static_cast<std::size_t>(id) < variables.size()) return;
    std::fprintf(stderr,
                 "rank %d: %s for unknown variable %d from rank %d (%zu variables created); "
                 "aborting the job\n",
                 rank, record_kind, id, source, variables.size());
    MPI_Abort(MPI_COMM_WORLD, 1);
}
