// Write-timing program: every process writes its rank into one shared variable
// 1000 times under token processor consistency; rank 0 prints the elapsed time.
#include "token_pcg_poll.h"

int main(int argc, char** argv) {
    token_pcg_factory factory(argc, argv);
    shared_memory_factory::shared_variable* single_writer = factory.create_shared_variable();
    shared_memory_factory::shared_variable* contended = factory.create_shared_variable();
    single_writer->restrict_writer(0);  // held by no token, never written
    factory.initialize_memory();
    for (int i = 0; i <= 999; ++i) contended->write(factory.rank);
    return 0;
}
