/*
 * Feeds text lines to srecord_parse and checks the decoded fields or the returned code, then
 * checks the state that xmodem_transfer_init leaves behind. Valid lines return 0, and the error
 * table fixes which negative code goes with which kind of damage. Two further tests watch memory:
 * one that a short line is not read past its end, one that a large count does not write outside
 * the record. The parse helper passes the string's own length, so the parser learns the line
 * length separately from the count written in the line.
 */
#include "math/srecord.h"
#include "math/xmodem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Count 0x13 is 19 bytes: 2 of address, 16 of data and 1 of checksum, so the line has 4 + 38 = 42
// characters. The bytes from the count to the last data byte add up to 0x2D5, and the complement
// of the low byte 0xD5 is the checksum 0x2A.
const char kDataLine[] = "S1130000285F245F2212226A000424290008237C2A";

int parse(const std::string &line, srecord_s *record)
{
    return srecord_parse(line.c_str(), static_cast<int>(line.size()), record);
}

TEST(SRecord, DataRecord)
{
    srecord_s record;
    // The 0xEE fill makes a field that the parser does not set differ from the values expected
    // below.
    std::memset(&record, 0xEE, sizeof(record));
    ASSERT_EQ(parse(kDataLine, &record), 0);
    EXPECT_EQ(record.type, 1);
    EXPECT_EQ(record.count, 0x13);
    EXPECT_EQ(record.address, 0x0000u);
    EXPECT_EQ(record.data_length, 16);
    const uint8_t data[] = {0x28, 0x5F, 0x24, 0x5F, 0x22, 0x12, 0x22, 0x6A,
                            0x00, 0x04, 0x24, 0x29, 0x00, 0x08, 0x23, 0x7C};
    EXPECT_EQ(std::memcmp(record.data, data, sizeof(data)), 0);
    EXPECT_EQ(record.checksum, 0x2A);
}

TEST(SRecord, LowerCaseParsesLikeUpperCase)
{
    std::string lower = kDataLine;
    for (char &c : lower) {
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
    }
    srecord_s upper;
    srecord_s record;
    ASSERT_EQ(parse(kDataLine, &upper), 0);
    ASSERT_EQ(parse(lower, &record), 0);
    EXPECT_EQ(record.address, upper.address);
    EXPECT_EQ(std::memcmp(record.data, upper.data, 16), 0);
    EXPECT_EQ(record.checksum, upper.checksum);
}

struct AddressCase
{
    const char *line;
    int type;
    uint32_t address;
    int dataLength;
};

class SRecordAddress : public ::testing::TestWithParam<AddressCase>
{
};

TEST_P(SRecordAddress, ParsesBigEndianAddressOfType)
{
    srecord_s record;
    ASSERT_EQ(parse(GetParam().line, &record), 0) << GetParam().line;
    EXPECT_EQ(record.type, GetParam().type);
    EXPECT_EQ(record.address, GetParam().address);
    EXPECT_EQ(record.data_length, GetParam().dataLength);
}

// The data length is the count less the address bytes and the checksum byte. Types 0, 5 and 9 have
// two address bytes, 2, 6 and 8 have three, 3 and 7 have four: the S2 line with count 6 leaves 6 -
// 3 - 1 = 2.
INSTANTIATE_TEST_SUITE_P(
    Types, SRecordAddress,
    ::testing::Values(AddressCase{"S00600004844521B", 0, 0x0000, 3},
                      AddressCase{"S5030003F9", 5, 0x0003, 0},
                      AddressCase{"S9030000FC", 9, 0x0000, 0},
                      AddressCase{"S2060123450A0B7B", 2, 0x012345, 2},
                      AddressCase{"S8041234565F", 8, 0x123456, 0},
                      AddressCase{"S604000001FA", 6, 0x000001, 0},
                      AddressCase{"S3071234ABCD010237", 3, 0x1234ABCD, 2},
                      AddressCase{"S705800000007A", 7, 0x80000000, 0}));

struct ErrorCase
{
    const char *name;
    std::string line;
    int result;
};

// googletest finds this overload by the argument type and reports a failing case by its name.
void PrintTo(const ErrorCase &c, std::ostream *os) { *os << c.name; }

class SRecordError : public ::testing::TestWithParam<ErrorCase>
{
};

// The codes also pin the order of the checks. Count 0xFF on a 42-character line gives -3 for the
// missing characters, while the same count on a line that is long enough gives -6 because the data
// does not fit.
TEST_P(SRecordError, GivesCode)
{
    srecord_s record{};
    EXPECT_EQ(parse(GetParam().line, &record), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SRecordError,
    ::testing::Values(
        ErrorCase{"checksum changed", "S1130000285F245F2212226A000424290008237C2B", -7},
        ErrorCase{"data byte changed", "S1130000285F245F2212226A000424290008237D2A", -7},
        ErrorCase{"bad data digit", "S1130000285F245F2212226A0004242900082G7C2A", -7},
        ErrorCase{"bad checksum digit", "S1130000285F245F2212226A000424290008237CZZ", -7},
        ErrorCase{"type 4", "S4030000FC", -5},
        ErrorCase{"starts with X", "X1130000285F245F2212226A000424290008237C2A", -1},
        ErrorCase{"type not a digit", "SX130000285F245F2212226A000424290008237C2A", -1},
        ErrorCase{"nine characters", "S5030003F", -1},
        ErrorCase{"empty", "", -1},
        ErrorCase{"count not hexadecimal", "S1GG0000285F245F2212226A000424290008237C2A", -6},
        ErrorCase{"address not hexadecimal", "S1130X00285F245F2212226A000424290008237C2A", -6},
        // Count 0x13 needs 38 characters after the first four; only 20 are there.
        ErrorCase{"line shorter than its count", "S1130000285F245F2212226A", -3},
        ErrorCase{"one character short", "S1130000285F245F2212226A000424290008237C2", -3},
        ErrorCase{"count above the line", "S1FF0000285F245F2212226A000424290008237C2A", -3},
        // Counts the record cannot hold.
        ErrorCase{"count below address and checksum", "S10200FD0000", -6},
        ErrorCase{"type 3 count below its address", "S30400000000FB", -6}));

// The parser must stop at the line's end even when the count asks for more; the line is
// copied to the heap so that a read past it is caught.
TEST(SRecord, ShortLineIsNotReadPastItsEnd)
{
    // The count asks for 42 characters and the line has 24, so reading by the count would run 18
    // characters too far.
    const std::string text = "S1130000285F245F2212226A";
    std::unique_ptr<char[]> line(new char[text.size() + 1]);
    std::memcpy(line.get(), text.c_str(), text.size() + 1);
    srecord_s record;
    EXPECT_EQ(srecord_parse(line.get(), static_cast<int>(text.size()), &record), -3);
}

TEST(SRecord, CountTooLargeForDataFieldIsRejected)
{
    // Count 0xFF: 252 data bytes would not fit the 128-byte field.
    std::string line = "S1FF0000";
    line.append(252 * 2, 'F');
    line.append("00");
    // 252 data bytes would overrun the 128-byte field by 124, which is less than the 512 bytes
    // behind the record, so such a write stays inside guarded.
    struct Guarded
    {
        srecord_s record;
        unsigned char after[512];
    } guarded;
    std::memset(&guarded, 0xA5, sizeof(guarded));
    EXPECT_EQ(parse(line, &guarded.record), -6);
    for (unsigned char byte : guarded.after)
        ASSERT_EQ(byte, 0xA5);

    // The largest count that fits: 128 data bytes.
    std::string full = "S1830000";
    // The sum starts with the count byte, and the zero address adds nothing. The bytes 0 to 127
    // add 8128 to 0x83, giving 0x2043, so the checksum is the complement of 0x43, 0xBC.
    unsigned sum = 0x83;
    for (int i = 0; i < 128; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof(hex), "%02X", i);
        full += hex;
        sum += i;
    }
    char checksum[3];
    std::snprintf(checksum, sizeof(checksum), "%02X", ~sum & 0xFF);
    full += checksum;
    srecord_s record;
    ASSERT_EQ(parse(full, &record), 0);
    EXPECT_EQ(record.data_length, 128);
    EXPECT_EQ(record.data[127], 127);
}

TEST(Xmodem, InitSetsBlockOneAndClearsBuffer)
{
    xmodem_transfer_s state;
    std::memset(&state, 0x5A, sizeof(state));
    // 7 and -3 differ in value and sign, so exchanged arguments would show.
    xmodem_transfer_init(&state, 7, -3);
    EXPECT_EQ(state.state, 0);
    EXPECT_EQ(state.first, 7);
    EXPECT_EQ(state.block, 1);
    EXPECT_EQ(state.fill, 0);
    EXPECT_EQ(state.second, -3);
    for (uint8_t byte : state.buffer)
        ASSERT_EQ(byte, 0);
    EXPECT_EQ(sizeof(state.buffer), 1028u);
}

} // namespace
