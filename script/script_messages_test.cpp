#include "script/script_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace modTalmerin {
namespace {

// The rules read literally, as a reference: the whole script text first,
// then the search for "Msg" and ">" in it.
std::string ReferenceScriptText(const std::string& output) {
    std::string text;
    std::size_t i = 0;
    const std::size_t n = output.size();
    while (i < n) {
        while (i < n && output[i] == ' ') ++i;
        text += ' ';
        if (i < n && output[i] == '"') {
            for (++i; i < n && output[i] != '"'; ++i) text += output[i];
            if (i < n) ++i;
        }
        for (; i < n && output[i] != ',' && output[i] != '\r' && output[i] != '\n'; ++i) text += output[i];
        if (i < n) i += (output[i] == '\r' && i + 1 < n && output[i + 1] == '\n') ? 2 : 1;
    }
    return text;
}

std::string ReferenceMessages(const std::string& output) {
    const std::string text = ReferenceScriptText(output);
    std::string messages;
    std::size_t scan = 0;
    for (std::size_t start; (start = text.find("Msg", scan)) != std::string::npos;) {
        const std::size_t close = text.find('>', start);
        if (close == std::string::npos) return messages + text.substr(start) + "\r\n\r\n";
        std::size_t end = close - 1;
        while ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        messages += text.substr(start, end - start) + "\r\n\r\n";
        scan = end;
    }
    return messages;
}

std::string AsUtf8(const std::string& utf8) { return utf8; }

// A one-byte code page: ISO 8859-1.
std::string Latin1ToUtf8(const std::string& bytes) {
    std::string utf8;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | (b >> 6));
            utf8 += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return utf8;
}

// A double-byte code page in the manner of GBK, Big5 and Shift-JIS: a byte
// from 0x81 on leads a character of two bytes, whose second may be any byte
// (an "M", an "s", a "g", a quote or a comma among them). Each character is
// one CJK character of UTF-8.
bool IsLeadByte(char c) { return static_cast<unsigned char>(c) >= 0x81; }

std::string DoubleByteToUtf8(const std::string& bytes) {
    std::string utf8;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!IsLeadByte(bytes[i])) {
            utf8 += bytes[i];
            continue;
        }
        const unsigned lead = static_cast<unsigned char>(bytes[i]);
        const unsigned trail = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[++i]) : 0;
        const unsigned character = 0x4E00 + (lead - 0x81) * 256 + trail;
        utf8 += static_cast<char>(0xE0 | (character >> 12));
        utf8 += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (character & 0x3F));
    }
    return utf8;
}

// The scanner fed in pieces of `pieceSize` bytes (0: all at once), through
// two rooms in turn; a room is written over with other bytes once scanned,
// as the next read does while its scan goes on. In the double-byte code page
// a piece that would end after a lead byte takes its second byte too, as the
// reading gives whole characters.
std::string Scanned(const std::string& output, std::size_t pieceSize,
                    std::string (*fromCodePage)(const std::string&) = AsUtf8) {
    ScriptMessageScanner scanner(fromCodePage);
    ScriptMessageScanner::Room rooms[2];
    std::size_t turn = 0;
    auto scan = [&](std::size_t at, std::size_t count, bool complete) {
        ScriptMessageScanner::Room& room = rooms[turn++ % 2];
        output.copy(room.Space(count), count, at);
        scanner.Scan(room, count, complete);
        std::fill_n(room.Space(count), count, 'M');
    };
    std::vector<bool> cut(output.size() + 1, true);
    if (fromCodePage == DoubleByteToUtf8) {
        for (std::size_t i = 0; i < output.size(); ++i) {
            if (IsLeadByte(output[i])) cut[++i] = false;
        }
    }
    const std::size_t step = pieceSize == 0 ? output.size() : pieceSize;
    for (std::size_t at = 0, end; at < output.size(); at = end) {
        end = std::min(at + step, output.size());
        if (!cut[end]) ++end;
        scan(at, end - at, false);
    }
    scan(output.size(), 0, true);
    return scanner.Messages();
}

struct ScanCase {
    const char* name;
    std::string output;
    std::string messages;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ScriptMessageScannerTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScriptMessageScannerTest, FindsThePiecesWhateverTheReadingPieces) {
    for (std::size_t pieceSize : {0, 1, 2, 3, 4, 5, 7}) {
        EXPECT_EQ(Scanned(GetParam().output, pieceSize), GetParam().messages) << "pieces of " << pieceSize;
    }
    EXPECT_EQ(ReferenceMessages(GetParam().output), GetParam().messages);
}

// Most outputs end in ",x>": the piece then shows the script text up to and
// including the blank that the comma became.
INSTANTIATE_TEST_SUITE_P(
    Fields, ScriptMessageScannerTest,
    ::testing::Values(ScanCase{"CommaAndBlank", "Msg a, b,x>", "Msg a b \r\n\r\n"},
                      ScanCase{"BlanksBeforeAFieldOnly", "Msg  a  ,  b  ,x>", "Msg  a   b   \r\n\r\n"},
                      ScanCase{"LineEnds", "Msg a\r\nb\nc\rd\r\nx>", "Msg a b c d \r\n\r\n"},
                      ScanCase{"EmptyFieldsAndLines", "Msg,,b\r\n\r\nx>", "Msg  b  \r\n\r\n"},
                      ScanCase{"TabsAreNoBlanks", "Msg\ta,\tb,x>", "Msg\ta \tb \r\n\r\n"},
                      ScanCase{"QuotedFieldKeepsCommasAndLineEnds", "Msg,\"a, b\r\nc\",x>", "Msg a, b\r\nc \r\n\r\n"},
                      ScanCase{"TextAfterTheClosingQuoteStays", "Msg,\"a\" b\"c,x>", "Msg a b\"c \r\n\r\n"},
                      ScanCase{"QuoteAfterBlanksOpensAField", "Msg,   \"a,b\",x>", "Msg a,b \r\n\r\n"},
                      ScanCase{"QuoteInsideAFieldIsOrdinary", "Msg x \"a,b\",x>", "Msg x \"a b\" \r\n\r\n"},
                      ScanCase{"GreaterThanInsideQuotesCounts", "Msg,\"a>b\"", "Msg \r\n\r\n"},
                      ScanCase{"QuoteNeverClosed", "Msg,\"a, b\r\n", "Msg a, b\r\n\r\n\r\n"},
                      ScanCase{"QuotedFirstField", "  \"Msg, a\">", "Msg, \r\n\r\n"},
                      ScanCase{"ClosingQuoteJoinsMsg", "\"xM\"sg 1,x>", "Msg 1 \r\n\r\n"},
                      ScanCase{"ClosingQuoteJoinsMsgLater", "\"Ms\"g 1,x>", "Msg 1 \r\n\r\n"},
                      ScanCase{"OrdinaryQuoteJoinsNothing", "M\"sg\",x>", ""},
                      ScanCase{"LineEndSplitsMsg", "Ms\r\ng>", ""}),
    [](const ::testing::TestParamInfo<ScanCase>& row) { return std::string(row.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Pieces, ScriptMessageScannerTest,
    ::testing::Values(ScanCase{"Nothing", "", ""}, ScanCase{"NoMsg", "1> 2> (1 rows affected)\r\n1> ", ""},
                      ScanCase{"OtherCase", "msg 1, MSG 2\r\nmSG\r\n1> ", ""},
                      ScanCase{"OneMessage", "1> Msg 208, Level 16, State 1\r\nInvalid object name 'x'.\r\n1> ",
                               "Msg 208 Level 16 State 1 Invalid object name 'x'. \r\n\r\n"},
                      ScanCase{"InsideAWord", "noMsgs here 1>", "Msgs here \r\n\r\n"},
                      ScanCase{"GreaterThanRightAfterMsg", "Msg>", "Ms\r\n\r\n"},
                      ScanCase{"SeveralMsgBeforeOneGreaterThan", "Msg 1\r\nMsg 2\r\nMsg 3\r\n1> x",
                               "Msg 1 Msg 2 Msg 3 \r\n\r\n"},
                      ScanCase{"TwoMessages", "Msg 1 a 1> Msg 2 b 2>", "Msg 1 a \r\n\r\nMsg 2 b \r\n\r\n"},
                      ScanCase{"NextSearchAfterTheGreaterThan", "Msg 1 xMsg>Msg>", "Msg 1 xMs\r\n\r\nMs\r\n\r\n"},
                      ScanCase{"WideCharacterBeforeTheGreaterThan", "Msg caf\xC3\xA9>", "Msg caf\r\n\r\n"},
                      ScanCase{"NoGreaterThanTakesTheRest", "Msg 1 a 1> Msg 2, never\r\nends",
                               "Msg 1 a \r\n\r\nMsg 2 never ends\r\n\r\n"},
                      ScanCase{"MsgAtTheVeryEnd", "1> Msg", "Msg\r\n\r\n"}),
    [](const ::testing::TestParamInfo<ScanCase>& row) { return std::string(row.param.name); });

// Random outputs of the characters that matter, read in random pieces, give
// what the literal reading of the rules gives (of the converted output, when
// it is in a code page).
struct RandomOutputs {
    const char* name;
    std::vector<std::string> characters;
    std::vector<double> weights;  // per character; empty: all alike
    std::size_t longest;          // characters an output holds at most
    std::size_t largestPiece;
    int rounds;
    unsigned seed;
    std::string (*fromCodePage)(const std::string&);
};

// Names the case in test output, instead of its bytes.
void PrintTo(const RandomOutputs& c, std::ostream* os) { *os << c.name; }

class ScriptMessageScannerProperty : public ::testing::TestWithParam<RandomOutputs> {};

TEST_P(ScriptMessageScannerProperty, AgreesWithTheLiteralReading) {
    const RandomOutputs& c = GetParam();
    std::mt19937 random(c.seed);
    std::uniform_int_distribution<std::size_t> length(0, c.longest);
    const std::vector<double> weights = c.weights.empty() ? std::vector<double>(c.characters.size(), 1.0) : c.weights;
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    std::uniform_int_distribution<std::size_t> piece(0, c.largestPiece);
    for (int round = 0; round < c.rounds; ++round) {
        std::string output;
        for (std::size_t n = length(random); n > 0; --n) output += c.characters[pick(random)];
        const std::size_t pieceSize = piece(random);
        ASSERT_EQ(Scanned(output, pieceSize, c.fromCodePage), ReferenceMessages(c.fromCodePage(output)))
            << "output: " << output << " pieces of " << pieceSize;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ScriptMessageScannerProperty,
    ::testing::Values(
        RandomOutputs{"Utf8",
                      {"M", "s", "g", "Msg", ">", "\"", ",", " ", " ", "\r", "\n", "\r\n", "a", "\xC3\xA9", "\t"},
                      {},
                      40,
                      9,
                      30000,
                      43,
                      AsUtf8},
        // A one-byte code page, cut anywhere (every cut is whole there): what
        // is past ASCII comes converted, and the pieces are those of the
        // converted output.
        RandomOutputs{"OneByteCodePage",
                      {"M", "s", "g", "Msg", ">", "\"", ",", " ", "a", "\r\n", "\xE9", "\xBB", "\xFCM"},
                      {},
                      40,
                      9,
                      30000,
                      44,
                      Latin1ToUtf8},
        // A double-byte code page: a second byte that is an "M", "s", "g",
        // a quote or a comma is part of its character, never a "Msg" or a
        // quote or a field's end of the script text.
        RandomOutputs{"DoubleByteCodePage",
                      {"M", "s", "g", "Msg", ">", "\"", ",", " ", "a", "\r\n", "\x81M", "\x81s", "\x82g", "\x83\"",
                       "\x84,", "\xB0\xA1", "\xE4>", "\xFE\x81"},
                      {},
                      40,
                      9,
                      30000,
                      46,
                      DoubleByteToUtf8},
        // Longer outputs, mostly rows of fields with few "M": the scan
        // follows the quoting through them 64 bytes at a time.
        RandomOutputs{"LongRows",
                      {"a", "b", "s", "g", ",", " ", "   ", "\"", ">", "\r\n", "\n", "\r", "M", "Msg", "\xC3\xA9"},
                      {20, 20, 4, 4, 12, 10, 3, 10, 1, 4, 1, 1, 1, 1, 1},
                      400,
                      200,
                      20000,
                      45,
                      AsUtf8}),
    [](const ::testing::TestParamInfo<RandomOutputs>& row) { return std::string(row.param.name); });

// Each case placed at every position of the 64-byte blocks the scan sorts
// the bytes in, after rows of quoted fields cut just as far, and again after
// whole rows.
TEST(ScriptMessageScannerBlocks, FindsThePiecesWhereverABlockEnds) {
    const std::vector<std::string> cases = {
        ",\"xM\"sg 1,x>",  ",\"Ms\"g 2,x>",          ",    \"a, Msg 3\",x>",
        "x \"a,\" Msg 4>", "\"\",\"\" \"Msg 5,\"x>", ",\"a\r\nb, c\r\nd\" Msg 6 >",
        "M\"sg\", Msg 7>", "x\" Msg 8, y>",          "\r\n" + std::string(70, ' ') + "\"a,Msg 9\",x>"};
    std::string wholeRows;
    while (wholeRows.size() < 300) wholeRows += "1, \"x, y\", z\r\n";
    const std::string rows = "2,\"a\"\"b\",  \"c\"\r\n" + wholeRows;
    for (const std::string& c : cases) {
        for (std::size_t at = 0; at < 140; ++at) {
            const std::string output = rows.substr(0, at) + c + wholeRows + c;
            for (std::size_t pieceSize : {0, 7, 64, 100}) {
                ASSERT_EQ(Scanned(output, pieceSize), ReferenceMessages(output))
                    << "case: " << c << " after " << at << " bytes, pieces of " << pieceSize;
            }
        }
    }
}

// Positions far beyond any 16-bit counter: every message is found.
TEST(ScriptMessageScannerLongOutput, FindsMessagesFarIntoTheOutput) {
    std::string output =
        std::string(100000, 'x') + " Msg 50000, far away\r\n1> " + std::string(70000, 'y') + " Msg 2 farther 2>";
    const std::string expected = "Msg 50000 far away \r\n\r\nMsg 2 farther \r\n\r\n";
    EXPECT_EQ(Scanned(output, 0), expected);
    EXPECT_EQ(Scanned(output, 4096), expected);
}

}  // namespace
}  // namespace modTalmerin
