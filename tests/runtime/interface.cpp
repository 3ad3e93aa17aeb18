// Identifiers, arrays and fresh variables of the shared-memory interface, on a
// real factory. The factory is never started, which also shows that shutting
// down a factory whose memory was never initialised ends cleanly, and that
// the constructor needs no command line. Built once per protocol module.
#include <stdexcept>

#include "protocol_under_test.h"
#include "scenario.h"

using shared_variable = shared_memory_factory::shared_variable;

static int id_of(shared_variable* v) {
    return static_cast<factory_under_test::shared_variable*>(v)->id;
}

static bool throws_out_of_range(shared_memory_factory::shared_array* a, int i) {
    try {
        a->at(i);
    } catch (const std::out_of_range&) {
        return true;
    }
    return false;
}

int main() {
    {
        factory_under_test factory(0, nullptr);  // the arguments are never used
        shared_memory_factory& f = factory;

        shared_variable* first = f.create_shared_variable();
        shared_variable* second = f.create_shared_variable();
        CHECK_EQ(id_of(first), 0);
        CHECK_EQ(id_of(second), 1);

        const int k = 2, n = 4;
        shared_memory_factory::shared_array* array = f.create_shared_array(n);
        CHECK_EQ(array->size(), n);
        for (int i = 0; i < n; ++i) CHECK_EQ(id_of(array->at(i)), k + i);
        CHECK(throws_out_of_range(array, -1));
        CHECK(throws_out_of_range(array, n));
        CHECK_EQ(array->at(n - 1), factory.variables.back());

        for (int empty_size : {0, -3}) {
            shared_memory_factory::shared_array* empty = f.create_shared_array(empty_size);
            CHECK_EQ(empty->size(), 0);
            CHECK(throws_out_of_range(empty, 0));
        }
        CHECK_EQ(factory.variables.size(), static_cast<std::size_t>(k + n));
        CHECK_EQ(id_of(f.create_shared_variable()), k + n);

        for (shared_variable* v : factory.variables) {
            CHECK_EQ(v->read(), 0);
            CHECK(!v->restricted_writes());
        }
        first->restrict_writer(0);
        second->restrict_writer(12345);  // not a rank: accepted all the same
        // Only a protocol with single-writer variables records the declaration.
        CHECK_EQ(first->restricted_writes(), has_single_writer_variables);
        CHECK_EQ(second->restricted_writes(), has_single_writer_variables);
        CHECK(!array->at(0)->restricted_writes());
        CHECK_EQ(factory.numprocs, MPI::COMM_WORLD.Get_size());
        CHECK_EQ(factory.rank, MPI::COMM_WORLD.Get_rank());
    }
    return scenario::exit_status();
}
