// One critical-section driver over the polling token PC-G protocol. The
// driver is chosen when the program is built (CRITSEC_SINGLE_WRITER,
// CRITSEC_LOCK_CHECK_CELLS; neither: the plain driver); its output is checked
// by the test that runs it.
#include "criticalsection.h"
#include "token_pcg_poll.h"
#include "vigil_critical_section.h"

int main(int argc, char** argv) {
    token_pcg_factory factory(argc, argv);
#if defined(CRITSEC_SINGLE_WRITER)
    criticalsectionsinglewriter(argc, argv, factory);
#elif defined(CRITSEC_LOCK_CHECK_CELLS)
    criticalsectiontest(argc, argv, factory, CRITSEC_LOCK_CHECK_CELLS);
#else
    criticalsection(argc, argv, factory);
#endif
    return 0;
}
