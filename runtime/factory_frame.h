// The frame that every protocol factory shares: its common members, MPI start-up,
// the start of the DSM thread and the shutdown handshake, plus the variable and
// array classes that every protocol builds on.
#ifndef DSM_FACTORY_FRAME_H
#define DSM_FACTORY_FRAME_H

#include <mpi.h>
#include <pthread.h>

#include <cstddef>
#include <vector>

#include "mutex_guard.h"
#include "mutex_lock.h"
#include "shared_memory.h"

class factory_frame : public shared_memory_factory {
  public:
    double start_time = 0.0;                  // set after the opening barrier
    double end_time = 0.0;                    // set after the closing barrier, rank 0 only
    std::vector<shared_variable*> variables;  // the registry: index = variable id
    pthreadsys_mutex_lock lock;               // the factory lock
    pthread_t dsm_thread{};
    pthread_cond_t write_done;

    // Application thread, factory lock held since the write was handed over:
    // waits on write_done until the DSM thread has applied this process's write.
    // A wake-up before that waits again.
    void await_own_write();
    // DSM thread, factory lock held, after storing the process's own value.
    void complete_own_write();

    // Application thread: hands this process's write to its own DSM thread as
    // a record of count ints under MPI tag `tag` (a non-blocking send to the
    // own rank) and returns once the DSM thread has applied it. The lock is
    // held from the send to the wait, so the DSM thread cannot apply the
    // write and signal before the wait begins.
    void hand_off_write(const int* record, int count, int tag);

    // DSM thread: ends the job with a clear message when a record from
    // `source` names a variable this process never created. The processes
    // then disagree about their variables, and no copy can be kept consistent.
    void require_known_variable(int id, int source, const char* record_kind);

    factory_frame(const factory_frame&) = delete;
    factory_frame& operator=(const factory_frame&) = delete;

  protected:
    // Starts MPI, prints the provided line and the banner (none if null),
    // and learns rank and numprocs.
    explicit factory_frame(const char* banner);

    // Ends the job with a clear message if initialize_memory() already ran:
    // a second DSM thread would double every token and hang the join.
    void refuse_second_initialize();

    // The common part of initialize_memory(): barrier, start time, condition
    // variable, DSM thread. `protocol` is the protocol factory's own address,
    // which the DSM thread entry receives.
    void start_dsm_thread(void* (*entry)(void*), void* protocol);

    // The shutdown handshake. Called from the most-derived destructor, so that
    // the DSM thread is joined before any member it reads is destroyed.
    // The done record has done_count ints and travels under done_tag.
    void shut_down(int done_count, int done_tag, const char* after_join_line);

  private:
    bool dsm_started = false;
    bool own_write_applied = false;
};

// The members and raw access that every protocol's shared variable has; the
// protocol adds write().
template <class Factory>
class frame_variable : public shared_memory_factory::shared_variable {
  public:
    int id;
    int value;
    Factory& factory;

    frame_variable(int variable_id, Factory& f) : id(variable_id), value(0), factory(f) {}

    int read() override {
        mutex_guard guard(factory.lock);
        return get();
    }
    int set(int v) override {
        value = v;
        return v;
    }
    int get() override { return value; }
};

// The array of every protocol: pointers to variables that the registry owns.
class frame_array : public shared_memory_factory::shared_array {
  public:
    std::vector<shared_memory_factory::shared_variable*> elements;

    shared_memory_factory::shared_variable* at(int i) override {
        return elements.at(static_cast<std::size_t>(i));
    }
    int size() override { return static_cast<int>(elements.size()); }
};

// Creation of variables and arrays for a protocol factory `Derived`, which
// nests `shared_variable` (constructible from id and Derived&) and `shared_array`.
template <class Derived>
class protocol_factory : public factory_frame {
  public:
    shared_variable* create_shared_variable() override {
        auto* v = new typename Derived::shared_variable(static_cast<int>(variables.size()),
                                                        static_cast<Derived&>(*this));
        variables.push_back(v);
        return v;
    }

    shared_array* create_shared_array(int n) override {
        auto* a = new typename Derived::shared_array();
        for (int i = 0; i < n; ++i) a->elements.push_back(create_shared_variable());
        return a;
    }

  protected:
    using factory_frame::factory_frame;
};

#endif
