#include "math/srecord.h"

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The byte written as two hexadecimal digits at text; false when they are not.
bool hexByte(const char *text, uint8_t *value)
{
    const int high = hexDigit(text[0]);
    const int low = hexDigit(text[1]);
    if (high < 0 || low < 0)
        return false;
    *value = static_cast<uint8_t>(high * 16 + low);
    return true;
}

// Address bytes of a record type; 0 for an unsupported type.
int addressBytes(int type)
{
    switch (type) {
    case 0:
    case 1:
    case 5:
    case 9:
        return 2;
    case 2:
    case 6:
    case 8:
        return 3;
    case 3:
    case 7:
        return 4;
    default:
        return 0;
    }
}

} // namespace

extern "C" int srecord_parse(const char *line, int length, srecord_s *record)
{
    if (length < 10 || line[0] != 'S' || line[1] < '0' || line[1] > '9')
        return SRECORD_NOT_A_RECORD;
    record->type = static_cast<uint8_t>(line[1] - '0');

    if (!hexByte(line + 2, &record->count))
        return SRECORD_BAD_FIELD;
    // Every counted byte takes two characters after "S", the type and the count.
    if (length - 4 < 2 * record->count)
        return SRECORD_TOO_SHORT;

    const int addressLength = addressBytes(record->type);
    if (addressLength == 0)
        return SRECORD_BAD_TYPE;
    if (record->count < addressLength + 1 || record->count - addressLength - 1 > SRECORD_DATA_SIZE)
        return SRECORD_BAD_FIELD;

    const char *text = line + 4;
    uint32_t address = 0;
    uint8_t sum = record->count;
    for (int i = 0; i < addressLength; ++i, text += 2) {
        uint8_t byte = 0;
        if (!hexByte(text, &byte))
            return SRECORD_BAD_FIELD;
        address = (address << 8) | byte;
        sum = static_cast<uint8_t>(sum + byte);
    }
    record->address = address;

    record->data_length = static_cast<uint8_t>(record->count - addressLength - 1);
    for (int i = 0; i < record->data_length; ++i, text += 2) {
        hexByte(text, &record->data[i]); // a bad digit keeps the byte; the checksum catches it
        sum = static_cast<uint8_t>(sum + record->data[i]);
    }
    hexByte(text, &record->checksum);

    return record->checksum == static_cast<uint8_t>(~sum) ? SRECORD_OK : SRECORD_BAD_CHECKSUM;
}
