/*
 * Runs the critical-section drivers with free functions, passing `turn` and the flags from call to
 * call. Each driver creates its shared variables, starts the memory and then pairs every enter
 * with an exit. A process raises its own flag before its final look at the others, so of two
 * contenders at least one sees the other, provided the memory keeps these accesses in one common
 * order.
 */
#include "criticalsection_procedural.h"

#include "critsec_common.h"

using critsec_detail::any_flag_set;
using critsec_detail::cells_hold_rank;
using critsec_detail::print_finish;

int test_limit = 100;

bool smallerAttempts(shared_memory_factory& factory, shared_memory_factory::shared_array& flags) {
    return any_flag_set(flags, 0, factory.rank);
}

bool biggerBullies(shared_memory_factory& factory, shared_memory_factory::shared_array& flags) {
    return any_flag_set(flags, factory.rank + 1, factory.numprocs);
}

void enter(shared_memory_factory& factory, shared_memory_factory::shared_variable& turn,
           shared_memory_factory::shared_array& flags) {
    shared_memory_factory::shared_variable& own = *flags.at(factory.rank);
    for (;;) {
        // Yield to every higher rank that is trying; each pass lowers the own flag.
        if (biggerBullies(factory, flags)) {
            own.write(0);
            continue;
        }
        own.write(1);
        turn.write(factory.rank);
        // With ranks 0 and 1 competing, rank 1 spins here until rank 0, finding flag 1 set, goes
        // back to the top and lowers flag 0.
        while (smallerAttempts(factory, flags)) {
        }
        // Another rank has announced itself since, so this one starts over; its flag stays up
        // unless the check at the top finds a higher rank trying.
        if (turn.read() != factory.rank) continue;
        if (biggerBullies(factory, flags)) continue;
        return;
    }
}

void exit(shared_memory_factory& factory, shared_memory_factory::shared_variable&,
          shared_memory_factory::shared_array& flags) {
    flags.at(factory.rank)->write(0);
}

void create_critical_section(shared_memory_factory& factory,
                             shared_memory_factory::shared_variable** turn,
                             shared_memory_factory::shared_array** flags) {
    *turn = factory.create_shared_variable();
    *flags = factory.create_shared_array(factory.numprocs);
}

int criticalsection(int, char**, shared_memory_factory& factory) {
    shared_memory_factory::shared_variable* turn = nullptr;
    shared_memory_factory::shared_array* flags = nullptr;
    create_critical_section(factory, &turn, &flags);
    factory.initialize_memory();
    for (int i = 0; i < test_limit; ++i) {
        enter(factory, *turn, *flags);
        exit(factory, *turn, *flags);
    }
    print_finish(factory);
    return 0;
}

int criticalsectiontest(int, char**, shared_memory_factory& factory, int count) {
    shared_memory_factory::shared_variable* turn = nullptr;
    shared_memory_factory::shared_array* flags = nullptr;
    create_critical_section(factory, &turn, &flags);
    shared_memory_factory::shared_array* cells = factory.create_shared_array(count);
    factory.initialize_memory();
    bool failed = false;
    for (int i = 0; i < test_limit && !failed; ++i) {
        enter(factory, *turn, *flags);
        failed = !cells_hold_rank(*cells, count, factory.rank);
        // Runs after a failed check too: a flag left at 1 would keep the other ranks out for good.
        exit(factory, *turn, *flags);
    }
    print_finish(factory);
    return 0;
}
