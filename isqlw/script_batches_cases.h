// Small scripts and the batches that the server is to receive from them,
// for the tests of the reader and of the whole tool.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace isqlw {

struct BatchCase {
    const char* what;
    std::string script;
    std::vector<std::string> sent;  // each batch as often as it goes, in order
    std::vector<int> refused;       // the GO lines whose count is refused
};

inline void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.what; }

inline std::vector<BatchCase> BatchCases() {
    return {
        {"go_in_a_one_line_comment", "/* GO */\nGO\nselect 2", {"/* GO */\n", "select 2"}, {}},
        {"go_in_a_comment",
         "select 1\n/*\nGO\ndrop database keep\n  go\n*/\nselect 2\nGO\n",
         {"select 1\n/*\nGO\ndrop database keep\n  go\n*/\nselect 2\n"},
         {}},
        {"nested_comments",
         "/* a /* b */\nGO\n*/\nselect 1\nGO\nselect 2\n",
         {"/* a /* b */\nGO\n*/\nselect 1\n", "select 2\n"},
         {}},
        {"comment_mark_in_a_literal", "print '/*'\nGO\nprint 2\n", {"print '/*'\n", "print 2\n"}, {}},
        {"quote_in_a_comment", "/* it's */\nGO\nprint 1\n", {"/* it's */\n", "print 1\n"}, {}},
        {"dashes_in_a_literal", "print '-- x\nGO\n'\nGO\n", {"print '-- x\nGO\n'\n"}, {}},
        {"comment_end_in_a_line_comment", "select 1 -- */\nGO\nselect 2\n", {"select 1 -- */\n", "select 2\n"}, {}},
        {"dashes_in_a_block_comment_hide_nothing", "/* a\n-- */\nGO\nselect 2", {"/* a\n-- */\n", "select 2"}, {}},
        {"go_in_a_literal", "print 'a\nGO\nb'\nGO\n", {"print 'a\nGO\nb'\n"}, {}},
        {"go_in_a_national_literal",
         "print N'it''s\nGO\n'\nGO\nprint 1\n",
         {"print N'it''s\nGO\n'\n", "print 1\n"},
         {}},
        {"go_in_a_bracketed_name", "select 1 as [a]]\nGO\n]\nGO\n", {"select 1 as [a]]\nGO\n]\n"}, {}},
        {"go_in_a_quoted_name", "select 1 as \"a\"\"\nGO\n\"\nGO\n", {"select 1 as \"a\"\"\nGO\n\"\n"}, {}},
        {"go_3", "print 1\nGO 3 \t\nprint 2\n", {"print 1\n", "print 1\n", "print 1\n", "print 2\n"}, {}},
        {"go_2_with_a_comment", "print 1\ngo 2 -- note\nprint 2", {"print 1\n", "print 1\n", "print 2"}, {}},
        {"go_with_a_comment", "print 1\nGO-- done\nprint 2\nGO -- 5\n", {"print 1\n", "print 2\n"}, {}},
        {"go_0", "print 1\nGO 0\nprint 2\n", {"print 2\n"}, {2}},
        {"go_minus_1", "print 1\nGO -1\nprint 2\n", {"print 2\n"}, {2}},
        {"go_x", "print 1\n\nGO x\nprint 2\n", {"print 2\n"}, {3}},
        {"go_over_the_largest_count", "print 1\nGO 2147483648\nprint 2\n", {"print 2\n"}, {2}},
        {"bad_count_after_nothing", "GO\nGO 1.5\nprint 2\n", {"print 2\n"}, {2}},
        {"goto_is_text", "GOTO x\nx:\nGO;\nprint 1\nGO\n", {"GOTO x\nx:\nGO;\nprint 1\n"}, {}},
        {"go_at_the_end_without_a_line_end", "print 1\nGO", {"print 1\n"}, {}},
        {"go_twice", "print 1\nGO\nGO\nprint 2\n", {"print 1\n", "print 2\n"}, {}},
        {"ends_inside_a_comment", "print 1\nGO\n/* open\nGO\nprint 2\n", {"print 1\n", "/* open\nGO\nprint 2\n"}, {}},
        {"crlf", "print 1\r\nGO\r\nprint 'a\r\nb'\r\n", {"print 1\r\n", "print 'a\r\nb'\r\n"}, {}},
        {"lone_cr_ends_no_line", "print 1\rGO\rprint 2\r\nGO\r\n", {"print 1\rGO\rprint 2\r\n"}, {}},
        {"mixed_line_ends",
         "print 1\r\nprint 2\n\rGO\r\nprint 3\rprint 4\n",
         {"print 1\r\nprint 2\n", "print 3\rprint 4\n"},
         {}},
    };
}

}  // namespace isqlw
