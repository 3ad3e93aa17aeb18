// One source file that includes both forms' headers.
#include "token_pcg_poll.h"
#include "token_pcg_recv.h"
