/*
 * Guards a critical section with shared variables alone and drives it in test loops. A driver has
 * `turn` and the flags created on the factory, starts the memory, and then calls enter and exit in
 * pairs through the abstract critical_section. Every process has to create its variables in the
 * same order, because ids are handed out in sequence and write records name a variable by its id.
 */
#include "vigil_critical_section.h"

#include "critsec_common.h"

using critsec_detail::any_flag_set;
using critsec_detail::cells_hold_rank;
using critsec_detail::print_finish;

int test_limit = 100;

namespace {

int start_and_run(critical_section& cs, shared_memory_factory& factory) {
    factory.initialize_memory();
    return runcriticalsection(cs, factory);
}

}  // namespace

vigil_critical_section* vigil_critical_section::create(shared_memory_factory& factory) {
    shared_memory_factory::shared_variable* turn = factory.create_shared_variable();
    shared_memory_factory::shared_array* flags = factory.create_shared_array(factory.numprocs);
    return new vigil_critical_section(factory, *turn, *flags);
}

vigil_critical_section* vigil_critical_section::create_single_writer(
    shared_memory_factory& factory) {
    vigil_critical_section* cs = create(factory);
    // The restriction fits the algorithm: flag i is written only by process i, in its own enter
    // and exit.
    for (int i = 0; i < factory.numprocs; ++i) cs->flags.at(i)->restrict_writer(i);
    return cs;
}

vigil_critical_section::vigil_critical_section(shared_memory_factory& f,
                                               shared_memory_factory::shared_variable& t,
                                               shared_memory_factory::shared_array& fl)
    : factory(f), turn(t), flags(fl) {}

void vigil_critical_section::enter() {
    shared_memory_factory::shared_variable& own = *flags.at(factory.rank);
    for (;;) {
        // Yield to every higher rank that is trying; each pass lowers the own flag.
        if (biggerSetFlags()) {
            own.write(0);
            continue;
        }
        // The flag goes up before the deciding reads. If ranks 0 and 1 both read first, each could
        // find the other's flag at 0 and both would enter.
        own.write(1);
        turn.write(factory.rank);
        while (smallerSetFlags()) {
        }
        if (turn.read() != factory.rank) continue;
        // A higher rank may have raised its flag since the check at the top. It waits only for
        // lower flags to drop, so this rank has to give way.
        if (biggerSetFlags()) continue;
        return;
    }
}

void vigil_critical_section::exit() { flags.at(factory.rank)->write(0); }

bool vigil_critical_section::smallerSetFlags() { return any_flag_set(flags, 0, factory.rank); }

bool vigil_critical_section::biggerSetFlags() {
    return any_flag_set(flags, factory.rank + 1, factory.numprocs);
}

// Expects the memory to be running already, unlike runcriticalsectiontest, which starts it itself.
int runcriticalsection(critical_section& cs, shared_memory_factory& factory) {
    for (int i = 0; i < test_limit; ++i) {
        cs.enter();
        cs.exit();
    }
    print_finish(factory);
    return 0;
}

int criticalsection(int, char**, shared_memory_factory& factory) {
    return start_and_run(*vigil_critical_section::create(factory), factory);
}

int criticalsectionsinglewriter(int, char**, shared_memory_factory& factory) {
    return start_and_run(*vigil_critical_section::create_single_writer(factory), factory);
}

// Call it before initialize_memory() but after creating cs, whose shared variables must also exist
// before the memory starts.
int runcriticalsectiontest(critical_section& cs, shared_memory_factory& factory, int count) {
    shared_memory_factory::shared_array* cells = factory.create_shared_array(count);
    factory.initialize_memory();
    bool failed = false;
    for (int i = 0; i < test_limit && !failed; ++i) {
        cs.enter();
        failed = !cells_hold_rank(*cells, count, factory.rank);
        cs.exit();
    }
    print_finish(factory);
    return 0;
}

int criticalsectiontest(int, char**, shared_memory_factory& factory, int count) {
    return runcriticalsectiontest(*vigil_critical_section::create(factory), factory, count);
}
