#pragma once

/* XMODEM transfer state. Callable from C. */

#include "commonglobal.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define XMODEM_BUFFER_SIZE 1028

/* Allocated by the caller. */
typedef struct xmodem_transfer_s {
    int state;
    int first;  /* caller's value */
    int block;  /* block number */
    uint8_t buffer[XMODEM_BUFFER_SIZE];
    int fill;   /* bytes in buffer */
    int second; /* caller's value */
} xmodem_transfer_s;

/* State 0, block 1, empty buffer, and the caller's two values. */
VELTRANE_COMMON_EXPORT void xmodem_transfer_init(xmodem_transfer_s *state, int first, int second);

#ifdef __cplusplus
}
#endif
