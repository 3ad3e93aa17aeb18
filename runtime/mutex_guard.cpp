/*
 * Ties a lock to a scope, so every return path releases it.
 */
#include "mutex_guard.h"

mutex_guard::mutex_guard(mutex_lock& l) : held(l) { held.acquire(); }

mutex_guard::~mutex_guard() { held.release(); }
