// What the two forms of token processor consistency (PC-G) share: the tags,
// their names, and the three-int wire record with the operations that both
// forms use. Each form's header adds its own record operations on top.
#ifndef DSM_TOKEN_PCG_COMMON_H
#define DSM_TOKEN_PCG_COMMON_H

#include <mpi.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "factory_frame.h"
#include "mutex_guard.h"
#include "ring_successor.h"

enum {
    TOKEN_PCG_TOKEN = 0,
    TOKEN_PCG_WRITE = 1,
    TOKEN_PCG_WRITEACK = 2,
    TOKEN_PCG_DONETHREAD = 3,
    TOKEN_PCG_LOCAL_WRITE = 4,
};

// Tag names, indexed by tag.
static const char* const tokenpcgmessages[] = {"token", "write", "writeack", "donethread",
                                               "local_write"};

// The wire record: {variable id, value, tag}; its address is the MPI buffer.
class token_pcg_record {
  public:
    int fields[3];

    void prep_token(int v) { set(v, v, TOKEN_PCG_TOKEN); }
    void prep_write(int variableid, int value) { set(variableid, value, TOKEN_PCG_WRITE); }
    // Echoes the acknowledged write.
    void prep_ack(const token_pcg_record& m) { set(m.variableid(), m.value(), TOKEN_PCG_WRITEACK); }
    int variableid() const { return fields[0]; }
    int value() const { return fields[1]; }
    int tag() const { return fields[2]; }

    // Blocking, MPI tag = the record's tag; the record is free again on return.
    void send(int dest) { MPI::COMM_WORLD.Send(fields, 3, MPI::INT, dest, tag()); }

    // Stores the write into this process's copy under the factory lock.
    void apply(factory_frame& f) {
        mutex_guard guard(f.lock);
        f.variables.at(static_cast<std::size_t>(variableid()))->set(value());
    }

  protected:
    void set(int id, int v, int t) {
        fields[0] = id;
        fields[1] = v;
        fields[2] = t;
    }
};

static_assert(sizeof(token_pcg_record) == 3 * sizeof(int), "the record is the MPI buffer");

// The DSM thread entry; each form's library defines its own.
extern "C" void* token_pcg_dsm_thread(void* arg);

// The DSM thread's start line: the address of one of its records, a
// diagnostic. Only the low 32 bits fit the line's %x.
inline void print_buffer_addr(const void* record) {
    std::printf("buffer addr: %x\n",
                static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(record)));
}

// What both forms' factories add to the frame: the banner, the token count
// and the ring successor. Derived is the form's token_pcg_factory.
template <class Derived>
class token_pcg_frame : public protocol_factory<Derived> {
  public:
    int numvars = 0;  // fixed by initialize_memory(); sizes the token tables

    void initialize_memory() override {
        this->refuse_second_initialize();  // before numvars, which the DSM thread reads
        numvars = static_cast<int>(this->variables.size());
        this->start_dsm_thread(token_pcg_dsm_thread, static_cast<Derived*>(this));
    }

    int next() const { return ::next(this->rank, this->numprocs); }

  protected:
    token_pcg_frame() : protocol_factory<Derived>("Token PC-G consistency\n") {}
};

#endif
