// The critical-section lock check over this protocol: inside the critical
// section each process writes its rank to a row of cells and reads it back.
#include "attiyawelch_seq.h"
#include "criticalsection.h"

int main(int argc, char** argv) {
    attiyawelch_seq_factory factory(argc, argv);
    criticalsectiontest(argc, argv, factory, 4);
    return 0;
}
