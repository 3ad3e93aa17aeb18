// Holds a mutex_lock for the lifetime of a block.
#ifndef DSM_MUTEX_GUARD_H
#define DSM_MUTEX_GUARD_H

#include "mutex_lock.h"

class mutex_guard {
  public:
    explicit mutex_guard(mutex_lock& l);
    ~mutex_guard();
    mutex_guard(const mutex_guard&) = delete;
    mutex_guard& operator=(const mutex_guard&) = delete;

  private:
    mutex_lock& held;
};

#endif
