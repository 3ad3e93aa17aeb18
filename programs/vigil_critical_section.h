// Mutual exclusion among the processes of a job, built from shared variables
// alone: one flag per process and a `turn` variable. Higher ranks take
// precedence; lower ranks are waited for.
#ifndef DSM_VIGIL_CRITICAL_SECTION_H
#define DSM_VIGIL_CRITICAL_SECTION_H

#include "criticalsection.h"
#include "shared_memory.h"

class critical_section {
  public:
    virtual void enter() = 0;
    virtual void exit() = 0;
};

class vigil_critical_section : public critical_section {
  public:
    shared_memory_factory& factory;
    shared_memory_factory::shared_variable& turn;  // the rank that announced itself last
    shared_memory_factory::shared_array& flags;    // flag i: 1 while process i tries or is inside

    // Create `turn` and then numprocs flags on the factory, before
    // initialize_memory(). The object is never freed.
    static vigil_critical_section* create(shared_memory_factory& factory);
    // As create, and flag i is declared single-writer with writer i.
    static vigil_critical_section* create_single_writer(shared_memory_factory& factory);

    vigil_critical_section(shared_memory_factory& factory,
                           shared_memory_factory::shared_variable& turn,
                           shared_memory_factory::shared_array& flags);

    void enter() override;
    void exit() override;

    // Whether a lower (higher) rank's flag is set; stops at the first set flag.
    bool smallerSetFlags();
    bool biggerSetFlags();
};

// test_limit rounds of enter() and exit(), then the closing line. Returns 0.
int runcriticalsection(critical_section& cs, shared_memory_factory& factory);
// As criticalsection, with single-writer flags.
int criticalsectionsinglewriter(int argc, char** argv, shared_memory_factory& factory);
// The lock check over `count` new cells: creates them, starts the memory and
// runs the rounds. Returns 0.
int runcriticalsectiontest(critical_section& cs, shared_memory_factory& factory, int count);

#endif
