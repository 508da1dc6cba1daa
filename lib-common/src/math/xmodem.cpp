/*
 * Puts a transfer state that the caller allocated into its starting condition, overwriting every
 * field.
 */
#include "math/xmodem.h"

#include <cstring>

extern "C" void xmodem_transfer_init(xmodem_transfer_s *state, int first, int second)
{
    state->state = 0;
    state->first = first;
    state->block = 1;
    std::memset(state->buffer, 0, sizeof(state->buffer));
    state->fill = 0;
    state->second = second;
}
