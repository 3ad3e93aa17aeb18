// Critical-section test over token processor consistency, receive-driven form;
// rank 0 prints the elapsed time when the factory shuts down.
#include "criticalsection.h"
#include "token_pcg_recv.h"

int main(int argc, char** argv) {
    token_pcg_factory factory(argc, argv);
    criticalsection(argc, argv, factory);
    return 0;
}
