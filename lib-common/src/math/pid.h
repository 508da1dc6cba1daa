#pragma once

/* Discrete PID controller. Callable from C. */

#include "commonglobal.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Allocated by the caller. */
typedef struct pid_s {
    double previous_error;
    double kp;
    double ki;
    double kd;
    double integral_limit; /* the integral term stays within +-integral_limit */
    double output_limit;   /* the output stays within +-output_limit */
    double p;
    double i;
    double d;
    double output;
} pid_s;

/* Stores the gains and limits and clears the history; state must not be null. */
VELTRANE_COMMON_EXPORT void pid_init(pid_s *state, double kp, double ki, double kd,
                                     double integral_limit, double output_limit);
/* One control step; dt must not be 0. Returns the output, 0 for a null state. */
VELTRANE_COMMON_EXPORT double pid_execute(pid_s *state, double error, double dt);
/* Terms and output of the last step; 0 for a null state. */
VELTRANE_COMMON_EXPORT double pid_p(const pid_s *state);
VELTRANE_COMMON_EXPORT double pid_i(const pid_s *state);
VELTRANE_COMMON_EXPORT double pid_d(const pid_s *state);
VELTRANE_COMMON_EXPORT double pid_output(const pid_s *state);

#ifdef __cplusplus
}
#endif
