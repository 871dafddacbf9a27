// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/base/precise_timer.h"

#if defined(__linux__)
#include <sys/prctl.h>
#elif defined(_WIN32)
#include "app/base/windows_api.h"

#include <timeapi.h>
#endif

namespace korvel {

PreciseTimerScope::PreciseTimerScope() {
#if defined(__linux__)
    _previous_slack = current_slack_ns();
    if (_previous_slack > 1) {
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    }
#elif defined(_WIN32)
    _period_raised = ::timeBeginPeriod(1) == TIMERR_NOERROR;
#endif
}

PreciseTimerScope::~PreciseTimerScope() {
#if defined(__linux__)
    if (_previous_slack > 1) {
        ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(_previous_slack), 0UL, 0UL, 0UL);
    }
#elif defined(_WIN32)
    if (_period_raised) {
        ::timeEndPeriod(1);
    }
#endif
}

long PreciseTimerScope::current_slack_ns() {
#if defined(__linux__)
    const int slack = ::prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
    return slack < 0 ? -1 : static_cast<long>(slack);
#else
    return -1;
#endif
}

} // namespace korvel
