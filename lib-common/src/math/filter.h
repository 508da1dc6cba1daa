#pragma once

/* Biquad (second-order IIR) filter and Goertzel single-frequency detector. Callable from C. */

#include "commonglobal.h"

#ifdef __cplusplus
extern "C" {
#endif

enum filter_biquad_type {
    FILTER_BIQUAD_LOWPASS = 0,
    FILTER_BIQUAD_HIGHPASS = 1,
    FILTER_BIQUAD_BANDPASS = 2,
    FILTER_BIQUAD_NOTCH = 3
};

/* Coefficients are normalised by a0. Allocated by the init functions with malloc;
 * the caller releases it with free. */
typedef struct filter_biquad_s {
    double b0;
    double b1;
    double b2;
    double a1;
    double a2;
    double y1; /* last output */
    double y2; /* output before that */
    double x1; /* last input */
    double x2; /* input before that */
} filter_biquad_s;

/* type is a filter_biquad_type; null for any other type or when out of memory. */
VELTRANE_COMMON_EXPORT filter_biquad_s *filter_biquad_init(unsigned int type, double f0, double fs,
                                                           double Q);
/* Butterworth low-pass (Q = 1/sqrt(2)); null when out of memory. */
VELTRANE_COMMON_EXPORT filter_biquad_s *filter_biquad_init_lpf(double f0, double fs);
/* One step (direct form I); state must not be null. */
VELTRANE_COMMON_EXPORT double filter_biquad_compute(filter_biquad_s *state, double x);

/* Allocated by the caller. */
typedef struct goertzel_s {
    double f;       /* target frequency */
    double fs;      /* sample rate */
    double n;       /* block length */
    double half_n;  /* block length / 2 */
    double cosine;  /* cos w */
    double sine;    /* sin w */
    double coeff;   /* 2 cos w */
    double q0;
    double q1;
    double q2;
} goertzel_s;

VELTRANE_COMMON_EXPORT void goertzel_init(goertzel_s *state, int N, double f, double fs);
/* Feeds one sample; returns state. */
VELTRANE_COMMON_EXPORT goertzel_s *goertzel_execute(goertzel_s *state, double x);
/* Parts of the detected component, scaled by 2 / N after N samples; 0 for a null state. */
VELTRANE_COMMON_EXPORT double goertzel_real(const goertzel_s *state);
VELTRANE_COMMON_EXPORT double goertzel_imag(const goertzel_s *state);

#ifdef __cplusplus
}
#endif
