// The critical-section lock check over the protocol under test: inside the
// critical section each process writes its rank to a row of cells and reads
// it back.
#include "criticalsection.h"
#include "protocol_under_test.h"

int main(int argc, char** argv) {
    factory_under_test factory(argc, argv);
    criticalsectiontest(argc, argv, factory, 4);
    return 0;
}
