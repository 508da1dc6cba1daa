/*
 * Turns a control error into a limited output from proportional, integral and derivative terms,
 * carrying the integral and the previous error in the caller's struct between steps.
 */
#include "math/pid.h"

#include "math/angles.h"

extern "C" {

void pid_init(pid_s *state, double kp, double ki, double kd, double integral_limit,
              double output_limit)
{
    state->previous_error = 0.0;
    state->kp = kp;
    state->ki = ki;
    state->kd = kd;
    state->integral_limit = integral_limit;
    state->output_limit = output_limit;
    state->p = 0.0;
    state->i = 0.0;
    state->d = 0.0;
    state->output = 0.0;
}

double pid_execute(pid_s *state, double error, double dt)
{
    if (!state)
        return 0.0;
    const double p = state->kp * error;
    // The sum is stored with ki already applied, so a changed ki affects later steps only.
    // Clamping the stored value stops it from growing while the error persists. With ki 0.5, error
    // 4 and dt 0.1 a step adds 0.2.
    const double i = clamp(-state->integral_limit, state->integral_limit,
                           state->ki * error * dt + state->i);
    // pid_init leaves the previous error at 0, so the first step sees the whole error as a change.
    const double d = (error - state->previous_error) * state->kd / dt;
    state->p = p;
    state->i = i;
    state->d = d;
    state->output = clamp(-state->output_limit, state->output_limit, p + i + d);
    state->previous_error = error;
    return state->output;
}

double pid_p(const pid_s *state) { return state ? state->p : 0.0; }

double pid_i(const pid_s *state) { return state ? state->i : 0.0; }

double pid_d(const pid_s *state) { return state ? state->d : 0.0; }

double pid_output(const pid_s *state) { return state ? state->output : 0.0; }

} // extern "C"
