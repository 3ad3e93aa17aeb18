// A program that calls initialize_memory() and then a driver that calls it
// again: the second call must end the job with a message naming it, never
// start a second DSM thread. The test passes on that message.
#include "protocol_under_test.h"

int main(int argc, char** argv) {
    factory_under_test f(argc, argv);
    f.create_shared_variable();
    f.initialize_memory();
    f.initialize_memory();
    return 0;
}
