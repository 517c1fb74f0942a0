/*
 * Enter and Leave map onto std::mutex lock and unlock, on one thread.
 */
#include "appcore/Lock.h"

void Lock::Enter() {
    mutex_.lock();
}

void Lock::Leave() {
    mutex_.unlock();
}
