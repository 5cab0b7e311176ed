// The key decoder against the bytes each terminal family sends, the
// conflicts between them, split reads, dropped sequences and malformed input.
// Expected codes are the PC extended key codes of the BIOS tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console/key_decoder.hpp"

namespace tax90 {
namespace {

// These are macros, not constants, so that CSI "15~" is one string literal once the compiler joins
// the neighbours. Escapes are converted before the joining, so ESC "a" is two bytes, whereas
// "\x1ba" would be read as a single, longer hex escape. The three are undefined again at the end
// of the tests.
#define ESC "\x1b"
// Two bytes, which the expected lengths below include: CSI "15;5~" is 2 + 5 = 7.
#define CSI "\x1b["
// Also two bytes. ESC O is ambiguous by itself: with more input it can begin a function key, and
// with none it is Alt+O.
#define SS3 "\x1bO"

using Status = DecodedKey::Status;

// The offset keeps extended codes apart from characters with the same number: the plain table
// expects 3 for Ctrl+C but ext(3) for Ctrl+Space.
constexpr KeyCode ext(int pc_code) { return EXTENDED_KEY + pc_code; }

// One row of a key table. The bytes must hold exactly one complete key, because the tests expect
// the decoded length to equal the size of the whole string and each proper prefix of it to ask for
// more.
struct KeyCase {
    // A std::string and not a char pointer, because NUL is a valid key here: it is written
    // std::string(1, '\0'), since a "\0" literal would convert to an empty string.
    std::string bytes;
    KeyCode key;
    const char* why;
};

// Makes input readable in failure messages: CSI "1~" becomes "ESC [ 1 ~ ". Each item ends with a
// space, so callers append "(" or "of " without a separator of their own.
std::string printable(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        // Where char is signed, bytes from 128 up are negative. Without the cast they would pass
        // for control codes and b >> 4 would give a negative index into the digits.
        const auto b = static_cast<unsigned char>(c);
        // This test has to come before the next one, since 27 is also below 32 and would otherwise
        // be printed as hex.
        if (b == 27) {
            out += "ESC ";
        } else if (b < 32 || b >= 127) {
            // The high four bits choose the first digit and the low four the second: 195 is 12 *
            // 16 + 3, so it prints as \xc3.
            out += "\\x" + std::string(1, "0123456789abcdef"[b >> 4]) + "0123456789abcdef"[b & 15] + " ";
        } else {
            out += std::string(1, c) + " ";
        }
    }
    return out;
}

std::string trace(const KeyCase& c) { return printable(c.bytes) + "(" + c.why + ")"; }

// Plays a reader that hands the decoder whatever has arrived, one byte per
// read, and decides with more_may_follow false once input stops.
std::vector<KeyCode> feed_byte_at_a_time(const std::string& bytes) {
    std::vector<KeyCode> keys;
    std::string pending;
    // Takes as many results as the pending bytes allow, since one new byte can settle several
    // keys. For ESC then 5, the ESC waits; when the 5 arrives, the first pass yields Esc and the
    // second yields 5.
    const auto drain = [&](bool more) {
        while (!pending.empty()) {
            const DecodedKey d = decode_key(pending, more);
            // Leaves only the lambda. The pending bytes stay, so the next byte extends the same
            // unfinished sequence.
            if (d.status == Status::need_more) return;
            // Each result must consume something: the erase below is all that shortens pending,
            // and the loop runs until pending is empty.
            EXPECT_GE(d.length, 1u);
            // A dropped sequence is erased like a key but adds nothing to the result.
            if (d.status == Status::key) keys.push_back(d.key);
            pending.erase(0, d.length);
        }
    };
    for (const char c : bytes) {
        pending += c;
        // Even the last byte is offered with more = true, so a complete sequence has to be decided
        // without waiting for the end of input.
        drain(true);
    }
    // Settles what was still waiting when input stopped. A lone ESC becomes the Esc key only in
    // this call.
    drain(false);
    return keys;
}

// The same reader with the whole input at once.
std::vector<KeyCode> decode_all(std::string bytes) {
    std::vector<KeyCode> keys;
    // The string was passed by value, so this loop can eat it from the front without touching the
    // caller's copy.
    while (!bytes.empty()) {
        DecodedKey d = decode_key(bytes, true);
        // The reader gives up waiting only when the decoder asks for bytes that do not exist.
        // Whole keys earlier in the buffer are therefore still decoded with more = true, and the
        // second call matters just for an unfinished tail such as a final ESC.
        if (d.status == Status::need_more) d = decode_key(bytes, false);
        EXPECT_GE(d.length, 1u);
        if (d.status == Status::key) keys.push_back(d.key);
        bytes.erase(0, d.length);
    }
    return keys;
}

// ---- The tables: what each terminal family sends ----

const std::vector<KeyCase> PLAIN_KEYS = {
    {"a", 'a', "letter"},
    {"Z", 'Z', "capital"},
    {" ", ' ', "space"},
    {"~", '~', "last printable"},
    {"7", '7', "digit"},
    {"\x01", 1, "Ctrl+A"},
    {"\x03", 3, "Ctrl+C arrives as a key"},
    {"\x1a", 26, "Ctrl+Z"},
    {"\x1c", 28, "Ctrl+\\"},
    {"\x1f", 31, "Ctrl+_"},
    {"\t", 9, "Tab"},
    {"\r", 13, "Enter"},
    {"\b", 8, "Ctrl+Backspace / Ctrl+H"},
    {"\x7f", 8, "DEL is Backspace"},
    {"\n", 13, "LF is Enter"},
    {std::string(1, '\0'), ext(3), "Ctrl+Space / Ctrl+2"},
};

// xterm, VTE, kitty, foot, alacritty, Windows Terminal.
const std::vector<KeyCase> XTERM_KEYS = {
    {SS3 "P", ext(59), "F1"},
    {SS3 "Q", ext(60), "F2"},
    {SS3 "R", ext(61), "F3"},
    {SS3 "S", ext(62), "F4"},
    {CSI "15~", ext(63), "F5"},
    {CSI "17~", ext(64), "F6"},
    {CSI "18~", ext(65), "F7"},
    {CSI "19~", ext(66), "F8"},
    {CSI "20~", ext(67), "F9"},
    {CSI "21~", ext(68), "F10"},
    {CSI "23~", ext(133), "F11"},
    {CSI "24~", ext(134), "F12"},
    {CSI "1;2P", ext(84), "Shift+F1"},
    {CSI "1;2S", ext(87), "Shift+F4"},
    {CSI "15;2~", ext(88), "Shift+F5"},
    {CSI "21;2~", ext(93), "Shift+F10"},
    {CSI "23;2~", ext(135), "Shift+F11"},
    {CSI "24;2~", ext(136), "Shift+F12"},
    {CSI "1;5Q", ext(95), "Ctrl+F2"},
    {CSI "18;5~", ext(100), "Ctrl+F7"},
    {CSI "21;5~", ext(103), "Ctrl+F10"},
    {CSI "23;5~", ext(137), "Ctrl+F11"},
    {CSI "24;5~", ext(138), "Ctrl+F12"},
    {CSI "1;3P", ext(104), "Alt+F1"},
    {CSI "20;3~", ext(112), "Alt+F9"},
    {CSI "23;3~", ext(139), "Alt+F11"},
    {CSI "24;3~", ext(140), "Alt+F12"},
    {CSI "1;6P", ext(94), "Ctrl+Shift+F1: Ctrl over Shift"},
    {CSI "15;7~", ext(108), "Ctrl+Alt+F5: Alt over Ctrl"},
    {CSI "1;4R", ext(106), "Shift+Alt+F3: Alt over Shift"},
    {CSI "1;8S", ext(107), "Ctrl+Shift+Alt+F4: Alt"},
    {CSI "A", ext(72), "Up"},
    {CSI "B", ext(80), "Down"},
    {CSI "C", ext(77), "Right"},
    {CSI "D", ext(75), "Left"},
    {SS3 "A", ext(72), "Up, application cursor mode"},
    {SS3 "B", ext(80), "Down, application cursor mode"},
    {SS3 "C", ext(77), "Right, application cursor mode"},
    {SS3 "D", ext(75), "Left, application cursor mode"},
    {CSI "1;2A", ext(72), "Shift+Up: Shift leaves arrows alone"},
    {CSI "1;2C", ext(77), "Shift+Right"},
    {CSI "1;5A", ext(141), "Ctrl+Up"},
    {CSI "1;5B", ext(145), "Ctrl+Down"},
    {CSI "1;5D", ext(115), "Ctrl+Left"},
    {CSI "1;5C", ext(116), "Ctrl+Right"},
    {CSI "1;3A", ext(152), "Alt+Up"},
    {CSI "1;3B", ext(160), "Alt+Down"},
    {CSI "1;3D", ext(155), "Alt+Left"},
    {CSI "1;3C", ext(157), "Alt+Right"},
    {CSI "1;7A", ext(152), "Ctrl+Alt+Up: Alt"},
    {CSI "1;6C", ext(116), "Ctrl+Shift+Right: Ctrl"},
    {CSI "H", ext(71), "Home"},
    {CSI "F", ext(79), "End"},
    {SS3 "H", ext(71), "Home, application mode"},
    {SS3 "F", ext(79), "End, application mode"},
    {CSI "1;2H", ext(71), "Shift+Home"},
    {CSI "1;5H", ext(119), "Ctrl+Home"},
    {CSI "1;5F", ext(117), "Ctrl+End"},
    {CSI "1;3H", ext(151), "Alt+Home"},
    {CSI "1;3F", ext(159), "Alt+End"},
    {CSI "2~", ext(82), "Insert"},
    {CSI "3~", ext(83), "Delete"},
    {CSI "5~", ext(73), "Page Up"},
    {CSI "6~", ext(81), "Page Down"},
    {CSI "3;2~", ext(83), "Shift+Delete"},
    {CSI "2;5~", ext(146), "Ctrl+Insert"},
    {CSI "3;5~", ext(147), "Ctrl+Delete"},
    {CSI "5;5~", ext(132), "Ctrl+Page Up"},
    {CSI "6;5~", ext(118), "Ctrl+Page Down"},
    {CSI "2;3~", ext(162), "Alt+Insert"},
    {CSI "3;3~", ext(163), "Alt+Delete"},
    {CSI "5;3~", ext(153), "Alt+Page Up"},
    {CSI "6;3~", ext(161), "Alt+Page Down"},
    {CSI "Z", ext(15), "Shift+Tab"},
    {SS3 "2P", ext(84), "old xterm Shift+F1"},
    {SS3 "5Q", ext(95), "old xterm Ctrl+F2"},
    {SS3 "3S", ext(107), "old xterm Alt+F4"},
    {SS3 "1;2P", ext(84), "old VTE Shift+F1"},
    {SS3 "1;5R", ext(96), "old VTE Ctrl+F3"},
};

// The application keypad (ESC =), sent by xterm, VT220 and most others.
const std::vector<KeyCase> KEYPAD_KEYS = {
    {SS3 "p", '0', "keypad 0"}, {SS3 "q", '1', "keypad 1"}, {SS3 "r", '2', "keypad 2"},    {SS3 "s", '3', "keypad 3"},
    {SS3 "t", '4', "keypad 4"}, {SS3 "u", '5', "keypad 5"}, {SS3 "v", '6', "keypad 6"},    {SS3 "w", '7', "keypad 7"},
    {SS3 "x", '8', "keypad 8"}, {SS3 "y", '9', "keypad 9"}, {SS3 "M", 13, "keypad Enter"}, {SS3 "j", '*', "keypad *"},
    {SS3 "k", '+', "keypad +"}, {SS3 "m", '-', "keypad -"}, {SS3 "n", '.', "keypad ."},    {SS3 "o", '/', "keypad /"},
    {SS3 "X", '=', "keypad ="},
};

// Home and End are the numbered forms 1~ and 4~ here, where the xterm table has the finals H and
// F. Both forms must give the same codes, because decode_key gets only the bytes and the flag and
// is never told which terminal sent them.
const std::vector<KeyCase> VT220_KEYS = {
    {CSI "1~", ext(71), "Find is Home"}, {CSI "4~", ext(79), "Select is End"}, {CSI "2~", ext(82), "Insert Here"},
    {CSI "3~", ext(83), "Remove"},       {CSI "5~", ext(73), "Prev Screen"},   {CSI "6~", ext(81), "Next Screen"},
    {CSI "17~", ext(64), "F6"},          {CSI "21~", ext(68), "F10"},
};

// F1 to F5 carry a second "[", so the decoder must read one byte past it: CSI "[A" is F1 while CSI
// "A" is Up. The shifted keys have no fixed distance between number and code, because 27 and 30
// are skipped: 26 gives 87 and 28 gives 88. Shift+F1 and Shift+F2 share their bytes with F11 and
// F12 of other terminals, so the expected key is the unshifted one.
const std::vector<KeyCase> LINUX_KEYS = {
    {CSI "[A", ext(59), "F1"},
    {CSI "[B", ext(60), "F2"},
    {CSI "[C", ext(61), "F3"},
    {CSI "[D", ext(62), "F4"},
    {CSI "[E", ext(63), "F5"},
    {CSI "17~", ext(64), "F6"},
    {CSI "1~", ext(71), "Home"},
    {CSI "4~", ext(79), "End"},
    {CSI "A", ext(72), "Up"},
    {CSI "23~", ext(133), "conflict: Shift+F1 reads as F11"},
    {CSI "24~", ext(134), "conflict: Shift+F2 reads as F12"},
    {CSI "25~", ext(86), "Shift+F3"},
    {CSI "26~", ext(87), "Shift+F4"},
    {CSI "28~", ext(88), "Shift+F5"},
    {CSI "29~", ext(89), "Shift+F6"},
    {CSI "31~", ext(90), "Shift+F7"},
    {CSI "32~", ext(91), "Shift+F8"},
    {CSI "33~", ext(92), "Shift+F9"},
    {CSI "34~", ext(93), "Shift+F10"},
};

// rxvt and urxvt.
const std::vector<KeyCase> RXVT_KEYS = {
    {CSI "11~", ext(59), "F1"},
    {CSI "12~", ext(60), "F2"},
    {CSI "13~", ext(61), "F3"},
    {CSI "14~", ext(62), "F4"},
    {CSI "15~", ext(63), "F5"},
    {CSI "17~", ext(64), "F6"},
    {CSI "21~", ext(68), "F10"},
    {CSI "11^", ext(94), "Ctrl+F1"},
    {CSI "15^", ext(98), "Ctrl+F5"},
    {CSI "21^", ext(103), "Ctrl+F10"},
    {CSI "23^", ext(137), "Ctrl+F11 (also Ctrl+Shift+F1)"},
    {CSI "24^", ext(138), "Ctrl+F12"},
    {CSI "25~", ext(86), "Shift+F3"},
    {CSI "34~", ext(93), "Shift+F10"},
    {CSI "23$", ext(135), "Shift+F11"},
    {CSI "24$", ext(136), "Shift+F12"},
    {CSI "25^", ext(96), "Ctrl+Shift+F3: Ctrl"},
    {CSI "34^", ext(103), "Ctrl+Shift+F10: Ctrl"},
    {CSI "23@", ext(137), "Ctrl+Shift+F11: Ctrl"},
    {CSI "24@", ext(138), "Ctrl+Shift+F12: Ctrl"},
    {CSI "a", ext(72), "Shift+Up"},
    {CSI "b", ext(80), "Shift+Down"},
    {CSI "c", ext(77), "Shift+Right"},
    {CSI "d", ext(75), "Shift+Left"},
    {SS3 "a", ext(141), "Ctrl+Up"},
    {SS3 "b", ext(145), "Ctrl+Down"},
    {SS3 "c", ext(116), "Ctrl+Right"},
    {SS3 "d", ext(115), "Ctrl+Left"},
    {CSI "7~", ext(71), "Home"},
    {CSI "8~", ext(79), "End"},
    {CSI "7^", ext(119), "Ctrl+Home"},
    {CSI "8^", ext(117), "Ctrl+End"},
    {CSI "7$", ext(71), "Shift+Home"},
    {CSI "8$", ext(79), "Shift+End"},
    {CSI "7@", ext(119), "Ctrl+Shift+Home"},
    {CSI "2^", ext(146), "Ctrl+Insert"},
    {CSI "3^", ext(147), "Ctrl+Delete"},
    {CSI "5^", ext(132), "Ctrl+Page Up"},
    {CSI "6^", ext(118), "Ctrl+Page Down"},
    {CSI "2$", ext(82), "Shift+Insert"},
    {CSI "3$", ext(83), "Shift+Delete"},
    {CSI "5$", ext(73), "Shift+Page Up"},
    {CSI "6$", ext(81), "Shift+Page Down"},
    {CSI "3@", ext(147), "Ctrl+Shift+Delete"},
};

// Each byte string here also stands in the xterm or VT220 table with the same code. What the rows
// show is the mixture: numbered Home and End side by side with xterm's modifier parameters.
const std::vector<KeyCase> SCREEN_TMUX_KEYS = {
    {SS3 "P", ext(59), "screen F1"},
    {CSI "1~", ext(71), "screen/tmux Home"},
    {CSI "4~", ext(79), "screen/tmux End"},
    {SS3 "A", ext(72), "screen Up, application mode"},
    {CSI "1;5A", ext(141), "tmux Ctrl+Up"},
    {CSI "1;2P", ext(84), "tmux Shift+F1"},
    {CSI "3;5~", ext(147), "tmux Ctrl+Delete"},
    {CSI "5;3~", ext(153), "tmux Alt+Page Up"},
};

// F1 and F4 use rxvt's numbers 11 and 14, and the other keys overlap the tables above. SS3 A is
// already Up in xterm's application cursor mode, and one byte string can have only one meaning, so
// the row records Up as the expected reading.
const std::vector<KeyCase> PUTTY_KEYS = {
    {CSI "11~", ext(59), "F1"},
    {CSI "14~", ext(62), "F4"},
    {CSI "15~", ext(63), "F5"},
    {CSI "1~", ext(71), "Home"},
    {CSI "4~", ext(79), "End"},
    {CSI "A", ext(72), "Up"},
    {SS3 "A", ext(72), "conflict: Ctrl+Up arrives as SS3 A and reads as Up"},
    {CSI "23~", ext(133), "conflict: Shift+F1 reads as F11"},
    {CSI "25~", ext(86), "Shift+F3"},
};

// Conflicts not already in a family table.
const std::vector<KeyCase> CONFLICT_KEYS = {
    {CSI "1;2R", ext(86), "Shift+F3, though a cursor report at row 1, column 2 looks the same"},
    {CSI "1;2A", ext(72), "Shift+Up, which some tables also give as plain CSI A"},
};

// UTF-8 characters and their code page 437 codes.
const std::vector<KeyCase> UTF8_KEYS = {
    {"\xc3\x87", 128, "C cedilla, first of the upper half"},
    {"\xc3\xa9", 130, "e acute"},
    {"\xc2\xa3", 156, "pound sign"},
    {"\xe2\x96\x91", 176, "light shade"},
    {"\xe2\x96\x88", 219, "full block"},
    {"\xc3\x9f", 225, "sharp s"},
    {"\xc2\xb0", 248, "degree sign"},
    {"\xc2\xa0", 255, "no-break space, last code"},
};

// The name goes into the failure trace, because the same bytes occur in several tables and would
// not show by themselves which row failed.
struct Family {
    const char* name;
    // Points to a table without owning it. The tables are constants at namespace scope and outlive
    // the tests.
    const std::vector<KeyCase>* keys;
};

// The whole-key, prefix and byte-at-a-time tests walk this list, so a new table is checked only
// once it is entered here. The order also sets the order of keys in the long stream that the
// byte-at-a-time test builds.
const std::vector<Family> FAMILIES = {
    {"plain", &PLAIN_KEYS},        {"xterm", &XTERM_KEYS}, {"keypad", &KEYPAD_KEYS},           {"vt220", &VT220_KEYS},
    {"linux", &LINUX_KEYS},        {"rxvt", &RXVT_KEYS},   {"screen/tmux", &SCREEN_TMUX_KEYS}, {"putty", &PUTTY_KEYS},
    {"conflicts", &CONFLICT_KEYS}, {"utf8", &UTF8_KEYS},
};

// Complete input that makes no key and must be consumed whole.
struct DropCase {
    // Must be complete on its own: the tests append a letter and expect the drop to end exactly
    // before it.
    std::string bytes;
    const char* why;
};

// A sequence dropped only in part would leave its tail to arrive as typed characters: after CSI,
// "16~" would become three keys. The X10 report needs its own length rule, since the three bytes
// after M belong to it. CSI "12;40R" is dropped although CSI "1;2R" is Shift+F3 in the conflict
// table. A valid character without a code goes as one unit, three bytes for the euro sign.
const std::vector<DropCase> DROPPED = {
    {CSI "99;9z", "unknown CSI"},
    {CSI "<0;10;5M", "SGR mouse press"},
    {CSI "<0;10;5m", "SGR mouse release"},
    {CSI "M !!", "X10 mouse report with its three raw bytes"},
    {CSI "32;10;5M", "urxvt mouse report"},
    {CSI "I", "focus in"},
    {CSI "O", "focus out"},
    {CSI "12;40R", "cursor position report"},
    {CSI "?1;2c", "device attributes reply"},
    {CSI "?2004;2$y", "mode report, '$' as an intermediate"},
    {CSI "16~", "unused ~ number"},
    {CSI "200~", "paste start"},
    {CSI "27;5;13~", "modifyOtherKeys: three parameters"},
    {CSI "5A", "cursor movement, not a key"},
    {CSI "[Z", "Linux form with no key"},
    {SS3 "z", "unknown SS3"},
    {SS3 "1;3j", "Alt+keypad *: the PC has no code"},
    {"\xe2\x82\xac", "euro sign: not in code page 437"},
    {"\xf0\x9f\x98\x80", "emoji, four bytes"},
    {"\xe2\x98\xba", "smiley: code page 437 has it only below 128"},
};

// ---- Tests ----

TEST(KeyDecoder, EachFamilyDecodesItsKeys) {
    // The checks inside are EXPECTs, which do not stop the test, so one run reports every row that
    // fails.
    for (const Family& family : FAMILIES) {
        for (const KeyCase& c : *family.keys) {
            SCOPED_TRACE(std::string(family.name) + ": " + trace(c));
            // A complete key must be decided whatever the flag says. If it waited when more may
            // follow, each keystroke would be held until the reader's wait ran out.
            for (const bool more : {true, false}) {
                const DecodedKey d = decode_key(c.bytes, more);
                EXPECT_EQ(d.status, Status::key);
                EXPECT_EQ(d.key, c.key);
                // Catches a key recognised too early. If CSI "15~" gave F5 with length 4 instead
                // of 5, the "~" would be left over as the next key.
                EXPECT_EQ(d.length, c.bytes.size());
            }
        }
    }
}

// With the test above, this fixes the exact byte at which a sequence is decided: CSI "15~" must
// wait at lengths 1 to 4 and answer at 5.
TEST(KeyDecoder, EveryProperPrefixNeedsMore) {
    std::vector<std::string> sequences;
    for (const Family& family : FAMILIES) {
        for (const KeyCase& c : *family.keys) sequences.push_back(c.bytes);
    }
    // Dropped sequences have to wait as well, or a mouse report split between two reads would be
    // cut and its remaining bytes read as typing.
    for (const DropCase& c : DROPPED) sequences.push_back(c.bytes);
    for (const std::string& bytes : sequences) {
        // Stops before the full size, so single-byte keys have no prefix to try, and starts at 1,
        // so the empty buffer is not tested.
        for (std::size_t n = 1; n < bytes.size(); ++n) {
            SCOPED_TRACE(printable(bytes.substr(0, n)) + "of " + printable(bytes));
            EXPECT_EQ(decode_key(bytes.substr(0, n), true).status, Status::need_more);
        }
    }
}

TEST(KeyDecoder, ByteAtATimeGivesTheSameKeys) {
    std::string stream;
    std::vector<KeyCode> expected;
    for (const Family& family : FAMILIES) {
        for (const KeyCase& c : *family.keys) {
            SCOPED_TRACE(std::string(family.name) + ": " + trace(c));
            // Expects exactly one key, so an Esc given out early, before the rest of its sequence
            // has come, would fail here.
            EXPECT_EQ(feed_byte_at_a_time(c.bytes), std::vector<KeyCode>{c.key});
            // The rows are collected without separators, so the long stream also checks that each
            // key ends where it should when another follows at once.
            stream += c.bytes;
            expected.push_back(c.key);
        }
    }
    // Every key back to back, the way a burst of typing arrives.
    EXPECT_EQ(decode_all(stream), expected);
    // The same stream and the same expectation as the line before: how the reads split the bytes
    // must not change the keys.
    EXPECT_EQ(feed_byte_at_a_time(stream), expected);
}

// The same single byte has two right answers, and the flag alone chooses between them. While more
// may follow, ESC can still be the start of a sequence; with the flag false it is the Esc key. A
// reader must therefore call again with false after its wait, or a lone Esc never arrives.
TEST(KeyDecoder, LoneEsc) {
    const DecodedKey waiting = decode_key(ESC, true);
    EXPECT_EQ(waiting.status, Status::need_more);
    const DecodedKey esc = decode_key(ESC, false);
    EXPECT_EQ(esc.status, Status::key);
    EXPECT_EQ(esc.key, 27);
    EXPECT_EQ(esc.length, 1u);
}

// Esc and then a key, in one read or split. Inside tmux or GNU screen a
// lone Esc is held for the multiplexer's own wait and then passed on
// together with the next key typed; a quick typist's Esc and F10 come
// within the escape wait; rxvt and PuTTY send Alt with a key as ESC before
// the key's sequence. Each is Esc and then the key, so that the Esc clears
// the answer and the key acts (or a retyped answer loses its first digit);
// Alt with a character, a function or a cursor key means nothing to the
// program. Alt given in a sequence's own parameter stays Alt.
TEST(KeyDecoder, EscAndAKeyAreEscThenThatKey) {
    struct EscThen {
        // What follows the Esc; the loop puts the ESC byte in front. It may hold several keys, as
        // in the row with Up and Down.
        std::string after;
        std::vector<KeyCode> keys;  // after the Esc
        const char* why;
    };
    // No row begins with "[" or "O", since ESC and either of those is the start of a sequence and
    // not Esc followed by a key. An empty key list means that only the Esc comes out.
    const std::vector<EscThen> cases = {
        {"5", {'5'}, "a digit: the first of a retyped amount"},
        {"1", {'1'}, "another digit"},
        {"a", {'a'}, "a letter"},
        {"Q", {'Q'}, "a capital: the filing status's exit"},
        {"P", {'P'}, "not the start of a device control string"},
        {" ", {' '}, "a space"},
        {"-", {'-'}, "the sign of -1 or -2"},
        {"\r", {KEY_ENTER}, "Enter: Esc then Enter answers an empty line"},
        {"\x7f", {KEY_BACKSPACE}, "Backspace"},
        {"\xc3\xa9", {130}, "a UTF-8 character"},
        {"!", {'!'}, "a character that Alt would have no code for"},
        {"\t", {KEY_TAB}, "Tab"},
        {std::string(1, '\0'), {ext(3)}, "NUL, Ctrl+Space"},
        {CSI "21~", {ext(68)}, "F10: the step back after a cleared answer"},
        {CSI "20~", {ext(67)}, "F9: leaving after a cleared answer"},
        {CSI "D", {ext(75)}, "Left"},
        {CSI "A" CSI "B", {ext(72), ext(80)}, "Up, then Down"},
        {SS3 "P", {ext(59)}, "F1 in the SS3 form"},
        {SS3 "a", {ext(141)}, "rxvt's Ctrl+Up"},
        {CSI "11~", {ext(59)}, "rxvt's and PuTTY's F1"},
        {CSI "24$", {ext(136)}, "rxvt's Shift+F12"},
        {CSI "2^", {ext(146)}, "rxvt's Ctrl+Insert"},
        {CSI "[A", {ext(59)}, "the Linux console's F1"},
        {CSI "21;3~", {ext(113)}, "Alt+F10 as xterm says it: still Alt"},
        {CSI "Z", {ext(15)}, "Shift+Tab"},
        {CSI "99z", {}, "a sequence that is no key: dropped, the Esc kept"},
        {ESC CSI "21~", {KEY_ESC, ext(68)}, "two Esc keys, then F10"},
    };
    for (const EscThen& c : cases) {
        const std::string bytes = ESC + c.after;
        SCOPED_TRACE(printable(bytes) + "(" + c.why + ")");
        // The second byte already shows that the first ESC stands alone, so the answer must be the
        // same with and without more input to come.
        for (const bool more : {true, false}) {
            const DecodedKey d = decode_key(bytes, more);
            EXPECT_EQ(d.status, Status::key);
            EXPECT_EQ(d.key, KEY_ESC);
            // Only the Esc is consumed. The bytes after it stay in the buffer and are decoded
            // afresh, which is how Esc and F10 come out as two keys and not as Alt+F10.
            EXPECT_EQ(d.length, 1u);
        }
        // The expected list is the Esc and then the row's keys. For ESC CSI "21~" that makes Esc,
        // Esc, F10, as the input then has three ESC bytes before the "[".
        std::vector<KeyCode> all = {KEY_ESC};
        all.insert(all.end(), c.keys.begin(), c.keys.end());
        EXPECT_EQ(decode_all(bytes), all);
        EXPECT_EQ(feed_byte_at_a_time(bytes), all);
    }
    // The sequences that begin with ESC [ and ESC O are read as before.
    EXPECT_EQ(decode_all(CSI "20~"), std::vector<KeyCode>{ext(67)});
    // Guards the other side of the rule: a decoder that split off each leading ESC would pass the
    // cases above but give Esc, O, P here.
    EXPECT_EQ(decode_all(SS3 "P"), std::vector<KeyCode>{ext(59)});
}

TEST(KeyDecoder, UnknownSequencesAreDroppedWholeAndTheNextKeyArrives) {
    for (const DropCase& c : DROPPED) {
        SCOPED_TRACE(printable(c.bytes) + "(" + c.why + ")");
        // The x marks the boundary. If the drop ends too soon, stray characters arrive before the
        // x; if it runs too far, the x itself is lost.
        const std::string bytes = c.bytes + "x";
        const DecodedKey d = decode_key(bytes, true);
        // The flag is true here, so the drop has to be decided as soon as the sequence is
        // complete, just as a key is.
        EXPECT_EQ(d.status, Status::drop);
        EXPECT_EQ(d.length, c.bytes.size());
        EXPECT_EQ(decode_all(bytes), std::vector<KeyCode>{'x'});
        EXPECT_EQ(feed_byte_at_a_time(bytes), std::vector<KeyCode>{'x'});
    }
}

TEST(KeyDecoder, BufferOfTwoKeysDecodesTheFirst) {
    struct TwoKeys {
        std::string bytes;
        KeyCode first;
        // Given separately, because the string also holds the following key and its size says
        // nothing about the first one.
        std::size_t first_length;
        const char* why;
    };
    // The lengths count bytes, not characters or sequences: CSI "[A" is 4, and the accented letter
    // before z is 2. In the rows that start with two ESC bytes the first is a key of its own, so
    // the length is 1 although a valid sequence may follow.
    const std::vector<TwoKeys> cases = {
        {CSI "Ax", ext(72), 3, "Up then a letter"},
        {"ab", 'a', 1, "two letters"},
        {SS3 "P" SS3 "Q", ext(59), 3, "F1 then F2"},
        {ESC ESC "[A" CSI "B", 27, 1, "Esc, then Up and Down"},
        {ESC "ab", 27, 1, "Esc, then a: never Alt+A"},
        {"\xc3\xa9z", 130, 2, "e acute then z"},
        {CSI "15;5~" CSI "A", ext(98), 7, "Ctrl+F5 then Up"},
        {CSI "[A" CSI "[B", ext(59), 4, "Linux F1 then F2"},
        {ESC ESC "x", 27, 1, "Esc, Esc, then x: no sequence after the second ESC"},
    };
    for (const TwoKeys& c : cases) {
        SCOPED_TRACE(printable(c.bytes) + "(" + c.why + ")");
        const DecodedKey d = decode_key(c.bytes, true);
        EXPECT_EQ(d.status, Status::key);
        EXPECT_EQ(d.key, c.first);
        EXPECT_EQ(d.length, c.first_length);
    }
}

// What a reader gets from input that stops short or breaks off: each step
// decoded with more_may_follow false, as after the escape wait.
struct Step {
    Status status;
    // Compared only when the status is key; the 0 in the drop rows just fills the place.
    KeyCode key;
    // The lengths of a row's steps must add up to its input, since the test ends by checking that
    // nothing is left.
    std::size_t length;
};

struct BrokenCase {
    std::string bytes;
    std::vector<Step> steps;
    const char* why;
};

TEST(KeyDecoder, UnfinishedAndMalformedInput) {
    // A byte that breaks a sequence is not part of the drop: CSI "1;" followed by \x01 drops four
    // bytes, then \x01 is read as key 1. Unfinished CSI input is dropped, but ESC O alone is a
    // key, Alt+O. In UTF-8, a valid start cut short goes as one drop, two bytes for \xe2\x96,
    // while a byte that cannot begin or continue a character is dropped singly. The surrogate
    // therefore takes three steps: \xa0 may not follow \xed.
    const std::vector<BrokenCase> cases = {
        {ESC ESC, {{Status::key, 27, 1}, {Status::key, 27, 1}}, "two Esc keys"},
        {ESC "[", {{Status::drop, 0, 2}}, "unfinished CSI"},
        {ESC "O", {{Status::key, ext(24), 2}}, "ESC O alone is Alt+O"},
        {ESC "O ", {{Status::key, ext(24), 2}, {Status::key, ' ', 1}}, "ESC O and a byte that cannot follow it"},
        {CSI "1;5", {{Status::drop, 0, 5}}, "unfinished CSI with parameters"},
        {SS3 "1;", {{Status::drop, 0, 4}}, "unfinished SS3 with parameters"},
        {CSI "[", {{Status::drop, 0, 3}}, "unfinished Linux form"},
        {CSI "M a", {{Status::drop, 0, 5}}, "X10 mouse report cut short"},
        {ESC ESC "[", {{Status::key, 27, 1}, {Status::drop, 0, 2}}, "Esc, then an unfinished CSI"},
        {ESC ESC "O", {{Status::key, 27, 1}, {Status::key, ext(24), 2}}, "Esc, then Alt+O"},
        {CSI "1;\x01", {{Status::drop, 0, 4}, {Status::key, 1, 1}}, "control code inside a CSI"},
        {CSI "1;" CSI "A", {{Status::drop, 0, 4}, {Status::key, ext(72), 3}}, "a new sequence breaks the old"},
        {CSI " 5", {{Status::drop, 0, 3}, {Status::key, '5', 1}}, "parameter after an intermediate"},
        {CSI "[\x01", {{Status::drop, 0, 3}, {Status::key, 1, 1}}, "control code in the Linux form"},
        {ESC ESC "[1;\x01", {{Status::key, 27, 1}, {Status::drop, 0, 4}, {Status::key, 1, 1}}, "Esc, then a broken CSI"},
        {"\x80"
         "A",
         {{Status::drop, 0, 1}, {Status::key, 'A', 1}},
         "stray continuation byte"},
        {"\xc0\x80", {{Status::drop, 0, 1}, {Status::drop, 0, 1}}, "overlong NUL"},
        {"\xc3"
         "A",
         {{Status::drop, 0, 1}, {Status::key, 'A', 1}},
         "lead byte without its continuation"},
        {"\xff", {{Status::drop, 0, 1}}, "never valid in UTF-8"},
        {"\xed\xa0\x80", {{Status::drop, 0, 1}, {Status::drop, 0, 1}, {Status::drop, 0, 1}}, "surrogate"},
        {"\xf4\x90\x80\x80",
         {{Status::drop, 0, 1}, {Status::drop, 0, 1}, {Status::drop, 0, 1}, {Status::drop, 0, 1}},
         "beyond U+10FFFF"},
        {"\xe2\x96", {{Status::drop, 0, 2}}, "character cut short"},
        {ESC "\xc3", {{Status::key, 27, 1}, {Status::drop, 0, 1}}, "Esc, then a character cut short"},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(printable(c.bytes) + "(" + c.why + ")");
        std::string bytes = c.bytes;
        for (const Step& step : c.steps) {
            // Stops the case if the decoder has used up the input before the listed steps are
            // done, so that no step is tried on an empty buffer.
            ASSERT_FALSE(bytes.empty());
            const DecodedKey d = decode_key(bytes, false);
            EXPECT_EQ(d.status, step.status);
            if (step.status == Status::key) {
                EXPECT_EQ(d.key, step.key);
            }
            // An ASSERT, unlike the checks above it, because the next step starts where this one
            // ended and would be compared with the wrong bytes.
            ASSERT_EQ(d.length, step.length);
            bytes.erase(0, d.length);
        }
        // Every byte must be accounted for by some step, so a row that lists too few results
        // fails.
        EXPECT_TRUE(bytes.empty());
    }
}

TEST(KeyDecoder, OverlongSequenceIsCutAtTheCap) {
    // 2 + 40 + 1 = 43 bytes, so the final "~" that would complete the sequence lies beyond the
    // cap.
    const std::string bytes = CSI + std::string(40, '1') + "~";
    for (const bool more : {true, false}) {
        const DecodedKey d = decode_key(bytes, more);
        EXPECT_EQ(d.status, Status::drop);
        EXPECT_EQ(d.length, 32u);
    }
    // Waiting stops at the cap too: a buffer of exactly 32 sequence bytes
    // is not a prefix worth waiting on.
    EXPECT_EQ(decode_key(bytes.substr(0, 32), true).status, Status::drop);
    // One byte below the cap, CSI and 29 digits, still waits. With the check at 32 this pins the
    // limit from both sides.
    EXPECT_EQ(decode_key(bytes.substr(0, 31), true).status, Status::need_more);
}

// Random input built from the bytes that matter to the decoder: every
// result makes progress within the buffer, and a decision taken while more
// may follow never changes when more does follow (so split reads are safe).
TEST(KeyDecoder, RandomInputAlwaysProgressesAndDecisionsHold) {
    // ESC, "[" and ";" are repeated because pick chooses positions evenly, so they turn up more
    // often and more of the input looks like sequences. NUL is added as a separate string, since
    // the conversion from a literal would end at it.
    const std::string alphabet = std::string("\x1b\x1b\x1b[[O;;0123456789ABCDHFPZMabcIjpx~^$@ \x01\x7f\r\n\t") +
                                 std::string(1, '\0') + "\x80\xbf\xc2\xc3\xa9\xe2\x96\x88\xed\xf0\x9f\xf4\xff";
    // The fixed seed makes a failure repeat from run to run with the same standard library.
    std::mt19937 random(1990);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    // Up to 40 bytes, so an input can be longer than the 32-byte cap.
    std::uniform_int_distribution<std::size_t> size(1, 40);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        const std::size_t n = size(random);
        for (std::size_t i = 0; i < n; ++i) bytes += alphabet[pick(random)];
        std::string longer = bytes;
        // The same bytes with 1 to 40 more behind them. The size is drawn once, when the loop
        // starts.
        for (std::size_t i = size(random); i > 0; --i) longer += alphabet[pick(random)];

        const DecodedKey settled = decode_key(bytes, false);
        // With the flag false there is nothing left to wait for, so need_more would leave the
        // reader without a way forward.
        ASSERT_NE(settled.status, Status::need_more) << printable(bytes);
        ASSERT_GE(settled.length, 1u) << printable(bytes);
        ASSERT_LE(settled.length, bytes.size()) << printable(bytes);

        const DecodedKey early = decode_key(bytes, true);
        // Waiting is not a decision, so there is nothing that the longer input could contradict.
        if (early.status == Status::need_more) continue;
        ASSERT_GE(early.length, 1u) << printable(bytes);
        ASSERT_LE(early.length, bytes.size()) << printable(bytes);
        // Example: ESC "a" gives Esc with length 1, and must still do so whatever is added after
        // the a. The key is compared for drops too, so it must also be the same in both calls.
        const DecodedKey later = decode_key(longer, true);
        ASSERT_EQ(later.status, early.status) << printable(longer);
        ASSERT_EQ(later.key, early.key) << printable(longer);
        ASSERT_EQ(later.length, early.length) << printable(longer);
    }
}

#undef ESC
#undef CSI
#undef SS3

}  // namespace
}  // namespace tax90
