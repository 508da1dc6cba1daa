#pragma once

/* Motorola S-record line parser. Callable from C. */

#include "commonglobal.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SRECORD_DATA_SIZE 128

/* Allocated by the caller. */
typedef struct srecord_s {
    uint8_t type;    /* the digit after "S" */
    uint8_t count;   /* address, data and checksum bytes */
    uint32_t address;
    uint8_t data[SRECORD_DATA_SIZE];
    uint8_t data_length;
    uint8_t checksum; /* as read from the line */
} srecord_s;

/* Result codes of srecord_parse. */
enum srecord_result {
    SRECORD_OK = 0,
    SRECORD_NOT_A_RECORD = -1,    /* too short, or not "S" and a digit */
    SRECORD_TOO_SHORT = -3,       /* the count exceeds the line */
    SRECORD_BAD_TYPE = -5,        /* unsupported record type */
    SRECORD_BAD_FIELD = -6,       /* malformed count or address, or a count the record cannot hold */
    SRECORD_BAD_CHECKSUM = -7
};

/* Decodes one line of length characters (no line end) into record. The record may hold
 * partial results after an error. */
VELTRANE_COMMON_EXPORT int srecord_parse(const char *line, int length, srecord_s *record);

#ifdef __cplusplus
}
#endif
