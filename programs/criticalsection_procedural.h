// The critical section as free functions over the factory, `turn` and the
// flags: the same steps and shared accesses as vigil_critical_section.
#ifndef DSM_CRITICALSECTION_PROCEDURAL_H
#define DSM_CRITICALSECTION_PROCEDURAL_H

#include "criticalsection.h"
#include "shared_memory.h"

// Returns when this process is inside the critical section.
void enter(shared_memory_factory& factory, shared_memory_factory::shared_variable& turn,
           shared_memory_factory::shared_array& flags);
// Lowers the own flag.
void exit(shared_memory_factory& factory, shared_memory_factory::shared_variable& turn,
          shared_memory_factory::shared_array& flags);

// Whether a lower (higher) rank's flag is set; stops at the first set flag.
bool smallerAttempts(shared_memory_factory& factory, shared_memory_factory::shared_array& flags);
bool biggerBullies(shared_memory_factory& factory, shared_memory_factory::shared_array& flags);

// Creates `turn` and then numprocs flags, before initialize_memory().
void create_critical_section(shared_memory_factory& factory,
                             shared_memory_factory::shared_variable** turn,
                             shared_memory_factory::shared_array** flags);

#endif
